#!/usr/bin/env bash
# Builds the test configuration (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test: each GoogleTest program once, whole and shuffled, and
# CTest for the tests that are scripts (acceptance, screenshots, fuzz replays).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=${ZD_JOBS:-$(nproc)}
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DZD_SANITIZE=ON -DZD_BUILD_TESTS=ON >/dev/null
cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
cd build/test

# Run whole, in a random order, a test program also shows a test that leans
# on what an earlier one left in the process. A failure prints its seed:
# rerun the program with --gtest_shuffle --gtest_random_seed=<seed> to see
# the same order, or one test alone with ctest -R <name>.
whole=whole-runs
rm -rf "$whole"
mkdir -p "$whole"
run_whole() {
  local program=$1 seed=$2 name
  name=$(basename "$program")
  local started=$SECONDS
  if (cd "$(dirname "$program")" && timeout 1800 "./$name" --gtest_shuffle --gtest_random_seed="$seed") \
    >"$whole/$name.log" 2>&1; then
    echo "passed in $((SECONDS - started))s, seed $seed" >"$whole/$name.result"
  else
    echo "FAILED, seed $seed" >"$whole/$name.result"
  fi
}
# Largest first: the big programs are the long ones, and starting them early
# keeps every core busy to the end.
mapfile -t programs < <(find . -path "./$whole" -prune -o -type f -name '*_tests' -perm -u+x -printf '%s %p\n' |
  sort -rn | cut -d' ' -f2)

# The scripted tests (one display at a time) and the loopback program, which
# spends minutes waiting on real-time calls, go beside the others.
ctest --output-on-failure -j 2 -LE '^(gtest|integration)$' "$@" >"$whole/ctest.log" 2>&1 &
ctest_pid=$!
for program in "${programs[@]}"; do
  while [ "$(jobs -rp | wc -l)" -gt "$jobs" ]; do
    wait -n || true
  done
  run_whole "$program" $((RANDOM % 99999 + 1)) &
done
ctest_status=0
wait "$ctest_pid" || ctest_status=$?
wait
failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  result=$(cat "$whole/$name.result" 2>/dev/null || echo "FAILED, no result")
  echo "whole run of $name: $result"
  if [[ $result == FAILED* ]]; then
    failed=1
    cat "$whole/$name.log"
  fi
done
tail -n 3 "$whole/ctest.log"
if [ "$ctest_status" != 0 ]; then
  cat "$whole/ctest.log"
  failed=1
fi
exit "$failed"
