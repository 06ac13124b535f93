#!/usr/bin/env bash
# Installs what is needed, builds PelRin twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs="$(nproc)"

for preset in default asan; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  echo "== tests: $preset"
  ctest --preset "$preset" -j"$jobs"
done
