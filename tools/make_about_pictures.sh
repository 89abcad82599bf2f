#!/usr/bin/env bash
# Makes the six pictures of the About window (resources/about/*.png): six simple drawings are
# made with ImageMagick, Orbisko converts each of them for the wheel (orbisko-cli convert, with
# its wheel preview), and each preview is cut round, given a tyre and a caption, 103 x 120.
#
#   tools/make_about_pictures.sh [ORBISKO_CLI]     (default: build/orbisko-cli)
#
# Needs ImageMagick's convert and a built orbisko-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/orbisko-cli}
[ -x "$cli" ] || { echo "make_about_pictures: $cli is not built" >&2; exit 1; }
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
im=/usr/bin/convert
[ -x "$im" ] || im=convert
out=resources/about
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

font=$(fc-match -f '%{file}' 'Nimbus Sans:bold' 2>/dev/null || true)
captionfont=$(fc-match -f '%{file}' 'Nimbus Sans' 2>/dev/null || true)

# The drawings: white on black, 266 x 266 like the two-colour view. The inner rings start 38
# pixels from the centre at the default radius, so what matters lies in the ring around it.
draw() { "$im" -size 266x266 xc:black -fill white -stroke white "$@"; }

draw -fill none -strokewidth 14 -draw "circle 133,133 133,12" \
     -fill white -strokewidth 1 -draw "circle 92,92 92,110" -draw "circle 174,92 174,110" \
     -fill none -strokewidth 14 -draw "arc 58,70 208,200 25,155" "BMP3:$work/smajlik.bmp"

star=""
for i in $(seq 0 9); do
  r=$(( i % 2 == 0 ? 128 : 52 ))
  star+=$(awk -v i="$i" -v r="$r" 'BEGIN { a = 3.14159265 * (i / 5 - 0.5); printf "%d,%d ", 133 + r * cos(a), 136 + r * sin(a) }')
done
draw -draw "polygon $star" "BMP3:$work/hviezda.bmp"

# The name around the wheel, where the rings are.
"$im" -background black -fill white ${font:+-font "$font"} -pointsize 48 label:" ORBISKO • ORBISKO • " \
  -virtual-pixel black -distort Arc '360 90 128 60' -gravity center -extent 266x266 "BMP3:$work/orbisko.bmp"

draw -draw "circle 88,100 88,48" -draw "circle 178,100 178,48" \
     -draw "polygon 40,125 226,125 133,238" "BMP3:$work/srdce.bmp"

rays=""
for i in $(seq 0 11); do
  rays+=$(awk -v i="$i" 'BEGIN { a = 3.14159265 * i / 6; c = cos(a); s = sin(a);
    printf "line %d,%d %d,%d ", 133 + 70 * c, 133 + 70 * s, 133 + 128 * c, 133 + 128 * s }')
done
draw -strokewidth 16 -draw "$rays" -strokewidth 1 -draw "circle 133,133 133,78" "BMP3:$work/slnko.bmp"

draw -fill none -strokewidth 9 -draw "circle 72,170 72,218" -draw "circle 194,170 194,218" \
     -draw "polyline 72,170 110,100 176,100 194,170" -draw "line 110,100 133,170" \
     -draw "line 133,170 176,100" -draw "line 72,170 133,170" -draw "line 104,84 124,84" \
     -draw "polyline 176,100 170,72 186,72" "BMP3:$work/bicykel.bmp"

# name  LED colour  radius of the inner ring  caption
pictures=(
  "smajlik #FFFF00 35 smajlík"
  "hviezda #FF8000 35 hviezda"
  "orbisko #00FFFF 35 nápis"
  "srdce   #FF0000 35 srdce"
  "slnko   #FFD000 20 slnko"
  "bicykel #00FF00 25 bicykel"
)
for p in "${pictures[@]}"; do
  read -r name led radius caption <<<"$p"
  # Run where no nastavenia.cfg lies, so that only these options count.
  (cd "$work" && "$cli" convert "$name.bmp" -o "$name.bin" --preview "$name-koleso.bmp" \
    --background 0 --led "$led" --thresholds 128,128,128 --method 0 --negate "" --points 496 --radius "$radius")
  # Round wheel with a grey tyre on a see-through square, 103 x 103, and the caption below.
  "$im" "$work/$name-koleso.bmp" -alpha set -channel A -fx 'hypot(i-133,j-133) <= 132.5' +channel \
    -fill none -stroke '#505050' -strokewidth 5 -draw "circle 133,133 133,3" \
    -stroke '#9a9a9a' -strokewidth 2 -draw "circle 133,133 133,10" \
    -fill '#c0c0c0' -stroke '#707070' -strokewidth 1 -draw "circle 133,133 133,124" \
    -resize 103x103 -background none -gravity north -extent 103x120 \
    ${captionfont:+-font "$captionfont"} -fill black -stroke none -pointsize 12 -gravity south -annotate +0+1 "$caption" \
    -strip "PNG32:$out/$name.png"
done
echo "make_about_pictures: wrote $(ls "$out"/*.png | wc -l) pictures to $out" >&2
