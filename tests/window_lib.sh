# What the tests that drive the real window under Xvfb share: sourced by
# them and by the scripts they run inside xvfb-run.

# The visible window of the game, the newest if the backend made more than
# one on its way to a renderer.
find_window() { xdotool search --onlyvisible --name '^Zabro ' 2>/dev/null | tail -1; }

# wait_for_window PID: waits up to 10 s, while the game lives, for its
# window; prints the window's id, or nothing.
wait_for_window() {
  local found=""
  for _ in $(seq 100); do
    found="$(find_window)"
    [ -n "$found" ] && break
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  echo "$found"
}

focus_window() { timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }

# differing_pixels WINDOW_PICTURE EXPECTED: the window shows the 640 x 350
# picture as 4:3 with smoothing between pixel rows, so the two are compared
# at 640 x 350, counting only pixels that differ by more than smoothing
# could make. ImageMagick's own convert: a stand-in of that name may come
# first on the path.
differing_pixels() {
  local convert_tool scaled="${1%.png}_640x350.png"
  convert_tool="$(command -v convert-im6.q16 || command -v convert-im6 || echo convert)"
  "$convert_tool" "$1" -resize '640x350!' "$scaled"
  compare -metric AE -fuzz 35% "$scaled" "$2" null: 2>&1 | awk '{print int($1)}'
}

# The window's title once its first picture is up (until then it has a plain
# one): keys sent before may go to a window SDL is about to replace, or be
# read by no screen yet.
ready_title='Zabro — Ctrl+Pause quits, Alt+Enter fullscreen'

# window_name WINDOW: its _NET_WM_NAME byte for byte, whatever the locale
# (xprop writes a text as the locale can show it, but numbers as they are).
window_name() {
  local byte
  for byte in $(xprop -id "$1" -notype -f _NET_WM_NAME 8x _NET_WM_NAME 2>/dev/null |
                sed -n 's/^_NET_WM_NAME = //p' | tr ',' ' '); do
    printf "\\x${byte#0x}"
  done
}

# wait_until_ready PID: waits up to 60 s, while the game lives, for its window
# to show its first picture, and gives that window the keyboard; prints the
# window's id, or nothing.
wait_until_ready() {
  local window
  for _ in $(seq 600); do
    kill -0 "$1" 2>/dev/null || return 0
    window="$(find_window)"
    if [ -n "$window" ] && [ "$(window_name "$window")" = "$ready_title" ]; then
      focus_window "$window"
      echo "$window"
      return 0
    fi
    sleep 0.1
  done
}

# wait_for_picture WINDOW EXPECTED [SECONDS]: waits (60 s unless told) until
# the window shows the picture, as differing_pixels counts (150 pixels at
# most); false when it never does.
wait_for_picture() {
  local shot deadline=$((SECONDS + ${3:-60})) found=1
  shot="$(mktemp --suffix=.png)"
  while ((SECONDS < deadline)); do
    if timeout 10 import -window "$1" "$shot" 2>/dev/null && (($(differing_pixels "$shot" "$2") <= 150)); then
      found=0
      break
    fi
    sleep 0.2
  done
  rm -f "$shot" "${shot%.png}_640x350.png"
  return "$found"
}

# in_xvfb SECONDS SCRIPT ARGS...: bash SCRIPT under an Xvfb of its own. A
# SCRIPT whose game found no display exits 3 (another X server took the
# display number at the same moment): it runs once more on a fresh one,
# after the state folder and the game's output are cleared ($work).
in_xvfb() {
  local limit="$1" status
  shift
  timeout "$limit" xvfb-run -a -s "-screen 0 1024x768x24" bash "$@"
  status=$?
  if (( status == 3 )); then
    echo "the game found no display; once more on a fresh X server"
    rm -rf "$work/state" "$work/zabro.out"
    timeout "$limit" xvfb-run -a -s "-screen 0 1024x768x24" bash "$@"
    status=$?
  fi
  return "$status"
}
