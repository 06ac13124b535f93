#!/usr/bin/env bash
# The cost of "Update playlists, cue sheets and files named like the track": runs pelrin-bench on
# fresh identical trees with an album playlist in PLAYLISTS folders, RUNS times with the option off
# and on in turn, each with a job journal (the playlists' bytes from before the job are stored
# beside it), and prints the medians of the job times, their ratio (target: at most 1.3) and the
# peak memory of both.
#   bench/playlists-bench.sh BENCH_BINARY [FILES] [PLAYLISTS] [RUNS] [more pelrin-bench options...]
set -euo pipefail
bin=${1:?usage: playlists-bench.sh BENCH_BINARY [FILES] [PLAYLISTS] [RUNS] [options...]}
files=${2:-100000}
playlists=${3:-2000}
runs=${4:-5}
shift $(( $# < 4 ? $# : 4 ))
journals=$(mktemp -d)
trap 'rm -rf "$journals"' EXIT

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

off_t=(); on_t=(); off_m=(); on_m=()
for i in $(seq 1 "$runs"); do
  off=$("$bin" --files "$files" --playlists "$playlists" --journal "$journals" "$@" | tail -n 1)
  on=$("$bin" --files "$files" --playlists "$playlists" --journal "$journals" --follow-playlists "$@" | tail -n 1)
  echo "off $off"
  echo "on  $on"
  off_t+=("$(field seconds <<<"$off")"); on_t+=("$(field seconds <<<"$on")")
  off_m+=("$(field peak_rss_kb <<<"$off")"); on_m+=("$(field peak_rss_kb <<<"$on")")
done
ot=$(printf '%s\n' "${off_t[@]}" | median)
nt=$(printf '%s\n' "${on_t[@]}" | median)
om=$(printf '%s\n' "${off_m[@]}" | median)
nm=$(printf '%s\n' "${on_m[@]}" | median)
echo "median: option off ${ot}s ${om} kB, option on ${nt}s ${nm} kB, ratio $(awk -v a="$nt" -v b="$ot" 'BEGIN { printf "%.2f", a / b }')"
