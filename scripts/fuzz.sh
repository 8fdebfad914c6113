#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs one: scripts/fuzz.sh <target> [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-}
seconds=${2:-60}
# The targets are known from the sources, before anything is installed or configured.
mapfile -t targets < <(grep -rhoP 'zd_fuzz_target\(\K[A-Za-z0-9_]+' fuzz --include=CMakeLists.txt | sort)
if [[ -z "$target" || " ${targets[*]} " != *" $target "* ]]; then
  [[ -z "$target" ]] || echo "no fuzz target $target" >&2
  echo "usage: scripts/fuzz.sh <target> [seconds]; the targets:" >&2
  printf '  %s\n' "${targets[@]}" >&2
  exit 2
fi
scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZD_BUILD_TESTS=OFF -DZD_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "${ZD_JOBS:-$(nproc)}" --target "$target"
exe=$(find build/fuzz/fuzz -type f -executable -name "$target" | head -n 1)
corpus=$(find fuzz -type d -path "*/corpus/$target" | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A sanitizer finding ends the run; libFuzzer keeps its input in build/fuzz/findings.
mkdir -p build/fuzz/findings
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$exe" -max_total_time="$seconds" -artifact_prefix=build/fuzz/findings/ "$work" ${corpus:+"$corpus"}
