#!/usr/bin/env bash
# Builds the client in Release and starts it.
#   scripts/run.sh [--service loopback|real] [CLIENT ARGUMENTS...]
# loopback (the default): the service's stand-ins (fake_service) on
# 127.0.0.x with a demo account and contacts, the demo contact bob (zd_peer,
# answers every call after it rang three seconds and speaks
# testing/speech/speech-8k.wav, takes every chat and sends each line back,
# takes the contacts sent to him (his log shows them);
# "echo 'call 3120000001' >DEMO/bob.in" has him call), and the
# client logged on as alice in a profile of its own under /tmp. Dave is an
# account that is no contact of alice's; "request dave alice TEXT" on the
# service's input has him ask her to add him. Alice has a
# credit of 2.40 EUR, under the web configuration's low-balance threshold of
# 5.00; the configuration offers the contacts imports (the Contacts menu's
# Skype and Outlook items, and after 10 s the question about the Outlook
# contacts). Tools > "Conduct a bandwidth test..." measures against the
# stand-ins' bandwidth-test and quality servers. "new-version on" on the
# service's input offers a live update (ZeriDarevoUpdate.bin, signed with
# the stand-ins' own key, which the client is given). Quitting the
# client (or Ctrl+C) stops the stand-ins; their output is kept in the
# profile's folder, which the script names. When no sound device opens
# (no sound card), the client gets the demo's own: its microphone speaks
# testing/speech/speech-8k.wav in every call, and what it plays goes to
# alice-heard.wav in that folder.
# real: the build's service, in the user's own profile.
set -euo pipefail
cd "$(dirname "$0")/.."

service=loopback
arguments=()
while [ $# -gt 0 ]; do
  case "$1" in
    --service) service="${2:-}"; shift 2 || shift ;;
    --service=*) service="${1#*=}"; shift ;;
    *) arguments+=("$1"); shift ;;
  esac
done
case "$service" in
  loopback) targets=(zeridarevo zdcrashreporter fake_service zd_peer zd_store_account voipapi-cli zd_sound_probe
    asound_module_pcm_zddemo) ;;
  real) targets=(zeridarevo zdcrashreporter voipapi-cli) ;;
  *) echo "run.sh: --service takes loopback or real" >&2; exit 2 ;;
esac

scripts/deps.sh
# A configured folder runs its configure step again by itself when a CMake
# file changes; here it runs only for a new folder or other options.
options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DZD_BUILD_TESTS=OFF)
if [ ! -f build/release/build.ninja ] || [ "$(cat build/release/run-options 2>/dev/null)" != "${options[*]}" ]; then
  echo "run.sh: configuring build/release"
  cmake -S . -B build/release "${options[@]}" >/dev/null
  echo "${options[*]}" >build/release/run-options
fi
jobs=${ZD_JOBS:-$(nproc)}
if [ ! -x build/release/bin/zeridarevo ]; then
  echo "run.sh: the first build takes about 250 steps, 20 to 30 minutes with 3 jobs; this one runs $jobs" \
    "(ZD_JOBS sets it). Later starts build only what changed."
fi
# Done and total steps, percent and seconds so far in front of each line.
NINJA_STATUS=${NINJA_STATUS:-"[%f/%t %p %es] "} cmake --build build/release -j "$jobs" --target "${targets[@]}"
bin="$PWD/build/release/bin"
if [ "$service" = real ]; then
  exec "$bin/zeridarevo" "${arguments[@]}"
fi

# The demo: every process on the loopback service, every file in one folder.
demo=$(mktemp -d /tmp/zeridarevo-demo.XXXXXX)
service_pid=
bob_pid=
# The stand-ins' commands; held open here so that they run until told to quit.
mkfifo -m 0600 "$demo/service.in" "$demo/bob.in"
exec {service_input}<>"$demo/service.in" {bob_input}<>"$demo/bob.in"
stop_stand_ins() {
  [ -n "$bob_pid" ] && { echo quit >&"$bob_input" 2>/dev/null || true; }
  [ -n "$bob_pid" ] && { wait "$bob_pid" 2>/dev/null || true; }
  [ -n "$service_pid" ] && { echo quit >&"$service_input" 2>/dev/null || true; }
  [ -n "$service_pid" ] && { wait "$service_pid" 2>/dev/null || true; }
  echo "run.sh: the demo's profile, logs and recordings are in $demo"
}
trap stop_stand_ins EXIT

# Waits until the file has a line starting with $2; prints that line.
wait_for_line() {
  local file=$1 prefix=$2 process=$3
  for _ in $(seq 300); do
    if line=$(grep -m1 "^$prefix" "$file" 2>/dev/null); then
      echo "$line"
      return 0
    fi
    kill -0 "$process" 2>/dev/null || break
    sleep 0.1
  done
  echo "run.sh: no \"$prefix\" from $file:" >&2
  tail -5 "$file" >&2
  return 1
}

web=127.0.0.13:8080
dns=127.0.0.14:5353
bandwidth=127.0.0.15:8888
quality=127.0.0.16:10080
"$bin/fake_service" --folder "$demo/service" --web "$web" --dns "$dns" --bandwidth "$bandwidth" --quality "$quality" \
  --account alice:demo-alice:Alice:bob,carol:4=Friends --account bob:demo-bob:Bob:alice \
  --account carol:demo-carol:Carol:alice --account dave:demo-dave:Dave --number 3120000002=bob --number 3120000001=alice \
  --mobile alice=+31612345678 --mobile bob=+31687654321 --mobile carol=+31698765432 \
  --balance alice=-240000:EUR \
  --verified-number alice --config-line GEOACCESSNUMBER=528,+31201234567 \
  --config-line LOWBALANCEMESSAGECENTS=500 --config-line SKYPEIMPORTMODEV2=1 \
  --config-line OUTLOOKIMPORTMODEV2=2 --config-line OUTLOOKIMPORTTIMEOUT=10 \
  <"$demo/service.in" >"$demo/service.log" 2>&1 &
