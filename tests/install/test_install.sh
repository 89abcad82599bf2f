#!/usr/bin/env bash
# cmake --install into a temporary prefix: every file is there, the desktop entry validates, the
# programs answer --help and --version without a display, the completion offers the commands and
# a command's options, and the installed orbisko fills a user's data folder on its first start
# from the menu.
#
#   test_install.sh BUILD_FOLDER [HAS_DECODER_HELPER]
set -euo pipefail
build=$1
tmp=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "test_install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
p=$tmp/usr
expected=(
  bin/orbisko bin/orbisko-cli
  share/applications/orbisko.desktop
  share/icons/hicolor/scalable/apps/orbisko.svg
  share/icons/hicolor/16x16/apps/orbisko.png share/icons/hicolor/48x48/apps/orbisko.png
  share/icons/hicolor/256x256/apps/orbisko.png
  share/orbisko/nastavenia.cfg share/orbisko/ukazka.jpg share/orbisko/kolo.jpg share/orbisko/Rotalum.mht
  share/man/man1/orbisko-cli.1.gz share/man/man1/orbisko.1.gz
  share/bash-completion/completions/orbisko-cli
)
if [ "${2:-0}" = 1 ]; then # the build has the decoders' helper
  expected+=(libexec/orbisko/orbisko-decoder)
fi
for f in "${expected[@]}"; do
  [ -e "$p/$f" ] || fail "$f was not installed"
done
[ -x "$p/bin/orbisko" ] && [ -x "$p/bin/orbisko-cli" ] || fail "the programs are not executable"

desktop-file-validate "$p/share/applications/orbisko.desktop" || fail "the desktop entry does not validate"
grep -q '^Exec=orbisko --data-home %f$' "$p/share/applications/orbisko.desktop" || fail "Exec line"
grep -q '^MimeType=.*image/jpeg;' "$p/share/applications/orbisko.desktop" || fail "MimeType line"

# No display: --help and --version answer on the terminal.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
[ "$("${nodisplay[@]}" "$p/bin/orbisko" --version)" = "$("${nodisplay[@]}" "$p/bin/orbisko-cli" --version | sed 's/orbisko-cli/orbisko/')" ] ||
  fail "orbisko --version differs from orbisko-cli's"
"${nodisplay[@]}" "$p/bin/orbisko" --help | grep -q -- '--data-home' || fail "orbisko --help"
zcat "$p/share/man/man1/orbisko-cli.1.gz" | grep -q '^\.TH ORBISKO-CLI' || fail "man page header"
zcat "$p/share/man/man1/orbisko-cli.1.gz" | grep -q 'convert' || fail "man page without the commands"

# The completion, with the two helpers of bash-completion it uses stood in for when missing.
completion=$(bash -c '
  [ -r /usr/share/bash-completion/bash_completion ] && . /usr/share/bash-completion/bash_completion
  if ! declare -F _init_completion >/dev/null; then
    _init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; }
    _filedir() { COMPREPLY=(FILES); }
  fi
  . "$1/share/bash-completion/completions/orbisko-cli"
  ask() {
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()
    _orbisko_cli "$1" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    echo "${COMPREPLY[*]}"
  }
  ask "$1/bin/orbisko-cli" ""
  ask "$1/bin/orbisko-cli" convert --pre
' _ "$p")
commands=$(sed -n 1p <<<"$completion")
for c in convert draw write read format; do
  grep -qw "$c" <<<"$commands" || fail "completion does not offer $c ($commands)"
done
[ "$(sed -n 2p <<<"$completion")" = "--preview" ] || fail "completion of convert --pre: $(sed -n 2p <<<"$completion")"

# Started as from the menu, the installed program fills the user's data folder from its own
# starting files.
export XDG_DATA_HOME=$tmp/data
QT_QPA_PLATFORM=offscreen "$p/bin/orbisko" --data-home >"$tmp/log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  [ -e "$XDG_DATA_HOME/orbisko/Rotalum.mht" ] && break
  sleep 0.1
done
for f in nastavenia.cfg ukazka.jpg kolo.jpg Rotalum.mht; do
  cmp -s "$XDG_DATA_HOME/orbisko/$f" "$p/share/orbisko/$f" || fail "the data folder lacks $f: $(cat "$tmp/log")"
done
echo "test_install: all files in place"
