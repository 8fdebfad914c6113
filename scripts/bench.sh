#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them.
#   scripts/bench.sh [NAME-PART]
# NAME-PART picks the benchmark programs whose name holds it, in any case
# (e.g. ui_app or memdbs); only those are built. Without it every benchmark
# is built and run.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() {
  sed -n '2,6s/^# \{0,1\}//p' "$0"
}
case "${1:-}" in
  --help | -h) usage; exit 0 ;;
  -*) echo "bench.sh: unknown option $1 (--help lists the arguments)" >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then
  echo "bench.sh: one name part at most, not: $*" >&2
  exit 2
fi
filter=${1:-}
# The programs' names, from the benchmark folders' CMake files.
mapfile -t programs < <(grep -rhoE 'zd_benchmark\([A-Za-z0-9_]+' bench --include=CMakeLists.txt | cut -d'(' -f2 |
  sort -u | { grep -iF -- "$filter" || true; })
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench.sh: no benchmark program's name holds $filter" >&2
  exit 2
fi
scripts/deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZD_BUILD_TESTS=OFF -DZD_BUILD_BENCH=ON >/dev/null
# A benchmark whose peer library is missing is not defined: it is left out.
available=()
for program in "${programs[@]}"; do
  if ninja -C build/bench -t query "$program" >/dev/null 2>&1; then
    available+=("$program")
  else
    echo "bench.sh: $program is not built here (its peer library is missing)" >&2
  fi
done
[ ${#available[@]} -gt 0 ] || exit 1
cmake --build build/bench -j "${ZD_JOBS:-$(nproc)}" --target "${available[@]}"
for program in "${available[@]}"; do
  exe=$(find build/bench/bench -type f -executable -name "$program" | head -1)
  echo "== $exe"
  "$exe" --benchmark_min_time=0.2
done
