#!/usr/bin/env bash
# The cost of "Keep numbers that begin a song's title": runs pelrin-bench on fresh identical trees
# whose mp3 and m4a files carry small real title tags (--tagged), RUNS times with the option off
# and on in turn (hot cache: the tree was just written), and prints the medians of the job times,
# their ratio (target: at most 3) and the peak memory of both.
#   bench/titles-bench.sh BENCH_BINARY [FILES] [RUNS] [more pelrin-bench options...]
set -euo pipefail
bin=${1:?usage: titles-bench.sh BENCH_BINARY [FILES] [RUNS] [options...]}
files=${2:-100000}
runs=${3:-5}
shift $(( $# < 3 ? $# : 3 ))

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

off_t=(); on_t=(); off_m=(); on_m=()
for i in $(seq 1 "$runs"); do
  off=$("$bin" --files "$files" --tagged "$@" | tail -n 1)
  on=$("$bin" --files "$files" --tagged --keep-title-numbers "$@" | tail -n 1)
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
