#!/usr/bin/env bash
# Builds the test configuration (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test through CTest, then every test program once more whole
# and shuffled.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=${ZD_JOBS:-$(nproc)}
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DZD_SANITIZE=ON -DZD_BUILD_TESTS=ON >/dev/null
cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
cd build/test

# CTest runs each test in a process of its own. Run whole, in a random order,
# a test program also shows a test that leans on what an earlier one left in
# the process. A failure prints its seed: rerun the program with
# --gtest_shuffle --gtest_random_seed=<seed> to see the same order.
whole=whole-runs
rm -rf "$whole"
mkdir -p "$whole"
run_whole() {
  local program=$1 seed=$2 name
  name=$(basename "$program")
  local started=$SECONDS
  if (cd "$(dirname "$program")" && timeout 900 "./$name" --gtest_shuffle --gtest_random_seed="$seed") \
    >"$whole/$name.log" 2>&1; then
    echo "passed in $((SECONDS - started))s, seed $seed" >"$whole/$name.result"
  else
    echo "FAILED, seed $seed" >"$whole/$name.result"
  fi
}
mapfile -t programs < <(find . -path "./$whole" -prune -o -type f -name '*_tests' -perm -u+x -print | sort)

# The loopback program spends minutes waiting on real-time calls and little
# processor: its whole run goes beside CTest instead of after it.
loopback=./testing/integration/zd_testing_integration_tests
loopback_pid=
if [ -x "$loopback" ]; then
  run_whole "$loopback" $((RANDOM % 99999 + 1)) &
  loopback_pid=$!
fi
ctest_status=0
ctest --output-on-failure -j "$jobs" "$@" || ctest_status=$?
if [ "$ctest_status" != 0 ]; then
  kill_tree() {
    local child
    for child in $(pgrep -P "$1"); do kill_tree "$child"; done
    kill "$1" 2>/dev/null
  }
  [ -n "$loopback_pid" ] && kill_tree "$loopback_pid"
  exit "$ctest_status"
fi

for program in "${programs[@]}"; do
  [ "$program" = "$loopback" ] && continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_whole "$program" $((RANDOM % 99999 + 1)) &
done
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
exit "$failed"
