#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them on their seed corpora:
#
#   scripts/fuzz.sh [TARGET] [SECONDS]
#
# TARGET is one target's name (rc, resources, ... as fuzz/NAME_fuzz.cpp) or
# "all" (the default); SECONDS the time each target runs (default 20).
# Targets run side by side, as many at a time as there are cores (or as
# PCV_FUZZ_JOBS says).  Any
# finding (a crash, a sanitizer report, a leak, an input slower than 30 s or
# one that takes more than 2 GB) fails the run; its input is kept in
# build-fuzz/findings/TARGET/ and its log in build-fuzz/logs/TARGET.log.
# New inputs a run finds stay in build-fuzz/work/TARGET/corpus, never in the
# seed corpus fuzz/corpus/TARGET (copy a finding's minimal input there, with
# a unit test, once it is mended).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
want=${1:-all}
seconds=${2:-20}
build="$top/build-fuzz"

names=()
for f in "$top"/fuzz/*_fuzz.cpp; do
  n=$(basename "$f" _fuzz.cpp)
  [[ "$want" == all || "$want" == "$n" ]] && names+=("$n")
done
if ((${#names[@]} == 0)); then
  echo "fuzz.sh: no target named $want" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DPCV_SANITIZE=ON -DPCV_FUZZ=ON -DPCV_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${names[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target: its scratch corpus first (where libFuzzer adds what it finds),
# the seeds second.  PCs of a target make their folders in a TMPDIR of its
# own, in memory where it can (a PC's files are rewritten at every input).
scratch=/dev/shm
[[ -d $scratch && -w $scratch ]] || scratch="$build/work"
run_one() {
  local n=$1 work="$build/work/$1" tmp
  rm -rf "$build/findings/$n"
  mkdir -p "$work/corpus" "$build/findings/$n" "$build/logs"
  tmp=$(mktemp -d "$scratch/pcvfuzz-$n-XXXXXX")
  if TMPDIR="$tmp" "$build/fuzz/fuzz_$n" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$n/" \
      "$work/corpus" "$top/fuzz/corpus/$n" >"$build/logs/$n.log" 2>&1; then
    echo "fuzz $n: ok, $(grep -o 'number_of_executed_units: *[0-9]*' "$build/logs/$n.log" | grep -o '[0-9]*$') runs"
    echo ok >"$work/result"
  else
    echo "fuzz $n: FINDING (input in build-fuzz/findings/$n/, log in build-fuzz/logs/$n.log)"
    grep -m1 -A30 -E '^==[0-9]+==ERROR|runtime error|FINDING|ALARM|out-of-memory|deadly signal' "$build/logs/$n.log" | head -40
    echo failed >"$work/result"
  fi
  rm -rf "$tmp"
}
export -f run_one
export build top seconds scratch

for n in "${names[@]}"; do rm -f "$build/work/$n/result"; done
printf '%s\n' "${names[@]}" | xargs -P "${PCV_FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'run_one {}'
passed=0 failed=0
for n in "${names[@]}"; do
  if [[ $(cat "$build/work/$n/result" 2>/dev/null) == ok ]]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
