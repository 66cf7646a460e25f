#!/usr/bin/env bash
# The window among other windows, under Xvfb (1024 x 768, no window manager):
#   - a --scale too large for the desktop is clamped, 4:3, with one line why;
#   - the title and the icon in its four sizes;
#   - PrintScreen saves the exact picture and the 4:3 one into the pictures
#     folder, the exact one equal to the headless screenshot;
#   - Alt+Enter twice: fullscreen covers the display, and the window comes
#     back showing the same picture as before; --fullscreen covers it too;
#   - the window size and place are remembered; a broken settings file is
#     ignored with one line and written afresh; headless runs touch none;
#   - a window destroyed by another program ends the game like a close:
#     status 0 and the closing text on stdout;
#   - the speaker reaches the sound card: a name typed too long beeps into
#     SDL's disk driver's file.
# HOME and XDG_* point into a temporary folder. Exits 77 (skipped) with the
# reason where Xvfb, xdotool, xprop or ImageMagick is missing.
#
#   tests/window_desktop_test.sh ZABRO_EXECUTABLE
set -uo pipefail
zabro="${1:?usage: window_desktop_test.sh ZABRO_EXECUTABLE}"
skip() { echo "SKIPPED: $*"; exit 77; }
lib="$(cd "$(dirname "$0")" && pwd)/window_lib.sh"
for tool in xvfb-run xdotool xprop import compare identify; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install xvfb xauth xdotool x11-utils imagemagick)"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME"

# The title screen waiting for the first name, as the headless run shows it.
"$zabro" --headless --seed 5 --keys-text '' --screenshot "$work/title.png" >/dev/null
[ $? -eq 3 ] || { echo "FAILED: the headless run did not stop at the first key wait"; exit 1; }
[ -e "$XDG_CONFIG_HOME/zabro" ] && { echo "FAILED: a headless run wrote window settings"; exit 1; }

cat >"$work/desktop.sh" <<'INNER'
set -uo pipefail
zabro="$1" work="$2"
source "$3"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
settings="$XDG_CONFIG_HOME/zabro/settings.ini"

# start [options]: runs the game in the background; sets pid and window.
start() {
  SDL_AUDIODRIVER="${audio:-dummy}" "$zabro" --seed 5 "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  # SDL may replace its first window on the way to a renderer: the window
  # that shows the title screen, with the keyboard.
  window="$(wait_until_ready "$pid")"
  if [ -z "$window" ]; then
    echo "no window appeared:"; cat "$work/err"
    # Another Xvfb may have taken our display number at the same moment.
    grep -q 'cannot open a window' "$work/err" && exit 3
    exit 1
  fi
}
# finish: waits for the game to end by itself; sets status.
finish() {
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; fi
  wait "$pid"
  status=$?
}
# quit: Ctrl+Pause ends the game, any key the closing screen (keys typed
# before it shows do not count: one every fifth of a second until it ends).
quit() {
  xdotool key ctrl+Pause
  for _ in $(seq 100); do
    sleep 0.2
    kill -0 "$pid" 2>/dev/null || break
    xdotool key x
  done
  finish
}
geometry() { xdotool getwindowgeometry "$window" | awk '/Position/ {print $2} /Geometry/ {print $2}' | paste -sd' '; }
differing() { compare -metric AE -fuzz 35% "$1" "$2" null: 2>&1 | awk '{print int($1)}'; }

# --- --scale larger than the desktop; title; icon; PrintScreen -------------
start --scale 3
read -r place size < <(geometry)
[ "$size" = "960x720" ] || fail "--scale 3 on 1024 x 768 gave a $size window, not 960x720"
grep -q 'larger than the desktop' "$work/err" || fail "no word on stderr about the clamped --scale"
[ "$(grep -c . "$work/err")" -eq 1 ] || { fail "more than one line on stderr:"; cat "$work/err"; }
title="$(window_name "$window")"
[ "$title" = 'Zabro — Ctrl+Pause quits, Alt+Enter fullscreen' ] || fail "title: $title"
icons="$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | paste -sd' ')"
[ "$icons" = "Icon (16 x 16) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64)" ] || fail "window icons: $icons"
xdotool key Print
for _ in $(seq 50); do grep -q 'screenshot' "$work/err" && break; sleep 0.1; done
shots=("$HOME"/Pictures/zabro-*.png)
if [ "${#shots[@]}" -ne 2 ]; then
  fail "PrintScreen left ${#shots[@]} files in ~/Pictures: ${shots[*]}"
