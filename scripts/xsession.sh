# Shared by the scripts that drive the real program under Xvfb (scripts/screenshots.sh,
# bench/window-bench.sh, bench/preview-bench.sh): source it, then call start_x_session.
# The caller keeps a `pids` array and kills what is in it on exit.

# Starts Xvfb on a free-looking display with the given screen size (default 1024x768) and the
# openbox window manager, and exports DISPLAY.
start_x_session() {
  export DISPLAY=":$((150 + RANDOM % 100))"
  Xvfb "$DISPLAY" -screen 0 "${1:-1024x768}x24" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
}

# The id of the visible window with exactly this title; waits up to 10 s for it.
wait_window() {
  local id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window titled '$1'" >&2
  exit 1
}

# Gives a window the keyboard focus, so that typed keys reach it as real key events.
focus() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
  sleep 0.2
}

# Moves the pointer to a point given in dialog units of a dialog with the given size in dialog
# units, so that a script follows the dialog font's real base units: point_dlu ID CX CY X Y.
point_dlu() {
  local id=$1 cx=$2 cy=$3 x=$4 y=$5
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove --window "$id" $((x * WIDTH / cx)) $((y * HEIGHT / cy))
}

# The same, and clicks there.
click_dlu() {
  point_dlu "$@"
  xdotool click 1
  sleep 0.3
}
