#!/usr/bin/env bash
# The profile under damage: each file the client keeps (call history, speed
# dial, most used, chat history, settings database, password key) is cut
# short, has bits flipped, is replaced by a folder, made read-only or made a
# symbolic link to another file, and the client runs over it as a person
# uses it, on a display and loopback service of its own: it starts, logs on
# (where the damage leaves it an account), gets a chat line from bob, calls
# bob from a handed-over number and ends on SIGTERM. Each case passes when
# nothing stored is lost (the damaged file is still there or kept beside it
# byte for byte, a folder with what it held), nothing was written through a
# link (its target is unchanged and the link is kept), the client's log has
# exactly one line naming the file, and at most one message box showed.
# The files that need a log-on are damaged together in one run per damage.
#   testing/profile/damaged-profile.sh [--help] BIN-FOLDER
# BIN-FOLDER holds zeridarevo, fake_service, zd_peer, zd_store_account,
# regtool and the demo's sound devices (libasound_module_pcm_zddemo.so)
# (CTest passes the test build's). Writes
# "case FILE DAMAGE: PASS|FAIL (why)" per case and a last line counting them;
# ZD_PROFILE_OUT keeps the run's logs there.
set -uo pipefail
cd "$(dirname "$0")/../.."

if [ "${ZD_PROFILE_INSIDE:-}" != 1 ]; then
  case "${1:-}" in
    --help | -h) sed -n '2,20s/^# \{0,1\}//p' "$0"; exit 0 ;;
  esac
  if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "damaged-profile.sh: one folder of programs, not: $*" >&2
    exit 2
  fi
  for program in zeridarevo fake_service zd_peer zd_store_account regtool libasound_module_pcm_zddemo.so; do
    [ -x "$1/$program" ] || { echo "damaged-profile.sh: $1 has no $program" >&2; exit 2; }
  done
  for tool in xvfb-run openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "damaged-profile.sh: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
  done
  ZD_PROFILE_INSIDE=1 ZD_BIN=$(cd "$1" && pwd) exec xvfb-run -a -s "-screen 0 1024x768x24" "$0"
fi

bin=$ZD_BIN
regtool=$bin/regtool
work=$(mktemp -d /tmp/zeridarevo-profile.XXXXXX)
passed=0
failed=0

