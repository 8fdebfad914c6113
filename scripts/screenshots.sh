#!/usr/bin/env bash
# Runs scenes of ui_demo under Xvfb and writes build/screenshots/<scene>.png
# for a person to open. Usage: scripts/screenshots.sh [--build DIR] [SCENE...]
# (default: the test build and every scene ui_demo lists). Fails when a scene
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/test
if [[ ${1:-} == --build ]]; then
  build=$2
  shift 2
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
