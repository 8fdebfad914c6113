#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs one:
#   scripts/fuzz.sh <target> [seconds]
# or builds every target and runs each in turn, with a line of figures each
# (runs, runs per second, finding or not):
#   scripts/fuzz.sh all [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-}
seconds=${2:-60}
# The targets are known from the sources, before anything is installed or configured.
mapfile -t targets < <(grep -rhoP 'zd_fuzz_target\(\K[A-Za-z0-9_]+' fuzz --include=CMakeLists.txt | sort)
if [[ -z "$target" || ( "$target" != all && " ${targets[*]} " != *" $target "* ) ]]; then
  [[ -z "$target" ]] || echo "no fuzz target $target" >&2
  echo "usage: scripts/fuzz.sh <target>|all [seconds]; the targets:" >&2
  printf '  %s\n' "${targets[@]}" >&2
  exit 2
fi
scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZD_BUILD_TESTS=OFF -DZD_FUZZ=ON >/dev/null
run=("$target")
[[ "$target" != all ]] || run=("${targets[@]}")
# Every target builds, or the run stops here.
cmake --build build/fuzz -j "${ZD_JOBS:-$(nproc)}" --target "${run[@]}"
# A sanitizer finding ends the run; libFuzzer keeps its input in build/fuzz/findings.
mkdir -p build/fuzz/findings
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fuzz_one() {
  local name=$1 exe corpus
  exe=$(find build/fuzz/fuzz -type f -executable -name "$name" | head -n 1)
  corpus=$(find fuzz -type d -path "*/corpus/$name" | head -n 1)
  mkdir -p "$work/$name"
  # The window targets' folder names the font cache Qt keeps to the end of the process.
  local leaks=()
  [[ -n "$corpus" && -f "${corpus%/corpus/*}/fonts.lsan" ]] &&
    leaks=(env "LSAN_OPTIONS=suppressions=$PWD/${corpus%/corpus/*}/fonts.lsan")
  "${leaks[@]}" "$exe" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build/fuzz/findings/$name-" \
    "$work/$name" ${corpus:+"$corpus"}
}
if [[ "$target" != all ]]; then
  fuzz_one "$target"
  exit
fi
mkdir -p build/fuzz/logs
failed=0
for name in "${run[@]}"; do
  status=clean
  fuzz_one "$name" >"build/fuzz/logs/$name.log" 2>&1 || { status=FINDING; failed=1; }
  runs=$(grep -oP 'stat::number_of_executed_units: *\K[0-9]+' "build/fuzz/logs/$name.log" | tail -n 1)
  echo "$name: ${runs:-?} runs in ${seconds} s, $(( ${runs:-0} / seconds ))/s, $status"
done
exit "$failed"
