#!/bin/sh
# Stands in for orbisko-cli while help2man makes its manual page: --help prints the program's help
# followed by each command's own help, --version the version.
cli=$1
shift
case $1 in
  --version) exec "$cli" --version ;;
  --help)
    "$cli" --help || exit 1
    for c in $("$cli" --help | awk '/^commands:/ { f = 1; next } f && /^  [a-z]/ { print $1 } f && /^[^ ]/ { f = 0 }'); do
      echo
      "$cli" "$c" --help || exit 1
    done
    ;;
  *) exit 2 ;;
esac
