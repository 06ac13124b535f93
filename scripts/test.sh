#!/usr/bin/env bash
# Installs what is needed, builds PelRin twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds through CTest. Before that it checks
# the Debian package end to end (build, apt-get install, start under Xvfb), which needs root and is
# skipped with a message otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs="$(nproc)"

echo "== package check"
scripts/test-deb.sh

for preset in default asan; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  echo "== tests: $preset"
  ctest --preset "$preset" -j"$jobs"
done
