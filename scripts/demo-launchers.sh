#!/usr/bin/env bash
# Writes FOLDER/<name> for each PROGRAM: a launcher that runs the program
# with this environment's XDG folders (XDG_RUNTIME_DIR too, or none when it
# is not set), so that a start from another terminal finds the client that
# runs with them: its lock, its hand-over and its command service live there.
#   scripts/demo-launchers.sh FOLDER PROGRAM...
set -euo pipefail
case "${1:-}" in
  --help | -h) sed -n '2,6s/^# \{0,1\}//p' "$0"; exit 0 ;;
  -*) echo "demo-launchers.sh: unknown option $1 (--help lists the arguments)" >&2; exit 2 ;;
esac
if [ $# -lt 2 ]; then
  echo "demo-launchers.sh: a folder and at least one program are needed (--help lists the arguments)" >&2
  exit 2
fi
folder=$1
shift
[ -d "$folder" ] || { echo "demo-launchers.sh: $folder is not a folder" >&2; exit 2; }
for program in "$@"; do
  [ -x "$program" ] || { echo "demo-launchers.sh: $program is no program" >&2; exit 2; }
  launcher=$folder/$(basename "$program")
  {
    echo '#!/usr/bin/env bash'
    for variable in XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR; do
      if [ -n "${!variable:-}" ]; then
        printf 'export %s=%q\n' "$variable" "${!variable}"
      else
        printf 'unset %s\n' "$variable"
      fi
    done
    printf 'exec %q "$@"\n' "$program"
  } >"$launcher"
  chmod 0755 "$launcher"
done
