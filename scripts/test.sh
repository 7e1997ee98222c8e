#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them all; then runs every fuzz target
# of fuzz/ for a short time on its corpus (scripts/fuzz.sh), failing on any
# finding.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-debian.sh"
build="$top/build-test"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPCV_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=print_stacktrace=1
# The tests that run real X clients, tshark and daemons side by side are
# slow to answer on a loaded machine: a test that fails is run once more,
# and fails the run only if it fails again.
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 600 --repeat until-pass:2)
"$top/scripts/fuzz.sh" all 20
