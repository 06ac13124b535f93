#!/usr/bin/env bash
# Runs pelrin-bench on the engine and on the minimal C loop in turn, RUNS times each on fresh
# identical trees, and prints the medians and the ratio of the job times.
#   bench/compare.sh BENCH_BINARY [FILES] [RUNS] [more pelrin-bench options...]
set -euo pipefail
bin=${1:?usage: compare.sh BENCH_BINARY [FILES] [RUNS] [options...]}
files=${2:-100000}
runs=${3:-7}
shift $(( $# < 3 ? $# : 3 ))

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

engine_t=(); base_t=(); engine_m=(); base_m=()
for i in $(seq 1 "$runs"); do
  e=$("$bin" --files "$files" "$@" | tail -n 1)
  b=$("$bin" --files "$files" --baseline "$@" | tail -n 1)
  echo "engine   $e"
  echo "baseline $b"
  engine_t+=("$(field seconds <<<"$e")"); base_t+=("$(field seconds <<<"$b")")
  engine_m+=("$(field peak_rss_kb <<<"$e")"); base_m+=("$(field peak_rss_kb <<<"$b")")
done
et=$(printf '%s\n' "${engine_t[@]}" | median)
bt=$(printf '%s\n' "${base_t[@]}" | median)
em=$(printf '%s\n' "${engine_m[@]}" | median)
bm=$(printf '%s\n' "${base_m[@]}" | median)
echo "median: engine ${et}s ${em} kB, baseline ${bt}s ${bm} kB, ratio $(awk -v a="$et" -v b="$bt" 'BEGIN { printf "%.2f", a / b }')"
