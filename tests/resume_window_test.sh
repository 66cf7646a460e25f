#!/usr/bin/env bash
# A game in the real window, killed with SIGKILL mid-game, is offered at the
# next start and resumes to the screen it was on. Under Xvfb: the opening
# typed with xdotool (two names, the credits, both options, one draw), the
# process killed, the program started again (without the seed: the journal
# carries it), "y" typed; the window must then show what the headless run of
# the opening shows. Exits 77 (ctest: skipped) with the reason when Xvfb,
# xdotool, ImageMagick or the window itself is not to be had.
#
#   tests/resume_window_test.sh ZABRO_EXECUTABLE
set -uo pipefail
zabro="${1:?usage: resume_window_test.sh ZABRO_EXECUTABLE}"
skip() { echo "SKIPPED: $*"; exit 77; }
lib="$(cd "$(dirname "$0")" && pwd)/window_lib.sh"
source "$lib"

for tool in xvfb-run xdotool import compare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install xvfb xauth xdotool imagemagick)"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The first card is a 3, which cannot move from START: the game then waits
# for BOB to draw.
seed=5 deck=10
"$zabro" --headless --seed "$seed" --deck "$deck" --keys-text 'Ann{Enter}Bob{Enter}{Enter}xyyx' \
  --screenshot "$work/expected.png" >/dev/null
[ $? -eq 3 ] || { echo "FAILED: the headless run did not stop at a key wait"; exit 1; }
# The screens the keys answer, each waited for in the window before its keys
# are sent.
for step in 'credits:Ann{Enter}Bob{Enter}{Enter}' 'options:Ann{Enter}Bob{Enter}{Enter}x' \
            'before_draw:Ann{Enter}Bob{Enter}{Enter}xyy'; do
  "$zabro" --headless --seed "$seed" --deck "$deck" --keys-text "${step#*:}" \
    --screenshot "$work/${step%%:*}.png" >/dev/null
done

cat >"$work/in_window.sh" <<'INNER'
set -uo pipefail
zabro="$1" seed="$2" deck="$3" work="$4"
source "$5"
export XDG_STATE_HOME="$work/state" HOME="$work/home" SDL_AUDIODRIVER=dummy
pid=""
start_game() {
  "$zabro" --scale 1 "$@" >>"$work/zabro.out" 2>&1 &
  pid=$!
  window="$(wait_until_ready "$pid")"
  if [ -z "$window" ] && grep -q 'has no window' "$work/zabro.out"; then
    echo "SKIPPED: this build of zabro has no window"
    exit 77
  fi
  if [ -z "$window" ]; then
    kill -9 "$pid" 2>/dev/null
    echo "no window appeared:"; cat "$work/zabro.out"
    grep -q 'cannot open a window' "$work/zabro.out" && exit 3
    exit 1
  fi
}
picture() { timeout 10 import -window "$window" "$work/$1"; }
# Each step waits for the screen it answers, however slow the machine.
step() {
  wait_for_picture "$window" "$work/$1.png" ||
    { kill -9 "$pid" 2>/dev/null; echo "the window never showed the $1 screen"; exit 1; }
}

start_game --seed "$seed" --deck "$deck"
xdotool type --delay 60 'Ann'; xdotool key Return
xdotool type --delay 60 'Bob'; xdotool key Return; xdotool key Return
step credits
xdotool type --delay 60 'x'
step options
xdotool type --delay 200 'yy'
step before_draw
xdotool type 'x'
step expected
kill -9 "$pid"; wait "$pid" 2>/dev/null
[ -s "$work/state/zabro/unfinished-game" ] || { echo "no journal was left behind"; exit 1; }
cp "$work/state/zabro/unfinished-game" "$work/journal.txt"

start_game
picture offered.png
xdotool type 'y'
wait_for_picture "$window" "$work/expected.png"   # the comparison below says whether it came
picture resumed.png
kill -9 "$pid"; wait "$pid" 2>/dev/null
exit 0
INNER

in_xvfb 300 "$work/in_window.sh" "$zabro" "$seed" "$deck" "$work" "$lib"
status=$?
(( status == 77 )) && exit 77
(( status == 0 )) || { echo "FAILED: the window run did not finish (status $status)"; cat "$work/zabro.out" 2>/dev/null; exit 1; }
# Keys typed faster than the game reads them are written {ahead}.
sed 's/{ahead}//g' "$work/journal.txt" | grep -q '^Ann{Enter}$' ||
  { echo "FAILED: the journal lacks the keys typed:"; cat "$work/journal.txt"; exit 1; }

limit=150
question="$(differing_pixels "$work/offered.png" "$work/expected.png")"
resumed="$(differing_pixels "$work/resumed.png" "$work/expected.png")"
echo "pixels differing from the screen the game was killed on: at the question $question, resumed $resumed (limit $limit)"
if (( question <= limit )); then
  echo "FAILED: the game went on without the question"
  exit 1
fi
if (( resumed > limit )); then
  cp "$work/resumed.png" "$work/expected.png" "${TMPDIR:-/tmp}/" 2>/dev/null
  echo "FAILED: the resumed window does not show the screen the game was on (resumed.png and expected.png kept in ${TMPDIR:-/tmp})"
  exit 1
fi
echo "PASSED"
