#!/usr/bin/env bash
# Makes the icon's bitmap sizes (resources/icons/orbisko-N.png) from the drawing
# resources/orbisko.svg, for the desktop's icon theme (hicolor).
#
#   tools/make_icons.sh
#
# Needs ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")/.."
im=/usr/bin/convert
[ -x "$im" ] || im=convert
for n in 16 24 32 48 64 128 256; do
  # drawn at 1024 x 1024 (four times the drawing's size), then scaled down
  "$im" -background none -density 384 resources/orbisko.svg \
    -resize "${n}x${n}" -depth 8 -strip "resources/icons/orbisko-$n.png"
done
