#!/usr/bin/env bash
# Takes the screenshots of the user's manual (docs/manual/*.png): Orbisko runs in a virtual X
# server with a simulated display behind an RFC 2217 port, xdotool clicks through loading,
# cropping, the settings, converting, writing, reading (also from a worn memory, whose differences
# the read-back marks) and formatting, and ImageMagick cuts each
# window out of the screen and gives it a title bar (there is no window manager to draw one).
#
#   tools/make_manual_screenshots.sh [BUILD_FOLDER]      (default: build)
#
# Needs the built orbisko, Xvfb (xvfb-run), xdotool, ImageMagick and /usr/bin/python3 with
# python3-serial. Then run tools/make_manual.py to put the pictures into resources/Rotalum.mht.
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
# A folder of readable name: its path shows in the file dialog and in one of the messages.
work=/tmp/orbisko-navod
rm -rf "$work"
mkdir -p "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$out" "$work/Orbisko" "$work/prazdny"
titlefont=$(fc-match -f '%{file}' 'Nimbus Sans:bold' 2>/dev/null || true)

say() { echo "make_manual_screenshots: $*" >&2; }

# ---- Helpers ---------------------------------------------------------------------------------

# The id of the visible window whose title is exactly $1 (waits for it to appear).
window() {
  local i id
  for i in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  say "no window \"$1\"" && return 1
}

gone() { # waits until no visible window is titled $1
  local i
  for i in $(seq 1 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  say "window \"$1\" did not close" && return 1
}

geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; } # sets X Y WIDTH HEIGHT

# Clicks at client point (x, y) of window $1; $4 is the offset of the client below the window's
# top (the main window's menu bar).
click() {
  geometry "$1"
  xdotool mousemove $((X + $2)) $((Y + $3 + ${4:-0})) click 1
  sleep 0.4
}

screen() { import -window root "$work/screen.png"; }

# Cuts window $1 out of the screen into $2 with a title bar showing its title.
shot() {
  local id=$1 file=$2 title
  sleep 0.5
  geometry "$id"
  title=$(xdotool getwindowname "$id")
  screen
  "$im" "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/cut.png"
  "$im" \( -size "${WIDTH}x24" xc:'#2f5f96' ${titlefont:+-font "$titlefont"} -pointsize 13 -fill white \
          -gravity west -annotate +8+0 "$title" \) "$work/cut.png" -append \
        -bordercolor '#2f5f96' -border 1 -strip "$out/$file"
  say "$file"
}

# Cuts a rectangle (x, y, w, h) of the screen into $5, without a title bar.
region() {
  sleep 0.5
  screen
  "$im" "$work/screen.png" -crop "${3}x${4}+${1}+${2}" +repage -strip "$out/$5"
  say "$5"
}

waitlog() { # waits up to $3 seconds until log $1 holds a line matching $2
  local i
  for i in $(seq 1 $(($3 * 10))); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  say "\"$2\" not seen in $1" && return 1
}

typeport() { # writes a port name into the transfer dialog's port box
  click "$1" 90 66
  xdotool key ctrl+a
  xdotool type --delay 15 "$2"
  sleep 0.2
}

# ---- The pictures and the display ------------------------------------------------------------

cp "$root/resources/ukazka.jpg" "$root/resources/kolo.jpg" "$root/resources/nastavenia.cfg" "$work/Orbisko/"

sim() { # starts a simulated display with options $2..; its port goes into variable $1
  local var=$1 log=$work/sim-$1.log
  shift
  /usr/bin/python3 "$root/tools/simdisplay.py" --port 0 --verbose "$@" >"$log" 2>&1 &
  pids+=($!)
  waitlog "$log" "listening on" 10
  printf -v "$var" 'rfc2217://127.0.0.1:%s' "$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$log" | head -1)"
}
sim port
sim quiet --no-reply
sim worn --corrupt 416,803,1500 # a worn memory: three cells keep the wrong bits
simlog=$work/sim-port.log

# ---- The main window, loading and cropping ---------------------------------------------------

main="Konverzia obrázkov na Rotalum"
# The dialog keeps the last port in the user's configuration: a folder of its own here.
export XDG_CONFIG_HOME=$work/config
(cd "$work/Orbisko" && exec "$build/orbisko") >"$work/orbisko.log" 2>&1 &
pids+=($!)
mw=$(window "$main")
geometry "$mw"
menu=$((HEIGHT - 624)) # the menu bar above the client area
shot "$mw" hlavne-okno.png

click "$mw" 30 10
region "$X" "$Y" 300 110 menu-obrazok.png
click "$mw" 60 33
dlg=$(xdotool search --sync --onlyvisible --name "." | tail -1)
shot "$dlg" vlozit-obrazok.png
xdotool type --delay 15 "$work/Orbisko/kolo.jpg"
xdotool key Return
sleep 1.5
shot "$mw" nacitany-obrazok.png

click "$mw" 870 33 "$menu" # "Výrez z obrázka": converts nothing until a crop is drawn
click "$mw" 880 88 "$menu" # "Negatívny" converts, and finds no crop yet
box=$(window Orbisko)
shot "$box" sprava-vyrez.png
xdotool key Return
gone Orbisko
geometry "$mw"
xdotool mousemove $((X + 10 + 22)) $((Y + menu + 42 + 30)) mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove $((X + 10 + 22 + step * 36)) $((Y + menu + 42 + 30 + step * 37))
  sleep 0.05
