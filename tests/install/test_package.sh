#!/usr/bin/env bash
# cpack makes the .deb: it holds the programs and the menu entry under /usr and depends on the Qt
# libraries it links.
#
#   test_package.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "test_package: $*" >&2; exit 1; }

(cd "$tmp" && cpack -G DEB -B "$tmp" --config "$build/CPackConfig.cmake" >"$tmp/log" 2>&1) || { cat "$tmp/log" >&2; fail "cpack failed"; }
deb=$(ls "$tmp"/orbisko_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/orbisko ./usr/bin/orbisko-cli ./usr/share/applications/orbisko.desktop ./usr/share/orbisko/nastavenia.cfg \
         ./usr/share/man/man1/orbisko-cli.1.gz; do
  grep -q " $f\$" <<<"$contents" || fail "$f is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6serialport6 fonts-urw-base35; do
  grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done
echo "test_package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB; Depends: $depends"
