#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; a name filters them (e.g. MemDbs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZD_BUILD_TESTS=OFF -DZD_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j "${ZD_JOBS:-$(nproc)}"
filter=${1:-}
for exe in $(find build/bench/bench -type f -executable -name '*_bench*' | sort); do
  [[ -z "$filter" || "$exe" == *"$filter"* ]] || continue
  echo "== $exe"
  "$exe" --benchmark_min_time=0.2
done
