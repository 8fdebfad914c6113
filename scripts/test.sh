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
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
# The loopback program spends most of its time waiting on calls in real time:
# it is built first and runs while the rest builds.
realtime=./testing/integration/zd_testing_integration_tests
cmake --build build/test -j "$jobs" --target "$(basename "$realtime")"
cd build/test

# Run whole, in a random order, a test program also shows a test that leans
# on what an earlier one left in the process. A failure prints its seed:
# rerun the program with --gtest_shuffle --gtest_random_seed=<seed> to see
# the same order, or one test alone with ctest -R <name>.
whole=whole-runs
rm -rf "$whole"
mkdir -p "$whole"
# run_whole <program> <seed> [<shard>]: a shard is the program's share of its
# tests (GoogleTest's sharding), run the same way.
run_whole() {
  local program=$1 seed=$2 shard=${3:-} name label
  name=$(basename "$program")
  label=$name
  local shard_env=()
  if [ -n "$shard" ]; then
    label=$name.shard$shard
    shard_env=(GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$shard")
  fi
  local started=$SECONDS
  if (cd "$(dirname "$program")" &&
    env "${shard_env[@]}" timeout 1800 "./$name" --gtest_shuffle --gtest_random_seed="$seed") \
    >"$whole/$label.log" 2>&1; then
    echo "passed in $((SECONDS - started))s, seed $seed" >"$whole/$label.result"
  else
    echo "FAILED, seed $seed" >"$whole/$label.result"
  fi
}
# It runs in shards side by side (each shard a process with a loopback block
# of its own). Everything else builds and runs at a lower priority, so that
# the calls keep their pace on a machine of few cores.
shards=${ZD_LOOPBACK_SHARDS:-3}
labels=()
for ((shard = 0; shard < shards; shard++)); do
  run_whole "$realtime" $((RANDOM % 99999 + 1)) "$shard" &
  labels+=("$(basename "$realtime").shard$shard")
done
if ! nice -n 10 cmake --build . -j "$jobs"; then
  wait
  exit 1
fi

# Largest first: the big programs are the long ones, and starting them early
# keeps every core busy to the end.
mapfile -t programs < <(find . -path "./$whole" -prune -o -type f -name '*_tests' -perm -u+x -printf '%s %p\n' |
  sort -rn | cut -d' ' -f2)

# The scripted tests (one display at a time) go beside the programs.
nice -n 10 ctest --output-on-failure -j 2 -LE '^(gtest|integration|load)$' "$@" >"$whole/ctest.log" 2>&1 &
ctest_pid=$!
for program in "${programs[@]}"; do
  [ "$program" = "$realtime" ] && continue
  while [ "$(jobs -rp | wc -l)" -gt "$((jobs + shards))" ]; do
    wait -n || true
  done
  (renice -n 10 -p "$BASHPID" >/dev/null && run_whole "$program" $((RANDOM % 99999 + 1))) &
  labels+=("$(basename "$program")")
done
ctest_status=0
wait "$ctest_pid" || ctest_status=$?
wait
failed=0
for label in "${labels[@]}"; do
  result=$(cat "$whole/$label.result" 2>/dev/null || echo "FAILED, no result")
  echo "whole run of $label: $result"
  if [[ $result == FAILED* ]]; then
    failed=1
    cat "$whole/$label.log"
  fi
done
tail -n 3 "$whole/ctest.log"
if [ "$ctest_status" != 0 ]; then
  cat "$whole/ctest.log"
  failed=1
fi
exit "$failed"
