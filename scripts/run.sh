#!/usr/bin/env bash
# Builds the client in Release and starts it; arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZD_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target zeridarevo
exec build/release/ui/app/zeridarevo "$@"