else
  exact="$(ls "$HOME"/Pictures/zabro-*.png | grep -v -- '-4x3.png')"
  wide="$(ls "$HOME"/Pictures/zabro-*-4x3.png)"
  [[ "$(basename "$exact")" =~ ^zabro-[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\.png$ ]] ||
    fail "screenshot name $(basename "$exact") has no date and time"
  [ "$(identify -format '%wx%h' "$exact")" = 640x350 ] || fail "the exact screenshot is not 640 x 350"
  [ "$(identify -format '%wx%h' "$wide")" = 1280x960 ] || fail "the 4:3 screenshot is not 1280 x 960"
  same="$(compare -metric AE "$exact" "$work/title.png" null: 2>&1 | awk '{print int($1)}')"
  [ "$same" = 0 ] || fail "the exact screenshot differs from the headless picture in $same pixels"
  grep -q "screenshot saved as $exact" "$work/err" || fail "stderr does not name the screenshot"
fi
# What the game saw: PrintScreen must not have answered the name entry.
import -window "$window" "$work/after_print.png"
d="$(differing_pixels "$work/after_print.png" "$work/title.png")"
[ "$d" -le 150 ] || fail "the window changed after PrintScreen ($d pixels)"
quit
[ "$status" -eq 0 ] || fail "Ctrl+Pause and a key ended with status $status"

# --- Alt+Enter twice --------------------------------------------------------
start --scale 1
read -r place size < <(geometry)
import -window "$window" "$work/before.png"
xdotool key alt+Return
sleep 1.2
read -r fullPlace fullSize < <(geometry)
[ "$fullPlace $fullSize" = "0,0 1024x768" ] || fail "fullscreen window at $fullPlace size $fullSize"
xdotool key alt+Return
sleep 1.2
read -r backPlace backSize < <(geometry)
[ "$backPlace $backSize" = "$place $size" ] || fail "after fullscreen the window is $backPlace $backSize, not $place $size"
import -window "$window" "$work/back.png"
d="$(differing "$work/before.png" "$work/back.png")"
[ "$d" -le 50 ] || fail "after Alt+Enter twice the picture differs in $d pixels"
quit

# --- remembered window; a broken settings file ------------------------------
start
xdotool windowsize "$window" 800 600
xdotool windowmove "$window" 50 60
sleep 0.5
quit
grep -q '^width = 800$' "$settings" && grep -q '^height = 600$' "$settings" &&
  grep -q '^x = 50$' "$settings" && grep -q '^y = 60$' "$settings" ||
  { fail "settings after resizing and moving:"; cat "$settings"; }
start
read -r place size < <(geometry)
[ "$place $size" = "50,60 800x600" ] || fail "the remembered window opened at $place size $size"
quit
printf '[window]\nwidth = 800\nheight = lots\n' >"$settings"
start
grep -q "ignoring $settings" "$work/err" || { fail "a broken settings file went unmentioned:"; cat "$work/err"; }
[ "$(grep -c . "$work/err")" -eq 1 ] || { fail "more than one line on stderr:"; cat "$work/err"; }
quit
grep -q '^height = [0-9]*$' "$settings" || { fail "the broken settings file was not written afresh:"; cat "$settings"; }

# --- --fullscreen covers the display, for this run only ---------------------
start --fullscreen
for _ in $(seq 50); do   # the window may be shown before the renderer is ready
  read -r place size < <(geometry)
  [ "$place $size" = "0,0 1024x768" ] && break
  sleep 0.1
done
[ "$place $size" = "0,0 1024x768" ] || fail "--fullscreen opened at $place size $size"
quit
grep -q '^fullscreen = 0$' "$settings" || { fail "--fullscreen was remembered for the next run:"; cat "$settings"; }

# --- a window destroyed by another program ----------------------------------
start
xdotool windowclose "$window"
finish
[ "$status" -eq 0 ] || { fail "the game ended with status $status after its window was destroyed"; cat "$work/err"; }
grep -q 'Thank You for playing' "$work/out" || fail "no closing text on stdout after the window was destroyed"
grep -q 'BadWindow' "$work/err" && fail "an X error reached stderr"

# --- the speaker ------------------------------------------------------------
# The disk driver writes what the card plays; silence is all zero bytes.
audio=disk SDL_DISKAUDIOFILE="$work/sound.raw" start --scale 1
xdotool type --delay 30 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'
sleep 0.5
quit
[ "$(tr -d '\0' <"$work/sound.raw" 2>/dev/null | head -c 1 | wc -c)" -eq 1 ] ||
  { fail "a name typed too long was not heard"; cat "$work/err"; }

exit $((failures > 0))
INNER

run() { timeout 150 xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/desktop.sh" "$zabro" "$work" "$lib"; }
run
status=$?
if (( status == 3 )); then
  echo "the X server went away; once more on a fresh one"
  rm -rf "$HOME" "$XDG_CONFIG_HOME"; mkdir -p "$HOME"
  run
  status=$?
fi
(( status == 0 )) || { echo "FAILED (status $status)"; exit 1; }
echo "PASSED"
