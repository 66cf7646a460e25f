#!/usr/bin/env bash
# The game in its real window, under Xvfb: a short opening typed with xdotool
# (two names, the credits, both options, one draw), then a screenshot of the
# window, scaled down to 640 x 350, must show what the headless run of the
# same keys shows. Exits 77 (ctest: skipped) with the reason when Xvfb,
# xdotool, ImageMagick or the window itself is not to be had.
#
#   tests/window_test.sh ZABRO_EXECUTABLE
set -uo pipefail
zabro="${1:?usage: window_test.sh ZABRO_EXECUTABLE}"
skip() { echo "SKIPPED: $*"; exit 77; }
lib="$(cd "$(dirname "$0")" && pwd)/window_lib.sh"
source "$lib"

for tool in xvfb-run xdotool import compare identify; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install xvfb xauth xdotool imagemagick)"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The window remembers its settings: keep them out of the real home.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
# The first card is a 3: with every token in START it cannot move, so the
# turn passes at once and the game waits for BOB to draw.
seed=5 deck=10
names='Ann{Enter}Bob{Enter}{Enter}' credits='x' options='yy' draw='x'

"$zabro" --headless --seed "$seed" --deck "$deck" --keys-text "$names$credits$options$draw" \
  --screenshot "$work/expected.png" >/dev/null
[ $? -eq 3 ] || { echo "FAILED: the headless run did not stop at a key wait"; exit 1; }
# The screens the keys answer, each waited for in the window before its keys
# are sent: the credits, the options, the draw. The last is also a
# different picture, which the comparison must tell apart.
for step in "credits:$names" "options:$names$credits" "before_draw:$names$credits$options"; do
  "$zabro" --headless --seed "$seed" --deck "$deck" --keys-text "${step#*:}" \
    --screenshot "$work/${step%%:*}.png" >/dev/null
done

cat >"$work/in_window.sh" <<'INNER'
set -uo pipefail
zabro="$1" seed="$2" deck="$3" work="$4"
source "$5"
# The window keeps a journal of its game: in the test's own folder.
XDG_STATE_HOME="$work/state" HOME="$work/home" SDL_AUDIODRIVER=dummy \
  "$zabro" --scale 1 --seed "$seed" --deck "$deck" >"$work/zabro.out" 2>&1 &
pid=$!
stop_game() {
  kill "$pid" 2>/dev/null
  for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
window="$(wait_until_ready "$pid")"
if [ -z "$window" ] && grep -q 'has no window' "$work/zabro.out"; then
  echo "SKIPPED: this build of zabro has no window"
  exit 77
fi
if [ -z "$window" ]; then
  stop_game
  echo "no window appeared:"; cat "$work/zabro.out"
  grep -q 'cannot open a window' "$work/zabro.out" && exit 3
  exit 1
fi
# Each step waits for the screen it answers, however slow the machine: keys
# typed too early are thrown away by the credits and the draw prompt, as on
# the real machine.
step() {
  wait_for_picture "$window" "$work/$1.png" || { stop_game; echo "the window never showed the $1 screen"; exit 1; }
}
xdotool type --delay 60 'Ann'; xdotool key Return
xdotool type --delay 60 'Bob'; xdotool key Return; xdotool key Return
step credits
xdotool type --delay 60 'x'
step options
xdotool type --delay 200 'yy'
step before_draw
xdotool type 'x'
# The card's name shows for a second, then the No Move Yet box; then the
# game waits for BOB. The comparison below says whether it came.
wait_for_picture "$window" "$work/expected.png"
timeout 10 import -window "$window" "$work/window.png"
stop_game
exit 0
INNER

in_xvfb 300 "$work/in_window.sh" "$zabro" "$seed" "$deck" "$work" "$lib"
status=$?
(( status == 77 )) && exit 77
(( status == 0 )) || { echo "FAILED: the window run did not finish (status $status)"; cat "$work/zabro.out" 2>/dev/null; exit 1; }
[ -s "$work/window.png" ] || { echo "FAILED: no screenshot of the window"; exit 1; }

read -r width height < <(identify -format '%w %h\n' "$work/window.png")
echo "window: ${width} x ${height}"
same="$(differing_pixels "$work/window.png" "$work/expected.png")"
other="$(differing_pixels "$work/window.png" "$work/before_draw.png")"
# A few dozen pixels at sharp edges; one other name in the panel is ten times that.
limit=150
echo "pixels differing from the headless picture: $same (limit $limit); from the one before the draw: $other"
if (( same > limit )); then
  cp "$work/window.png" "$work/expected.png" "${TMPDIR:-/tmp}/" 2>/dev/null
  echo "FAILED: the window does not show the headless picture (window.png and expected.png kept in ${TMPDIR:-/tmp})"
  exit 1
fi
if (( other <= limit )); then
  echo "FAILED: the comparison cannot tell the pictures before and after the draw apart"
  exit 1
fi
echo "PASSED"