done
xdotool mouseup 1
sleep 1
shot "$mw" vyrez-negativ.png
click "$mw" 880 88 "$menu" # "Negatívny" off again
sleep 0.5
shot "$mw" vyrez.png

# ---- Settings, colour, centre, conversion ----------------------------------------------------

click "$mw" 96 10 # "Nastavenia"
click "$mw" 120 33 # "Konverzia"
nd=$(window "Nastavenie konverzie z viacfarebného obrázku na dvojfarebný obrázok")
sleep 0.6
shot "$nd" nastavenia.png
click "$nd" 253 324 # "Zavri okno"
gone "Nastavenie konverzie z viacfarebného obrázku na dvojfarebný obrázok"
sleep 0.5

click "$mw" 896 516 "$menu" # "Farba LED"
cd_=$(xdotool search --sync --onlyvisible --name "." | tail -1)
shot "$cd_" farba.png
xdotool key Escape
sleep 0.5

click "$mw" $((570 + 150)) $((26 + 120)) "$menu" # the ring centre a little off the middle
shot "$mw" stred.png
click "$mw" 960 140 "$menu" # "Stred obrázka"

click "$mw" 924 316 "$menu" # "Prekonvertuj obrázok"
sleep 2
shot "$mw" prevod.png

# ---- Write, read, format ---------------------------------------------------------------------

transfer="Nahrávanie obrázka do pamäte"
click "$mw" 924 388 "$menu" # "Zapíš do pamäte"
tw=$(window "$transfer")
typeport "$tw" "$port"
shot "$tw" zapis-port.png
click "$tw" 181 66 # "Zapni port"
waitlog "$simlog" "DSR high" 10
sleep 0.6
shot "$tw" zapis-pripojene.png
click "$tw" 549 66 # "Nahraj obrázok"
sleep 1.5
shot "$tw" zapis-priebeh.png
waitlog "$simlog" "frame 64 at" 60
sleep 1
shot "$tw" zapis-hotovo.png
click "$tw" 461 66 # "Zavri okno"
gone "$transfer"

click "$mw" 924 420 "$menu" # "Prečítaj pamäť"
tw=$(window "Prečítaj pamäť")
typeport "$tw" "$port"
click "$tw" 181 66
sleep 1.2
shot "$tw" citanie-priebeh.png
gone "Prečítaj pamäť"
sleep 2
shot "$mw" citanie.png

click "$mw" 924 452 "$menu" # "Naformátuj"
tw=$(window "Formátovanie pamäte EEPROM")
typeport "$tw" "$port"
click "$tw" 181 66
waitlog "$simlog" "DSR high" 10
sleep 0.6
click "$tw" 549 66 # "Naformátuj"
waitlog "$simlog" "frame 256 at" 90
sleep 1
shot "$tw" formatovanie.png
click "$tw" 461 66
gone "Formátovanie pamäte EEPROM"

# A write and a read back from a display whose memory keeps three bytes wrong.
click "$mw" 924 388 "$menu" # "Zapíš do pamäte"
tw=$(window "$transfer")
typeport "$tw" "$worn"
click "$tw" 181 66
waitlog "$work/sim-worn.log" "DSR high" 10
sleep 0.6
click "$tw" 549 66
waitlog "$work/sim-worn.log" "frame 64 at" 60
sleep 1
click "$tw" 461 66
gone "$transfer"
click "$mw" 924 420 "$menu" # "Prečítaj pamäť"
tw=$(window "Prečítaj pamäť")
typeport "$tw" "$worn"
click "$tw" 181 66
gone "Prečítaj pamäť"
sleep 2
shot "$mw" overenie.png
geometry "$mw"
screen
"$im" "$work/screen.png" -crop "270x270+$((X + 568))+$((Y + menu + 328))" +repage -filter point -resize 200% \
  -strip "$out/overenie-koleso.png"
say overenie-koleso.png

# ---- What goes wrong ---------------------------------------------------------------------------

click "$mw" 924 420 "$menu" # a port that is not there
tw=$(window "Prečítaj pamäť")
typeport "$tw" "/dev/ttyUSB7"
click "$tw" 181 66
box=$(window Orbisko)
shot "$box" chyba-port.png
xdotool key Return
gone Orbisko
typeport "$tw" "$quiet" # a display that never answers
click "$tw" 181 66
sleep 6.5
if xdotool search --onlyvisible --name "^Prečítaj pamäť\$" >/dev/null 2>&1; then
  shot "$tw" citanie-nekomunikuje.png
  click "$tw" 461 66
else
  shot "$mw" citanie-nekomunikuje.png
fi
sleep 0.5

# ---- About, and a start without the settings file --------------------------------------------

click "$mw" 152 10 # "Pomoc"
region "$X" "$Y" 300 110 menu-pomoc.png
click "$mw" 190 57 # "O Programe"
ab=$(window "O programe - Orbisko")
shot "$ab" o-programe.png
click "$ab" 416 588
gone "O programe - Orbisko"

click "$mw" 30 10
click "$mw" 60 105 # "Ukončiť program", below the two memory image items
gone "$main"

(cd "$work/prazdny" && exec "$build/orbisko") >"$work/orbisko2.log" 2>&1 &
pids+=($!)
box=$(window Orbisko)
shot "$box" chyba-nastavenia.png
xdotool key Return
mw=$(window "$main")
shot "$mw" bez-nastaveni.png
click "$mw" 30 10
click "$mw" 60 105 # "Ukončiť program" writes the settings file it did not find
gone "$main"
say "done: $(ls "$out"/*.png | wc -l) pictures in docs/manual"
