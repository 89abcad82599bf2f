#!/usr/bin/env bash
# Takes the manual's pictures of the menu "Koleso" (docs/manual/): the dialog "Text na koleso"
# with a text on the wheel, the window "Simulácia jazdy" at 5 and 25 km/h as the eye sees it and
# at 40 km/h through a camera open for a whole revolution, and the animation of one revolution
# made by orbisko-cli ride. Orbisko runs in a virtual X server; xdotool drives it; ImageMagick cuts
# each window out and gives it a title bar (there is no window manager to draw one).
#
#   tools/make_ride_screenshots.sh [BUILD_FOLDER]      (default: build)
#
# Needs the built orbisko and orbisko-cli, Xvfb (xvfb-run), xdotool and ImageMagick. Then run
# tools/make_manual.py to put the pictures into resources/Rotalum.mht.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:-build}" && pwd)

if [ -z "${ORBISKO_SHOTS_INNER:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" env ORBISKO_SHOTS_INNER=1 "$0" "$@"
fi

im=/usr/bin/convert
[ -x "$im" ] || im=convert
out=$root/docs/manual
work=/tmp/orbisko-jazda
rm -rf "$work"
mkdir -p "$work/Orbisko"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
titlefont=$(fc-match -f '%{file}' 'Nimbus Sans:bold' 2>/dev/null || true)
say() { echo "make_ride_screenshots: $*" >&2; }

window() { # the id of the visible window titled exactly $1 (waits for it)
  local i id
  for i in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  say "no window \"$1\"" && return 1
}
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; } # sets X Y WIDTH HEIGHT
click() { geometry "$1"; xdotool mousemove $((X + $2)) $((Y + $3)) click 1; sleep 0.4; }
typein() { # replaces the text of the field at client point ($2, $3) of window $1 by $4
  click "$1" "$2" "$3"
  xdotool key ctrl+a
  xdotool type --delay 20 "$4"
  xdotool key Tab
  sleep 0.4
}
shot() { # cuts window $1 out of the screen into $2 with a title bar
  local id=$1 file=$2 title
  sleep "${3:-0.5}"
  geometry "$id"
  title=$(xdotool getwindowname "$id")
  import -window root "$work/screen.png"
  "$im" "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/cut.png"
  "$im" \( -size "${WIDTH}x24" xc:'#2f5f96' ${titlefont:+-font "$titlefont"} -pointsize 13 -fill white \
          -gravity west -annotate +8+0 "$title" \) "$work/cut.png" -append \
        -bordercolor '#2f5f96' -border 1 -strip "$out/$file"
  say "$file"
}

line1="AHOJ SVET - ORBISKO - AHOJ SVET -"
line2="Orbisko ukazuje text na kolese"
# Black background, yellow LEDs, 496 points, no start marker.
printf '0\r\n65535\r\n128\r\n128\r\n128\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\nFALSE\r\n496\r\n' >"$work/Orbisko/nastavenia.cfg"

(cd "$work/Orbisko" && exec "$build/orbisko") >"$work/orbisko.log" 2>&1 &
pid=$!
mw=$(window "Konverzia obrázkov na Rotalum")
geometry "$mw"
menu=$((HEIGHT - 624)) # the menu bar above the client area
koleso=${ORBISKO_KOLESO_X:-151} # the menu "Koleso" on the menu bar

# ---- Text na koleso ---------------------------------------------------------------------------
click "$mw" "$koleso" $((menu / 2))
xdotool key Down Return
dlg=$(window "Text na koleso")
typein "$dlg" 200 22 "$line1"
typein "$dlg" 200 54 "$line2"
typein "$dlg" 150 142 "10"
shot "$dlg" text-na-koleso.png
geometry "$dlg"
click "$dlg" $((WIDTH - 155)) $((HEIGHT - 26)) # Použiť
click "$dlg" $((WIDTH - 55)) $((HEIGHT - 26))  # Zavrieť

# ---- Simulácia jazdy --------------------------------------------------------------------------
click "$mw" "$koleso" $((menu / 2))
xdotool key Down Down Return
ride=$(window "Simulácia jazdy")
xdotool windowmove "$ride" 0 0
sleep 0.5
speed() { typein "$ride" 730 40 "$1"; }
speed 5
shot "$ride" jazda-5.png 1.3
speed 25
shot "$ride" jazda-25.png 1.3
speed 40
click "$ride" 570 172 # Fotoaparát
click "$ride" 600 230 # celá otáčka
shot "$ride" jazda-fotoaparat.png 1.3

# ---- One revolution as the eye sees it ---------------------------------------------------------
cli=$build/orbisko-cli
"$cli" text "$line1" --second-line "$line2" --rings 10 -o "$work/ahoj.bin"
"$cli" ride "$work/ahoj.bin" --speed 15 --led 65535 -o "$out/jazda.gif"
say jazda.gif
