#!/usr/bin/env bash
# Installs what is needed, builds PelRin twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds through CTest, then builds the
# engine's thread tests (folder workers, undo workers, results file, journal writer) with
# ThreadSanitizer and runs them. Between the plain
# build and its tests it checks the Debian package end to end, packed from that same build (lintian,
# apt-get install on a clean Debian 12, start under Xvfb), which needs root and is skipped with a
# message otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The tsan test preset sets TSAN_OPTIONS itself.
jobs="$(nproc)"

# The plain build serves both the package check and the first test run, so the program is built
# twice in all (plain and sanitized), not three times.
echo "== build: default"
cmake --preset default >/dev/null
cmake --build --preset default -j"$jobs"

echo "== package check"
PELRIN_DEB_BUILD_DIR=build PELRIN_DEB_REUSE_BUILD=1 scripts/test-deb.sh

echo "== tests: default"
ctest --preset default -j"$jobs"

echo "== build: asan"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
echo "== tests: asan"
ctest --preset asan -j"$jobs"

echo "== build: tsan (the engine's thread tests)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$jobs"
echo "== tests: tsan"
ctest --preset tsan -j"$jobs"
