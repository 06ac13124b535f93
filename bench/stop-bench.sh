#!/usr/bin/env bash
# stop-bench.sh - how long a stop takes to end the work, from the stop to the end of the process or
# of the job: pelrin-cli sent SIGINT in the middle of a job, a dry run and an undo, on a local disk
# and on a drive that waits SLOW_US microseconds per call (slowfs, the shared benchmark's FUSE
# drive); and the window's Stop (Escape in the main window) in the middle of a job on that drive.
#
# usage: bench/stop-bench.sh [N_LOCAL] [N_SLOW] [REPS]   (default 100000 10000 3; SLOW_US=1000)
#        WINDOW=0 leaves out the window (it needs xvfb openbox xdotool inotify-tools)
#
# Each case waits until the work has written its first lines, then stops it and times the end:
# for pelrin-cli the process's exit, for the window the close of results.txt (inotifywait). Every
# case checks what a stop must leave: exit 130 (pelrin-cli), a stopped line last in the results,
# and a tree that the undo gives back whole. Prints each time and the medians. The bound is 0.2 s
# plus the file in hand. Needs: python3, bc, fuse3 and libfuse3-dev for the slow drive.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
N_LOCAL=${1:-100000}
N_SLOW=${2:-10000}
REPS=${3:-3}
SLOW_US=${SLOW_US:-1000}
WINDOW=${WINDOW:-1}
shared=${SHARED_BENCH:-$root/../shared/bench}
cli=$root/build/cli/pelrin-cli
pelrin=$root/build/app/pelrin
[ -x "$cli" ] || { echo "build first: cmake --preset default && cmake --build --preset default" >&2; exit 2; }
BENCH_DIR=$shared
# shellcheck source=/dev/null
source "$shared/peers.sh"
# shellcheck source=treelib.sh
source "$root/bench/treelib.sh"
slowfs=$(ensure_built slowfs) || { echo "cannot build slowfs.c (apt-get install libfuse3-dev fuse3)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pelrin-stop-bench.XXXXXX")
pids=()
slow_pid=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  mountpoint -q "$work/mnt" 2>/dev/null && fusermount3 -u "$work/mnt"
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
printf '[PelRin]\nPicCode=0001\nTypeCode=0100\n' > "$XDG_CONFIG_HOME/KESTREL.INI"

now() { date +%s.%N; }
fail() { echo "FAILED: $*" >&2; exit 1; }

# A fresh tree of $1 files at $work/tree, without the files that would raise a question; the
# work then runs on $work/tree or, through slowfs, on $work/mnt ($place).
make_tree() {
  rm -rf "$work/tree" "$work/state"
  python3 "$shared/mktree.py" "$work/tree" "$1" --seed 1 >/dev/null
  no_questions "$work/tree"
  listing "$work/tree" > "$work/before.lst"
  sync -f "$work/tree"
}
mount_slow() {
  mkdir -p "$work/mnt"
  "$slowfs" "$work/tree" "$work/mnt" -f -o "delay=$SLOW_US" >"$work/slowfs.log" 2>&1 &
  slow_pid=$!
  for _ in $(seq 100); do mountpoint -q "$work/mnt" && return; sleep 0.05; done
  fail "slowfs did not mount: $(cat "$work/slowfs.log")"
}
unmount_slow() {
  fusermount3 -u "$work/mnt"
  wait "$slow_pid" 2>/dev/null || true
}

# Waits until file $1 holds something (the work is under way); false when process $2 ended first.
wait_for_lines() {
  while [ ! -s "$1" ]; do
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.005
  done
}

# The stopped line is the last line of a results file.
check_stopped() {
  tail -n 1 "$1" | grep -q "was stopped by the user" || fail "$2: no stopped line last in $1"
}

# Gives the tree back with the undo and checks it whole.
check_undone() {
  "$cli" --undo -y -q --same-drive >"$work/undo.log" 2>&1 || true
  diff -q <(listing "$work/tree") "$work/before.lst" >/dev/null ||
    fail "$1: the undo did not give the tree back: $(tail -n 3 "$work/undo.log")"
}

# Sends SIGINT to pelrin-cli's process $2 once file $3 holds something, and prints the time to its
# exit, which must be 130 with a stopped line last in results file $4 (none for a dry run); prints
# "ended first" when the work ended before it had written anything.
interrupt() {
  local name=$1 pid=$2 watched=$3 results=$4
  if ! wait_for_lines "$watched" "$pid"; then wait "$pid" || true; echo "ended first"; return; fi
  local t0 rc=0
  t0=$(now)
  kill -INT "$pid"
  wait "$pid" || rc=$?
  local t1; t1=$(now)
  [ "$rc" = 130 ] || fail "$name: exit $rc, not 130"
  [ -z "$results" ] || check_stopped "$results" "$name"
  echo "$t1 - $t0" | bc -l
}

