#!/usr/bin/env bash
# Times the preview of a job on a generated tree, against the engine's dry run of the same tree.
#
#   bench/preview-bench.sh [BUILD_DIR] [FILES] [RUNS] [TYPES]
#
# BUILD_DIR defaults to build/, FILES to 100000, RUNS to 5, TYPES (the TypeCode value) to 1000,
# every file, so that the preview lists all FILES files.
#
# 1. pelrin-bench makes the tree (--dry-run --keep: nothing in it is renamed).
# 2. The real program runs under Xvfb with openbox and is driven with xdotool as a user drives it:
#    File, "Preview Job", the tree's path typed, "Rename Files" clicked. The time from the click
#    until the window "Preview" is mapped (heard from the X server by pelrin-mapwatch) is taken
#    RUNS times, each preview closed with Escape. Right before each click, pelrin-bench times the
#    engine's dry run of the same tree alone (--dry-run), so that each preview is compared with a
#    dry run made under the same load of the machine. The program's resident size is read from /proc
#    right before the first click and while the first preview is open.
# 3. pelrin-preview-bench builds the real preview over the real plan of the same tree, on the same
#    display, and times sorting by each column, scrolling and filtering (see bench/preview_timing.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath "${1:-$root/build}")
files=${2:-100000}
runs=${3:-5}
types=${4:-1000}

cmake --build "$build" -j2 --target pelrin pelrin-bench pelrin-preview-bench pelrin-mapwatch >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/pvb-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# 1. The tree.
"$build/bench/pelrin-bench" --files "$files" --dry-run --keep --workdir "$work" >"$work/make.txt"
tree=$(sed -n 's/^tree=\([^ ]*\) .*/\1/p' "$work/make.txt")
[ -d "$tree" ] || { echo "no tree made" >&2; cat "$work/make.txt" >&2; exit 1; }
# A short path to the tree, so that typing it costs the timed part nothing.
ln -s "$tree" "$work/t"
# Once, so that the tree is in the cache for every timed run.
"$build/bench/pelrin-bench" --tree "$tree" --dry-run --types "$types" --workdir "$work" >/dev/null

# 2. The real program.
# shellcheck source=../scripts/xsession.sh
source "$root/scripts/xsession.sh"
start_x_session 1280x1024
mkdir -p "$work/config" "$work/cwd"
printf '[PelRin]\nPicCode=0001\nTypeCode=%s\n' "$types" >"$work/config/KESTREL.INI"
(cd "$work/cwd" && XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb exec "$build/app/pelrin") \
  2>/dev/null &
app=$!
pids+=("$app")

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$app/status"; }

main=$(wait_window PelRin)
dry=()
shown=()
ratios=()
for run in $(seq 1 "$runs"); do
  focus "$main"; xdotool key alt+f v
  dir=$(wait_window "Address of Parent Directory ")
  focus "$dir"; xdotool type --delay 5 "$work/t"
  # "Rename Files" at 196, 136 of the dialog's 240 x 155 dialog units.
  point_dlu "$dir" 240 155 196 136
  sleep 0.3
  [ "$run" -eq 1 ] && rss_before=$(rss_kb)
  # The dry run alone right before each preview, so that both meet the same load of the machine.
  line=$("$build/bench/pelrin-bench" --tree "$tree" --dry-run --types "$types" --workdir "$work" | tail -n 1)
  dry+=("$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
  listed=$(sed -n 's/^examined=\([0-9]*\).*/\1/p' <<<"$line")
  # The watcher hears the map of the window from the X server itself: nothing polls meanwhile.
  coproc watch { "$build/bench/pelrin-mapwatch" Preview 60; }
  watcher=$watch_PID
  # bash unsets watch once the watcher has ended, which may come before its last line is read:
  # read through a copy of the descriptor.
  exec {watch_out}<&"${watch[0]}"
  read -r ready <&"$watch_out"
  [ "$ready" = ready ] || { echo "the map watcher did not start" >&2; exit 1; }
  start=$(date +%s%N)
  xdotool click 1
  read -r end <&"$watch_out" || { echo "no preview came up" >&2; exit 1; }
  exec {watch_out}<&-
  wait "$watcher" 2>/dev/null || true
  shown+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')")
  ratios+=("$(awk -v p="${shown[-1]}" -v d="${dry[-1]}" 'BEGIN { printf "%.2f", p / d }')")
  sleep 1
  [ "$run" -eq 1 ] && rss_open=$(rss_kb)
  preview=$(wait_window Preview)
  focus "$preview"; xdotool key Escape
  while xdotool search --onlyvisible --name '^Preview$' >/dev/null 2>&1; do sleep 0.1; done
done
echo "tree: $files files, $listed listed (TypeCode $types)"
echo "dry run alone (s):                    ${dry[*]}  median $(printf '%s\n' "${dry[@]}" | median)"
echo "preview on screen after the click (s): ${shown[*]}  median $(printf '%s\n' "${shown[@]}" | median)"
echo "preview / dry run, run by run:        ${ratios[*]}  median $(printf '%s\n' "${ratios[@]}" | median) (target at most 1.5)"
awk -v b="$rss_before" -v o="$rss_open" -v n="$listed" 'BEGIN {
  printf "resident size: %d kB before, %d kB with the preview open: %.0f bytes per listed file (target under 300)\n",
         b, o, (o - b) * 1024 / n }'

# 3. Sorting, scrolling and filtering in the real preview.
"$build/bench/pelrin-preview-bench" --tree "$tree" --types "$types" --runs "$runs" 2>/dev/null
