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
