#!/usr/bin/env bash
# Runs scenes of ui_demo under Xvfb and writes build/screenshots/<scene>.png
# for a person to open.
#   scripts/screenshots.sh [--help] [--build DIR] [SCENE...]
# DIR is a configured build folder [build/test, configured and built here
# as scripts/test.sh does when it is missing]; the scenes default to every
# scene ui_demo lists. Fails when a scene fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/test
while [[ $# -gt 0 && $1 == -* ]]; do
  case "$1" in
    --help | -h) sed -n '2,7s/^# \{0,1\}//p' "$0"; exit 0 ;;
    --build)
      [[ $# -ge 2 ]] || { echo "screenshots.sh: --build needs a folder" >&2; exit 2; }
      [[ -f $2/CMakeCache.txt ]] || { echo "screenshots.sh: --build $2: not a configured build folder" >&2; exit 2; }
      build=$2
      shift 2 ;;
    *) echo "screenshots.sh: unknown option $1 (--help lists the arguments)" >&2; exit 2 ;;
  esac
done
if [[ ! -f $build/CMakeCache.txt ]]; then
  scripts/deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DZD_SANITIZE=ON -DZD_BUILD_TESTS=ON >/dev/null
fi
demo=$build/bin/ui_demo
[[ -x $demo ]] || cmake --build "$build" -j "${ZD_JOBS:-$(nproc)}" --target ui_demo
out=build/screenshots
mkdir -p "$out"
scenes=("$@")
if [[ ${#scenes[@]} -eq 0 ]]; then
  mapfile -t scenes < <("$demo" --list)
fi
# Sanitizer builds: the X11 platform plugin's own libraries keep memory to the end.
export LSAN_OPTIONS="suppressions=$PWD/scripts/screenshots.lsan${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
failed=0
for scene in "${scenes[@]}"; do
  # The tray scenes need a notification area: trayer at the bottom right.
  if QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 xvfb-run -a -s "-screen 0 1280x800x24" \
    bash -c 'if [[ $2 == tray-balloon || $2 == app-tray-menu ]]; then trayer --edge bottom --align right --widthtype request \
      --height 24 & fi; exec "$1" --scene "$2" --out "$3"' _ "$demo" "$scene" "$out/$scene.png"; then
    echo "$out/$scene.png"
  else
    echo "scene $scene failed" >&2
    failed=1
  fi
done
exit "$failed"