service_pid=$!
wait_for_line "$demo/service.log" ready "$service_pid" >/dev/null
updatekey=$(wait_for_line "$demo/service.log" "updatekey " "$service_pid")
updatekey=${updatekey#updatekey }
ca=$(wait_for_line "$demo/service.log" "ca " "$service_pid")
ca=${ca#ca }
proxy=$(wait_for_line "$demo/service.log" "proxy " "$service_pid" | cut -d' ' -f2)
connection=$(wait_for_line "$demo/service.log" "connection " "$service_pid" | cut -d' ' -f2)
service_options=("-server:${connection%:*}" "-port:${connection##*:}" "-web:$web" "-dns:$dns" "-proxy:$proxy"
  "-ca:$ca" "-bandwidth:$bandwidth" "-qualityport:${quality##*:}" "-updatekey:$updatekey")
# The echo test (riva123 in the dial field) reaches the service's echo.
echo 'forward RIVA123 relay 3129999999' >&"$service_input"

"$bin/zd_peer" -user:bob -password:demo-bob -bind:127.0.0.22 -data:"$demo/bob" "${service_options[@]}" -udp \
  -in:testing/speech/speech-8k.wav -out:"$demo/bob-heard.wav" <"$demo/bob.in" >"$demo/bob.log" 2>&1 &
bob_pid=$!
wait_for_line "$demo/bob.log" ready "$bob_pid" >/dev/null
printf 'answer auto 3\nchat auto\ncontacts auto\nlogon\n' >&"$bob_input"
# Once logged on, bob shows a display picture of his own; alice's client
# fetches it from his.
(wait_for_line "$demo/bob.log" "kernel 2 " "$bob_pid" >/dev/null \
  && printf 'mypicture %s\n' "$PWD/testing/peer/bob-picture.png" >&"$bob_input") &

# The client's own profile, with alice's password remembered; the desktop's
# runtime folder (sound, the session bus, the running instance) stays.
export XDG_CONFIG_HOME="$demo/alice/config" XDG_DATA_HOME="$demo/alice/data" XDG_STATE_HOME="$demo/alice/state" \
  XDG_CACHE_HOME="$demo/alice/cache"
mkdir -p -m 0700 "$demo/alice" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
printf 'demo-alice\n' | "$bin/zd_store_account" -user:alice
# Started from another terminal, the programs would look for the client in
# the user's own folders; these launchers give them the demo's.
scripts/demo-launchers.sh "$demo" "$bin/zeridarevo" "${bin%/bin}/desktop/voipapi-cli"
echo "run.sh: logged on as alice; bob (3120000002) answers calls and chats; carol is offline"
echo "run.sh: to have bob call you: echo 'call 3120000001' >$demo/bob.in; riva123 is the echo test"
echo "run.sh: to give bob another display picture: echo 'mypicture /path/to/picture.png' >$demo/bob.in"
echo "run.sh: to have bob send you contacts (the received-contacts dialog): echo 'sendcontacts alice dave' >$demo/bob.in"
echo "run.sh: to have dave ask to become your contact (the approval dialog):" \
  "echo 'request dave alice Hello Alice' >$demo/service.in"
echo "run.sh: to be offered a new version (the balloon at the tray icon a minute after the start):" \
  "echo 'new-version on' >$demo/service.in"
echo "run.sh: to live-update: after 'new-version on', the tool button beside the options button (or" \
  "Help > Check for Update...), then Update Now; it installs ZeriDarevoUpdate.bin beside the program"
echo "run.sh: a callto: link opened while the client runs (asked with its charge before it is dialled):" \
  "$demo/zeridarevo --url callto://+31201234567"
echo "run.sh: another program calling bob (first asked whether to allow it, then the call is asked):" \
  "$demo/voipapi-cli CALL 3120000002"
# Without a sound card the client's calls would fail at once.
if ! missing=$("$bin/zd_sound_probe"); then
  export ALSA_CONFIG_PATH
  ALSA_CONFIG_PATH=$(scripts/demo-sound.sh "$bin" "$demo" "$PWD/testing/speech/speech-8k.wav" "$demo/alice-heard.wav")
  echo "run.sh: no sound device opens (${missing//$'\n'/; }): the client's microphone speaks" \
    "testing/speech/speech-8k.wav, its sound goes to $demo/alice-heard.wav"
fi
# The demo's update file from an earlier run would make the client up to date.
rm -f "$bin/ZeriDarevoUpdate.bin" "$bin/ZeriDarevoUpdate.bin.new" "$bin/ZeriDarevoUpdate.bin.old"
status=0
"$bin/zeridarevo" -bind:127.0.0.20 "${service_options[@]}" "${arguments[@]}" || status=$?
# After a live update (or Restart) the client runs again as a new process
# that names the old one with -pid: the stand-ins stay until it ends.
while restarted=$(pgrep -n -f "^$bin/zeridarevo .*-pid:"); do
  echo "run.sh: the client restarted (process $restarted)"
  while kill -0 "$restarted" 2>/dev/null; do sleep 1; done
  status=0
done
exit "$status"
