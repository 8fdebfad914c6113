#!/usr/bin/env bash
# Builds the client and its crash reporter in Release and starts the client;
# arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZD_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "${ZD_JOBS:-$(nproc)}" --target zeridarevo zdcrashreporter
exec build/release/bin/zeridarevo "$@"
