#!/usr/bin/env bash
# Makes resources/kolo.jpg, the example picture of the manual: a yellow star, a red heart and cyan
# writing on black. With the default method the star and the writing light the LEDs and the red
# heart stays dark. Needs ImageMagick's convert and the URW fonts.
set -euo pipefail
cd "$(dirname "$0")/.."
titlefont=$(fc-match -f '%{file}' 'Nimbus Sans:bold' 2>/dev/null || true)
convert -size 420x320 xc:black \
  -fill '#ffd21f' -stroke '#ffd21f' -draw "polygon 130,40 155,122 240,122 171,172 196,255 130,205 64,255 89,172 20,122 105,122" \
  -fill '#e02020' -stroke '#e02020' -draw "circle 300,95 300,60" -draw "circle 364,95 364,60" -draw "polygon 268,110 396,110 332,190" \
  -fill '#20e0e0' -stroke none ${titlefont:+-font "$titlefont"} -pointsize 44 -annotate +250+280 "Ahoj!" \
  -strip -quality 92 resources/kolo.jpg