within() { # SECONDS COMMAND...: until it succeeds, at most that long
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
line_of() { grep -m1 "^$2" "$1" | cut -d' ' -f2; }

openbox >"$work/openbox.log" 2>&1 &
openbox_pid=$!
block=127.$((77 + $$ % 100)).$(($$ / 100 % 250))
mkfifo -m 0600 "$work/service.in" "$work/bob.in"
exec {service_input}<>"$work/service.in" {bob_input}<>"$work/bob.in"
service_pid=
bob_pid=
client_pid=
finish() {
  [ -n "$client_pid" ] && kill -KILL "$client_pid" 2>/dev/null
  [ -n "$bob_pid" ] && { echo quit >&"$bob_input"; wait "$bob_pid"; }
  [ -n "$service_pid" ] && { echo quit >&"$service_input"; wait "$service_pid"; }
  kill "$openbox_pid" 2>/dev/null
  if [ -n "${ZD_PROFILE_OUT:-}" ]; then
    rm -rf "$ZD_PROFILE_OUT"
    mkdir -p "$ZD_PROFILE_OUT"
    cp -r "$work"/*.log "$work/runs" "$ZD_PROFILE_OUT/" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT

"$bin/fake_service" --folder "$work/service" --connection "$block.10" --vstun "$block.11" --relay "$block.12" \
  --web "$block.13:8080" --dns "$block.14:5353" --proxy "$block.2:8443" \
  --account alice:demo-alice:Alice:bob --account bob:demo-bob:Bob:alice \
  --number 3120000002=bob --number 3120000001=alice <"$work/service.in" >"$work/service.log" 2>&1 &
service_pid=$!
if ! within 30 grep -q '^ready' "$work/service.log"; then
  echo "the loopback service did not start"
  exit 1
fi
options=("-server:$(line_of "$work/service.log" 'connection ' | cut -d: -f1)" "-port:11113" "-web:$block.13:8080"
  "-dns:$block.14:5353" "-proxy:$(line_of "$work/service.log" 'proxy ')" "-ca:$(line_of "$work/service.log" 'ca ')")
"$bin/zd_peer" -user:bob -password:demo-bob -bind:"$block.22" -data:"$work/bob" "${options[@]}" -udp \
  <"$work/bob.in" >"$work/bob.log" 2>&1 &
bob_pid=$!
within 30 grep -q '^ready' "$work/bob.log"
printf 'answer auto\nchat auto\nlogon\n' >&"$bob_input"
# The client's sound devices are the demo's, as on a machine without a sound card.
export ALSA_CONFIG_PATH
ALSA_CONFIG_PATH=$(scripts/demo-sound.sh "$bin" "$work" "$PWD/testing/speech/speech-8k.wav" "$work/heard.wav")

# A profile of its own: HOME and the XDG folders under FOLDER.
use_profile() { # FOLDER
  export HOME=$1 XDG_CONFIG_HOME=$1/config XDG_DATA_HOME=$1/data XDG_STATE_HOME=$1/state \
    XDG_CACHE_HOME=$1/cache XDG_RUNTIME_DIR=$1/runtime
  mkdir -p -m 0700 "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
}
app_key='HKCU\SOFTWARE\ZeriDarevo\ZeriDarevo'
# The older form of the speed dial, which the log-on moves into the file: so
# every log-on writes that file.
old_speed_dial() { "$regtool" add "$app_key\\SpeedDial" /v SpeedDial07 /t REG_SZ /d 'carol;0' /f >/dev/null; }
state_log() { echo "$XDG_STATE_HOME/ZeriDarevo/ZeriDarevo.log"; }
logged_on() { grep -q 'Connection: LOGGING_ON -> LOGGED_ON' "$(state_log)" 2>/dev/null; }

# Message boxes ("ZeriDarevo") are counted and closed; the question of a
# handed-over number ("Call") is answered Yes. (xdotool matches names
# without regard to case: the names are compared here.)
boxes=0
seen=" "
answer() { # WINDOW KEY
  xdotool windowactivate --sync "$1" >/dev/null 2>&1
  xdotool key --window "$1" "$2" 2>/dev/null
}
pump() {
  local window name
  for window in $(xdotool search --all --onlyvisible --pid "$client_pid" --name '^(ZeriDarevo|Call)$' 2>/dev/null); do
    name=$(xdotool getwindowname "$window" 2>/dev/null)
    if [ "$name" = Call ]; then
      answer "$window" alt+y
    elif [ "$name" = ZeriDarevo ]; then
      if [[ $seen != *" $window "* ]]; then
        seen+="$window "
        boxes=$((boxes + 1))
      fi
      answer "$window" Escape
    fi
  done
  return 1
}
pumping() { # SECONDS COMMAND...: as within, answering boxes meanwhile
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 5))); do
    pump
    "$@" && return 0
    sleep 0.2
  done
  return 1
}
start_client() {
  boxes=0
  seen=" "
  "$bin/zeridarevo" -bind:"$block.20" "${options[@]}" >>"$work/client.log" 2>&1 &
  client_pid=$!
}
end_client() {
  pump
  kill -TERM "$client_pid" 2>/dev/null
  for _ in $(seq 150); do
    kill -0 "$client_pid" 2>/dev/null || break
    pump
    sleep 0.2
  done
  kill -KILL "$client_pid" 2>/dev/null
  wait "$client_pid" 2>/dev/null
  client_pid=
}
# What a person does with the window: logged on, a chat line from bob, a
# call to bob from a handed-over number, connected; then the end of the
# session. With "start" only the start: until logged on or the main window
# shows (a damaged settings file or key leaves no account to log on with).
bob_mark=0
window_up() { # logged on, or a box, the log-on or the first-run pages show
  local window
  logged_on && return 0
  for window in $(xdotool search --all --onlyvisible --pid "$client_pid" --name '^(ZeriDarevo|Getting started)' 2>/dev/null); do
    case $(xdotool getwindowname "$window" 2>/dev/null) in
      ZeriDarevo | "ZeriDarevo - "* | "Getting started"*) return 0 ;;
    esac
  done
  return 1
}
started() { window_up || grep -qF "$1" "$(state_log)" 2>/dev/null; }
use_client() { # use | start FILE: "start" waits until a window shows or the log names FILE
  start_client
  if [ "$1" = start ]; then
    pumping 10 started "$2"
    echo "  started at $SECONDS s" >>"$work/runs.log"
    pumping 2 false
  elif pumping 30 logged_on; then
    echo "  logged on at $SECONDS s" >>"$work/runs.log"
    bob_mark=$(wc -l <"$work/bob.log")
    echo "chat alice hello alice" >&"$bob_input"
    pumping 2 false
    timeout 30 "$bin/zeridarevo" --url callto:3120000002 >>"$work/client.log" 2>&1
    pumping 15 sh -c "tail -n +$((bob_mark + 1)) '$work/bob.log' | grep -q '^codec '"
    echo "  call at $SECONDS s" >>"$work/runs.log"
  fi
  end_client
  echo "  ended at $SECONDS s" >>"$work/runs.log"
  # Bob is free again for the next run's call.
  if [ "$1" = use ] && tail -n +$((bob_mark + 1)) "$work/bob.log" | grep -q '^codec '; then
    within 10 sh -c "tail -n +$((bob_mark + 1)) '$work/bob.log' | grep -q '^call .* ended '" || echo hangup >&"$bob_input"
  fi
}

# The first profile: an account remembered, the chat history kept, a chat,
# a call and a speed-dial number, so that every file holds something.
seed=$work/seed
use_profile "$seed/home"
printf 'demo-alice\n' | "$bin/zd_store_account" -user:alice
"$regtool" add "$app_key\\Privacy" /v KeepChatHistory /t REG_DWORD /d 1 /f >/dev/null
old_speed_dial
use_client use
data=ZeriDarevo
declare -A files=(
  [history]=data/$data/History_alice.dat
  [speeddial]=data/$data/SpeedDial_alice.dat
  [mostused]=data/$data/alice/MostUsedContacts.dat
  [chathistory]=data/$data/alice/ChatHistory_bob.xml
  [settings]=config/$data/registry.db
  [key]=config/$data/account.key
)
for name in "${!files[@]}"; do
  if [ ! -s "$seed/home/${files[$name]}" ]; then
    echo "the first run left no ${files[$name]}"
    ls -lR "$seed/home/data" "$seed/home/config" 2>&1 | head -40
    tail -20 "$(state_log)"
    exit 1
  fi
done

# Damages FILE in the profile under HOME-FOLDER as DAMAGE; what must be
# found afterwards goes into EVIDENCE-FOLDER.
damage() { # HOME-FOLDER NAME DAMAGE EVIDENCE-FOLDER
  local path=$1/${files[$2]} evidence=$4 size offset
  mkdir -p "$evidence"
  case $3 in
    truncated)
      size=$(stat -c %s "$path")
      truncate -s $((size / 2)) "$path"
      ;;
    flipped)
      # Bytes that carry the layout, so that the damage can be seen: a value
      # name the database's index holds (the row no longer matches it), the
      # key's first byte, the chat history's closing tag, a text file's
      # first '='. (A flipped letter inside a text value reads as another
      # letter: no store can tell.)
      case $2 in
        settings) offset=$(grep -obUa 'autologon' "$path" | tail -1 | cut -d: -f1) ;;
        key) offset=0 ;;
        chathistory) offset=$(($(grep -obUa '</Log>' "$path" | tail -1 | cut -d: -f1) + 2)) ;;
        *) offset=$(grep -obUa '=' "$path" | head -1 | cut -d: -f1) ;;
      esac
      # Eight bits in eight bytes of the database, one bit elsewhere.
      local count=1 at byte
      [ "$2" = settings ] && count=8
      for ((at = offset; at < offset + count; at++)); do
        byte=$(od -An -tu1 -j "$at" -N1 "$path" | tr -d ' ')
        printf "\\x$(printf %02x $((byte ^ 0x40)))" | dd of="$path" bs=1 seek="$at" conv=notrunc status=none
      done
      ;;
    folder)
      rm -f "$path"
      mkdir "$path"
      echo 'kept by the user' >"$path/note"
      ;;
    readonly)
      chmod 0400 "$path"
      ;;
    symlink)
      mkdir -p "$1/elsewhere"
      cp "$path" "$1/elsewhere/$2"
      rm -f "$path"
      ln -s "$1/elsewhere/$2" "$path"
      cp "$1/elsewhere/$2" "$evidence/target"
      ;;
  esac
  [ -f "$path" ] && [ ! -L "$path" ] && cp "$path" "$evidence/bytes"
}
# Whether what FILE held before the run is still there, at its place or
# kept beside it; prints why not.
kept() { # HOME-FOLDER NAME DAMAGE EVIDENCE-FOLDER
  local path=$1/${files[$2]} evidence=$4 candidate
  case $3 in
    truncated | flipped | readonly)
      if [ "$3" = readonly ] && { ! cmp -s "$path" "$evidence/bytes" || [ -w "$path" ] && [ "$(stat -c %a "$path")" != 400 ]; }; then
        echo "the read-only file was written"
        return 1
      fi
      for candidate in "$path" "$path".damaged* "$path".corrupt-*; do
        [ -f "$candidate" ] && [ ! -L "$candidate" ] && cmp -s "$candidate" "$evidence/bytes" && return 0
      done
      echo "the damaged content is nowhere"
      return 1
      ;;
    folder)
      for candidate in "$path" "$path".damaged* "$path".corrupt-*; do
        [ -d "$candidate" ] && [ -f "$candidate/note" ] && return 0
      done
      echo "the folder is gone"
      return 1
      ;;
    symlink)
      if ! cmp -s "$1/elsewhere/$2" "$evidence/target"; then
        echo "the link's target was written"
        return 1
      fi
      for candidate in "$path" "$path".damaged* "$path".corrupt-*; do
        [ -L "$candidate" ] && [ "$(readlink "$candidate")" = "$1/elsewhere/$2" ] && return 0
      done
      echo "the link is gone"
      return 1
      ;;
  esac
}
verdict() { # HOME-FOLDER NAME DAMAGE EVIDENCE-FOLDER
  local why lines expected=1
  why=$(kept "$@")
  # The key is only read: a read-only key file is nothing to tell.
  [ "$2 $3" = "key readonly" ] && expected=0
  lines=$(grep -cF "$(basename "${files[$2]}")" "$(state_log)" 2>/dev/null)
  [ "$lines" = "$expected" ] || why+="${why:+; }$lines log lines name it"
  [ "$boxes" -le 1 ] || why+="${why:+; }$boxes message boxes"
  if [ -z "$why" ]; then
    echo "case $2 $3: PASS ($lines log lines, $boxes message boxes)"
    passed=$((passed + 1))
  else
    echo "case $2 $3: FAIL ($why)"
    failed=$((failed + 1))
  fi
}

# The runs over the files of a logged-on client come first: after a client
# was ended in its first-run pages, the windows of the next ones were not
# always found here (the question of a handed-over number went unanswered).
mkdir -p "$work/runs"
for group in "history speeddial mostused chathistory" settings key; do
  for kind in truncated flipped folder readonly symlink; do
    run=$work/runs/$kind-${group%% *}
    mkdir -p "$run"
    cp -a "$seed/home" "$run/home"
    rm -f "$run/home/state/ZeriDarevo/ZeriDarevo.log"
    use_profile "$run/home"
    old_speed_dial
    for name in $group; do
      damage "$run/home" "$name" "$kind" "$run/evidence/$name"
    done
    echo "run $kind ${group%% *} at $SECONDS s" >>"$work/runs.log"
    if [ "$group" = settings ] || [ "$group" = key ]; then
      use_client start "$(basename "${files[$group]}")"
    else
      use_client use
    fi
    for name in $group; do
      verdict "$run/home" "$name" "$kind" "$run/evidence/$name"
    done
  done
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
