#!/usr/bin/env bash
# Prints the time of a whole `orbisko-cli convert` of a 24-megapixel JPEG next to djpeg decoding
# the same file (the decode alone). Usage: bench/cli_vs_djpeg.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A busy 6000 x 4000 picture: noise and gradients compress like a photo.
convert -size 6000x4000 plasma:red-blue -quality 90 "$work/photo24.jpg"
printf '0\r\n255\r\n128\r\n128\r\n128\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\nFALSE\r\n496\r\n' > "$work/nastavenia.cfg"

best() { # best wall time in seconds of RUNS runs of the command
  local bestt=
  for _ in $(seq "$runs"); do
    local s e
    s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$bestt" ] || [ "$(echo "$t < $bestt" | bc -l)" = 1 ]; then bestt=$t; fi
  done
  echo "$bestt"
}
decode=$(best djpeg -outfile /dev/null "$work/photo24.jpg")
whole=$(best "$build/orbisko-cli" convert "$work/photo24.jpg" -o "$work/out.bin" --settings "$work/nastavenia.cfg")
printf 'djpeg decode of 24 MP:        %.3f s\n' "$decode"
printf 'orbisko-cli convert of 24 MP: %.3f s\n' "$whole"
printf 'ratio:                        %.2fx (goal: within 1.3x)\n' "$(echo "$whole / $decode" | bc -l)"