# One pelrin-cli case: $1 its name, $2 the folder, then its options. Prints the time from SIGINT to
# the exit, or "ended first" when the work ended before it had written a line.
cli_case() {
  local name=$1 dir=$2; shift 2
  rm -f "$work/out" "$work/results.txt"
  "$cli" -q "$@" "$dir" >"$work/out" 2>/dev/null &
  local pid=$! watched=$work/results.txt
  [[ " $* " == *" -n "* ]] && watched=$work/out
  local results=$work/results.txt
  [[ " $* " == *" -n "* ]] && results=""
  interrupt "$name" "$pid" "$watched" "$results"
}

# The undo stopped: a whole job first, then its undo sent SIGINT.
undo_case() {
  local name=$1 dir=$2
  "$cli" -q --skip -o "$work/job.txt" "$dir" >/dev/null 2>&1 || true
  rm -f "$work/results.txt"
  # slowfs gives its files no volume of their own: the drive is said to be the job's.
  "$cli" --undo -y -q --same-drive -o "$work/results.txt" >/dev/null 2>&1 &
  local pid=$!
  interrupt "$name" "$pid" "$work/results.txt" "$work/results.txt"
}

# The window's job on the slow drive, stopped with Escape in the main window.
window_case() {
  rm -rf "$work/cwd"; mkdir -p "$work/cwd"
  (cd "$work/cwd" && QT_QPA_PLATFORM=xcb exec "$pelrin") &
  local app=$!
  pids+=("$app")
  local main dir
  main=$(wait_window PelRin)
  focus "$main"; xdotool key alt+f s
  dir=$(wait_window "Address of Parent Directory ")
  focus "$dir"; xdotool key ctrl+a; xdotool type --delay 2 "$work/mnt"
  click_dlu "$dir" 240 155 196 136 >/dev/null   # "Rename Files"
  wait_for_lines "$work/cwd/results.txt" "$app" || fail "window: no line came"
  inotifywait -q -e close_write --include 'results\.txt' "$work/cwd" >"$work/inotify.log" 2>&1 &
  local watcher=$!
  sleep 0.3   # the watch is in place
  focus "$main"
  local t0; t0=$(now)
  xdotool key Escape
  wait "$watcher" || fail "window: inotifywait failed: $(cat "$work/inotify.log")"
  local t1; t1=$(now)
  check_stopped "$work/cwd/results.txt" window
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  echo "$t1 - $t0" | bc -l
}

median() { printf '%s\n' "$@" | grep -v ended | sort -g | awk '{a[NR]=$1} END {if (NR) print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2); else print "-"}'; }

declare -A times
run_case() {  # run_case LABEL COMMAND...: one repetition, its time kept under LABEL
  local t
  t=$("${@:2}")
  times[$1]+="$t "
  printf '%-28s %s\n' "$1" "$t"
}

if [ "$WINDOW" = 1 ]; then
  for tool in Xvfb openbox xdotool inotifywait; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (or WINDOW=0)" >&2; exit 2; }
  done
  # shellcheck source=../scripts/xsession.sh
  source "$root/scripts/xsession.sh"
  start_x_session
fi

for ((rep = 1; rep <= REPS; rep++)); do
  make_tree "$N_LOCAL"
  run_case "job, local" cli_case "job, local" "$work/tree" --skip -o "$work/results.txt"
  check_undone "job, local"
  run_case "dry run, local" cli_case "dry run, local" "$work/tree" --skip -n
  run_case "undo, local" undo_case "undo, local" "$work/tree"
  check_undone "undo, local"

  make_tree "$N_SLOW"
  mount_slow
  run_case "job, slow drive" cli_case "job, slow drive" "$work/mnt" --skip -o "$work/results.txt"
  run_case "dry run, slow drive" cli_case "dry run, slow drive" "$work/mnt" --skip -n
  check_undone "job, slow drive"
  run_case "undo, slow drive" undo_case "undo, slow drive" "$work/mnt"
  check_undone "undo, slow drive"
  if [ "$WINDOW" = 1 ]; then
    run_case "window Stop, slow drive" window_case
    check_undone "window Stop, slow drive"
  fi
  unmount_slow
done

printf '\nN_LOCAL=%d N_SLOW=%d SLOW_US=%d REPS=%d: median seconds from the stop to the end\n' \
  "$N_LOCAL" "$N_SLOW" "$SLOW_US" "$REPS"
for label in "job, local" "dry run, local" "undo, local" "job, slow drive" "dry run, slow drive" \
             "undo, slow drive" "window Stop, slow drive"; do
  [ -n "${times[$label]:-}" ] || continue
  # shellcheck disable=SC2086
  printf '%-28s %s\n' "$label" "$(median ${times[$label]})"
done
