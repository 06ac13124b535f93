#!/usr/bin/env bash
# window-bench.sh - times a whole renaming job in the real window against pelrin-cli (the same job
# flow in a terminal) and pelrin-bench (the same engine without a window) on identical trees.
#
# usage: bench/window-bench.sh [N] [REPS]     (default 100000 files, 5 repetitions)
#
# Each repetition makes a tree with mktree.py (the shared benchmark's generator, SHARED_BENCH or
# ../shared/bench), takes out the files that would raise a question, copies it twice, then,
# interleaved: pelrin-bench --tree on the first, pelrin-cli -t mp3 --no-playlists --skip -q -o on
# the third, and the program under Xvfb with openbox on the second, driven with xdotool through
# File, Start, the directory dialog and "Rename Files", with "Don't Show Pictures" so that no pause
# is timed and its progress bar drawn as in any job. The window's time runs from the click on "Rename Files" to the
# moment results.txt is closed (seen with inotifywait); the others' is wall time of the whole
# process. The final listings must match. All keep a job journal (the window and pelrin-cli in
# $XDG_STATE_HOME, pelrin-bench with --journal), so all do the same work. Prints the medians and
# the window's ratio to each (target: at most 1.05 x pelrin-cli).
# Needs: xvfb openbox xdotool inotify-tools python3.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
N=${1:-100000}
REPS=${2:-5}
shared=${SHARED_BENCH:-$root/../shared/bench}
[ -f "$shared/mktree.py" ] || { echo "no mktree.py in $shared (set SHARED_BENCH)" >&2; exit 2; }
for tool in Xvfb openbox xdotool inotifywait; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install xvfb openbox xdotool inotify-tools)" >&2; exit 2; }
done
pelrin=$root/build/app/pelrin
bench=$root/build/bench/pelrin-bench
cli=$root/build/cli/pelrin-cli
[ -x "$pelrin" ] && [ -x "$bench" ] && [ -x "$cli" ] || { echo "build first: cmake --preset default && cmake --build --preset default" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pelrin-window-bench.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=../scripts/xsession.sh
source "$root/scripts/xsession.sh"
start_x_session

# shellcheck source=treelib.sh
source "$root/bench/treelib.sh"
now() { date +%s.%N; }

mkdir -p "$work/config"
# RuleCode 0000: the rule as pelrin-bench runs it, without the playlists and files named like a
# track that the window follows by default (pelrin-bench does not).
printf '[PelRin]\nPicCode=0001\nTypeCode=0100\nRuleCode=0000\n' > "$work/config/KESTREL.INI"

window_times=()
bench_times=()
cli_times=()
for ((rep = 1; rep <= REPS; rep++)); do
  rm -rf "$work/a" "$work/b" "$work/c" "$work/cwd"
  mkdir -p "$work/cwd"
  python3 "$shared/mktree.py" "$work/a" "$N" --seed 1 >/dev/null
  no_questions "$work/a"
  cp -a "$work/a" "$work/b"
  cp -a "$work/a" "$work/c"
  sync

  t0=$(now)
  "$bench" --tree "$work/a" --results "$work/bench-results.txt" --journal "$work/journals" >/dev/null
  t1=$(now)
  bench_times+=("$(echo "$t1 - $t0" | bc -l)")

  t0=$(now)
  XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    "$cli" -t mp3 --no-playlists --skip -q -o "$work/cli-results.txt" "$work/c" \
    >/dev/null 2>"$work/cli.err" ||
    { cat "$work/cli.err" >&2; exit 1; }
  t1=$(now)
  cli_times+=("$(echo "$t1 - $t0" | bc -l)")

  (cd "$work/cwd" && XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=xcb exec "$pelrin") &
  app=$!
  main=$(wait_window PelRin)
  focus "$main"; xdotool key alt+f s
  dir=$(wait_window "Address of Parent Directory ")
  focus "$dir"; xdotool key ctrl+a; xdotool type --delay 2 "$work/b"   # replaces an offered folder
  inotifywait -q -e close_write --include 'results\.txt' "$work/cwd" >"$work/inotify.log" 2>&1 &
  watcher=$!
  sleep 0.5   # the watch is in place
  point_dlu "$dir" 240 155 196 136   # "Rename Files"
  # The clock starts with the click: the pointer's move (two xdotool processes) is not the job's.
  t0=$(now)
  xdotool click 1
  # SHOT=FILE saves the screen SHOT_DELAY seconds into the job (to see the counts move).
  [ -n "${SHOT:-}" ] && { sleep "${SHOT_DELAY:-0.3}"; import -window root "$SHOT"; }
  wait "$watcher" || { echo "inotifywait failed: $(cat "$work/inotify.log")" >&2; exit 1; }
  t1=$(now)
  window_times+=("$(echo "$t1 - $t0" | bc -l)")
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true

  if ! diff <(listing "$work/a") <(listing "$work/b") >/dev/null ||
     ! diff <(listing "$work/c") <(listing "$work/b") >/dev/null; then
    echo "MISMATCH: the window, pelrin-cli and pelrin-bench left different trees" >&2
    exit 1
  fi
  printf 'rep %d: pelrin-bench %.3f s, pelrin-cli %.3f s, window %.3f s\n' "$rep" \
    "${bench_times[-1]}" "${cli_times[-1]}" "${window_times[-1]}"
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
mb=$(median "${bench_times[@]}")
mc=$(median "${cli_times[@]}")
mw=$(median "${window_times[@]}")
printf 'N=%d REPS=%d medians: pelrin-bench %.3f s, pelrin-cli %.3f s, window %.3f s\n' \
  "$N" "$REPS" "$mb" "$mc" "$mw"
printf 'window / pelrin-cli %.3f, window / pelrin-bench %.3f\n' \
  "$(echo "$mw / $mc" | bc -l)" "$(echo "$mw / $mb" | bc -l)"
