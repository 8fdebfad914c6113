#!/usr/bin/env bash
# Acceptance run of the client as a person uses it, on a display and service
# of its own: Xvfb with openbox, a temporary HOME and XDG folders, the
# loopback service (fake_service) on a loopback block of its own, the demo
# contact bob (zd_peer, answers every call, speaks testing/speech, sends every
# chat line back) and the
# client logged on as alice. Each step writes "step N NAME: PASS|FAIL" to the
# log and numbered screenshots beside it; the last line counts them.
#   scripts/acceptance.sh [--help] [BIN-FOLDER]
# BIN-FOLDER holds zeridarevo, fake_service, zd_peer, zd_store_account,
# regtool, the demo's sound devices (libasound_module_pcm_zddemo.so) and
# zd_wav_match
# (CTest passes the test build's); without it the Release build is made as
# scripts/run.sh makes it. The client has the demo's sound devices, as on a
# machine without a sound card. ZD_ACCEPTANCE_OUT sets the output folder
# [build/acceptance], ZD_ACCEPTANCE_SCREEN the screen's size [1280x800].
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${ZD_ACCEPTANCE_INSIDE:-}" != 1 ]; then
  case "${1:-}" in
    --help | -h) sed -n '2,15s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "acceptance.sh: unknown option $1 (--help lists the arguments)" >&2; exit 2 ;;
  esac
  if [ $# -gt 1 ]; then
    echo "acceptance.sh: one folder at most, not: $*" >&2
    exit 2
  fi
  if [ $# -eq 1 ]; then
    [ -d "$1" ] || { echo "acceptance.sh: $1 is not a folder" >&2; exit 2; }
    bin=$(cd "$1" && pwd)
    for program in zeridarevo fake_service zd_peer zd_store_account regtool; do
      [ -x "$bin/$program" ] || { echo "acceptance.sh: $1 has no $program" >&2; exit 2; }
    done
  else
    scripts/deps.sh
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZD_BUILD_TESTS=OFF >/dev/null
    cmake --build build/release -j "${ZD_JOBS:-$(nproc)}" \
      --target zeridarevo zdcrashreporter fake_service zd_peer zd_store_account regtool asound_module_pcm_zddemo \
      zd_wav_match \
      || exit 1
    bin=$root/build/release/bin
  fi
  for tool in xvfb-run openbox trayer xdotool xwininfo xmodmap import convert sox; do
    command -v "$tool" >/dev/null || { echo "acceptance.sh: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
  done
  out=${ZD_ACCEPTANCE_OUT:-$root/build/acceptance}
  rm -rf "$out"
  mkdir -p "$out"
  ZD_ACCEPTANCE_INSIDE=1 ZD_BIN=$bin ZD_OUT=$out exec xvfb-run -a -s "-screen 0 ${ZD_ACCEPTANCE_SCREEN:-1280x800}x24" "$0"
fi

bin=$ZD_BIN
out=$ZD_OUT
log=$out/acceptance.log
work=$(mktemp -d /tmp/zeridarevo-acceptance.XXXXXX)
passed=0
failed=0
shot=0

step() { # NUMBER NAME RESULT
  echo "step $1 $2: $3" | tee -a "$log"
  if [ "$3" = PASS ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
screenshot() { # NAME
  shot=$((shot + 1))
  last_shot=$(printf '%s/%02d-%s.png' "$out" "$shot" "$1")
  # One read of the root window. xwd rebuilds the picture window by window
  # when windows have colormaps of their own (as Qt's have), and shows a box
  # above another window of the client black although the screen has it.
  import -silent -window root "$last_shot" 2>/dev/null
}
# The first window xdotool search finds with these options, searched again
# for at most 10 s until there is one: a window that closes while the search
# walks the tree ends it with an X error and no answer.
window_of() { # OPTION... PATTERN
  local found
  for _ in $(seq 100); do
    found=$(xdotool search "$@" 2>/dev/null | head -1)
    [ -n "$found" ] && echo "$found" && return 0
    sleep 0.1
  done
  return 1
}
# The window's own area on the screen, whatever frame the window manager
# draws around it or not: X, Y of its top left corner, WIDTH, HEIGHT. (xdotool
# getwindowgeometry adds the window's place in its frame once more.) Pointer
# positions in a window go with xdotool mousemove --window, which needs none.
area_of() { # ID
  eval "$(xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/ { print "X=" $4 }
    /Absolute upper-left Y:/ { print "Y=" $4 } /^ *Width:/ { print "WIDTH=" $2 } /^ *Height:/ { print "HEIGHT=" $2 }')"
}
# Whether the window NAME (or of that id) shows mostly light pixels in the
# last screenshot.
drawn() { # NAME | --window ID
  local window
  if [ "$1" = --window ]; then window=$2; else window=$(window_of --name "$1"); fi
  [ -n "$window" ] || return 1
  area_of "$window"
  convert "$last_shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" -format '%[fx:mean]' info: 2>/dev/null \
    | awk '{ exit !($1 > 0.5) }'
}
# Until the command succeeds, at most $1 seconds.
within() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# The client's exit code once it ended, at most 30 s from now; 1 otherwise.
client_exit() {
  for _ in $(seq 300); do
    if ! kill -0 "$client_pid" 2>/dev/null; then
      wait "$client_pid"
      return
    fi
    sleep 0.1
  done
  return 1
}
line_of() { grep -m1 "^$2" "$1" | cut -d' ' -f2; }

# Everything of this run in its own folders and on its own addresses.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
  XDG_STATE_HOME=$work/home/state XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/home/runtime
mkdir -p -m 0700 "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
block=127.$((77 + $$ % 100)).$(($$ / 100 % 250))
openbox >"$work/openbox.log" 2>&1 &
openbox_pid=$!
# A notification area at the bottom right, as wide as its icons.
trayer --edge bottom --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
trayer_pid=$!

mkfifo -m 0600 "$work/service.in" "$work/bob.in"
exec {service_input}<>"$work/service.in" {bob_input}<>"$work/bob.in"
service_pid=
bob_pid=
client_pid=
finish() {
  [ -n "$client_pid" ] && kill -TERM "$client_pid" 2>/dev/null
  [ -n "$bob_pid" ] && { echo quit >&"$bob_input"; wait "$bob_pid"; }
  [ -n "$service_pid" ] && { echo quit >&"$service_input"; wait "$service_pid"; }
  kill "$openbox_pid" "$trayer_pid" 2>/dev/null
  cp "$work"/*.log "$out/" 2>/dev/null
  cp "$XDG_STATE_HOME/ZeriDarevo/ZeriDarevo.log" "$out/client-state.log" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

"$bin/fake_service" --folder "$work/service" --connection "$block.10" --vstun "$block.11" --relay "$block.12" \
  --web "$block.13:8080" --dns "$block.14:5353" --proxy "$block.2:8443" --bandwidth "$block.15:8888" \
  --quality "$block.16:10080" \
  --account alice:demo-alice:Alice:bob,carol:4=Friends --account bob:demo-bob:Bob:alice \
  --account carol:demo-carol:Carol:alice --number 3120000002=bob --number 3120000001=alice \
  <"$work/service.in" >"$work/service.log" 2>&1 &
service_pid=$!
# The client's first version check, a minute after its start, finds a newer
# version (step 8).
echo 'new-version on' >&"$service_input"
if ! within 30 grep -q '^ready' "$work/service.log"; then
  step 0 "loopback service" FAIL
  echo "0 passed, 1 failed" | tee -a "$log"
  exit 1
fi
options=("-server:$(line_of "$work/service.log" 'connection ' | cut -d: -f1)" "-port:11113" "-web:$block.13:8080"
  "-dns:$block.14:5353" "-proxy:$(line_of "$work/service.log" 'proxy ')" "-ca:$(line_of "$work/service.log" 'ca ')")

"$bin/zd_peer" -user:bob -password:demo-bob -bind:"$block.22" -data:"$work/bob" "${options[@]}" -udp \
  -in:"$root/testing/speech/speech-8k.wav" -out:"$work/bob-heard.wav" <"$work/bob.in" >"$work/bob.log" 2>&1 &
bob_pid=$!
within 30 grep -q '^ready' "$work/bob.log"
printf 'answer auto\nchat auto\nlogon\n' >&"$bob_input"

# The client's sound: its microphone speaks the speech backwards (two sides
# saying the same words at once sound to each echo canceller like an echo);
# what it plays goes to alice-heard.wav.
sox "$root/testing/speech/speech-8k.wav" "$work/alice-says.wav" reverse
export ALSA_CONFIG_PATH
ALSA_CONFIG_PATH=$("$root/scripts/demo-sound.sh" "$bin" "$work" "$work/alice-says.wav" "$work/alice-heard.wav")

# 1. Log-on: alice's remembered account logs on at start; the title names her.
# Her chat history is kept (Options, Privacy), for step 4b.
printf 'demo-alice\n' | "$bin/zd_store_account" -user:alice
"$bin/regtool" add 'HKCU\SOFTWARE\ZeriDarevo\ZeriDarevo\Privacy' /v KeepChatHistory /t REG_DWORD /d 1 /f >/dev/null
"$bin/zeridarevo" -bind:"$block.20" "${options[@]}" >"$work/client.log" 2>&1 &
client_pid=$!
if within 60 xdotool search --name '^ZeriDarevo - alice' >/dev/null 2>&1; then
  step 1 "log-on, title \"ZeriDarevo - alice\"" PASS
else
  step 1 "log-on, title \"ZeriDarevo - alice\"" FAIL
fi
sleep 1
screenshot logged-on

# 2. Presence: bob, alice's contact, sees her come online.
if within 30 grep -qE 'status alice [0-9]+ 3 ' "$work/bob.log"; then
  step 2 "presence: bob sees alice online" PASS
else
  step 2 "presence: bob sees alice online" FAIL
fi

# 3. A link start hands its number to the running client and ends at once.
started=$SECONDS
if timeout 30 "$bin/zeridarevo" --url callto:3120000002 >"$work/handover.log" 2>&1 \
  && kill -0 "$client_pid" 2>/dev/null; then
  step 3 "callto: link hands over and ends with 0 ($((SECONDS - started)) s)" PASS
else
  step 3 "callto: link hands over and ends with 0" FAIL
fi
# The running client asks before it dials a number from outside; No here.
if within 10 xdotool search --name '^Call$' >/dev/null 2>&1; then
  screenshot handed-over
  box=$(window_of --name '^Call$')
  xdotool windowactivate --sync "$box" 2>/dev/null
  xdotool key --window "$box" Escape
  if within 5 sh -c "! xdotool search --name '^Call\$' >/dev/null 2>&1"; then
    step 3b "the handed-over number waits for the user's Yes" PASS
  else
    step 3b "the handed-over number waits for the user's Yes" FAIL
  fi
else
  screenshot handed-over
  step 3b "the handed-over number waits for the user's Yes" FAIL
fi

# 4. Chat from the contacts pane, as a person starts one: the contacts tab,
# bob's row, the Chat button; a line typed into the chat window and sent with
# Return reaches bob, and his answer comes back into the window.
main=$(window_of --name '^ZeriDarevo - alice')
within 5 sh -c "xdotool windowactivate --sync $main 2>/dev/null; [ \"\$(xdotool getactivewindow)\" = $main ]"
# The built-in skin's places below the menu bar's 20 pixels; bob's row is
# the first under the group "Friends" and the search box.
xdotool mousemove --window "$main" 97 128 click 1
sleep 0.5
xdotool mousemove --window "$main" 120 213 click 1
sleep 0.3
screenshot contact-selected
xdotool mousemove --window "$main" 96 100 click 1
if within 10 xdotool search --name '^Chat - bob' >/dev/null 2>&1; then
  chat=$(window_of --name '^Chat - bob')
  within 10 grep -q '^WM_APP+7 4 ' "$work/bob.log"
  xdotool windowactivate --sync "$chat" 2>/dev/null
  sleep 0.5
  xdotool type --delay 20 'hello bob'
  xdotool key Return
fi
if within 10 grep -q ' message 310 text hello bob' "$work/bob.log" && ! grep -q '^chat not sent' "$work/bob.log"; then
  sleep 1
  screenshot chat
  step 4 "chat from the contacts pane: the line reaches bob and his answer comes back" PASS
else
  screenshot chat
  step 4 "chat from the contacts pane: the line reaches bob and his answer comes back" FAIL
fi

# 4b. A Cyrillic line typed into the same chat window reaches bob unchanged,
# and his answer comes back unchanged: alice's chat history holds both, her
# line and his (the window shows them, the screenshot).
cyrillic='Привет €'
if [ -n "${chat:-}" ]; then
  xdotool windowactivate --sync "$chat" 2>/dev/null
  sleep 0.3
  # The letters get keys of their own for the rest of the run: xdotool maps a
  # letter to a spare key only while it types it, and a client on a loaded
  # machine that reads the key after the mapping went sees no letter there.
  keysyms=(Cyrillic_PE Cyrillic_er Cyrillic_i Cyrillic_ve Cyrillic_ie Cyrillic_te EuroSign)
  mapfile -t spare < <(xmodmap -pke | awk 'NF <= 3 { print $2 }' | tail -n "${#keysyms[@]}")
  for i in "${!keysyms[@]}"; do
    xmodmap -e "keycode ${spare[$i]} = ${keysyms[$i]}"
  done
  xdotool key --delay 80 Cyrillic_PE Cyrillic_er Cyrillic_i Cyrillic_ve Cyrillic_ie Cyrillic_te space EuroSign Return
fi
# One line of the chat history from SENDER to RECEIVER with the text, the
# file's line ends taken out.
chat_kept() { # SENDER RECEIVER
  tr -d '\r\n' <"$XDG_DATA_HOME/ZeriDarevo/alice/ChatHistory_bob.xml" 2>/dev/null | grep -qF \
    "<From><User DisplayName=\"$1\"/></From><To><User DisplayName=\"$2\"/></To><Text Style=\"font-family:Microsoft Sans Serif; color:#000000;\">$cyrillic</Text>"
}
if within 10 grep -q " message 310 text $cyrillic\$" "$work/bob.log" && within 10 chat_kept Bob Alice \
  && chat_kept Alice Bob; then
  sleep 1
  screenshot chat-cyrillic
  step 4b "a Cyrillic chat line reaches bob unchanged and his answer comes back unchanged" PASS
else
  screenshot chat-cyrillic
  step 4b "a Cyrillic chat line reaches bob unchanged and his answer comes back unchanged" FAIL
fi

# 5. SMS from its pane, as a person writes one: the SMS tab, two recipients
# typed into "To:", a text into the text box, Send. The service gets one
# request per recipient and the window shows the call list.
within 5 sh -c "xdotool windowactivate --sync $main 2>/dev/null; [ \"\$(xdotool getactivewindow)\" = $main ]"
xdotool mousemove --window "$main" 277 128 click 1
sleep 0.5
xdotool mousemove --window "$main" 240 188 click 1
xdotool type --delay 20 'Ann <+31612345678>, 0687 654 321'
xdotool mousemove --window "$main" 270 240 click 1
xdotool type --delay 20 'See you at eight'
sleep 0.3
screenshot sms-written
xdotool mousemove --window "$main" 364 382 click 1
# alice's profile has no mobile number: the box that offers her user name as
# the sender takes OK. A loaded machine may open it late: wait for it, or
# the Return goes before it and the box blocks the steps after.
if within 10 xdotool search --onlyvisible --name '^ZeriDarevo$' >/dev/null 2>&1; then
  xdotool windowactivate --sync "$(window_of --onlyvisible --name '^ZeriDarevo$')" 2>/dev/null
fi
xdotool key Return
if within 10 grep -q ' sms alice to +31612345678 parts 1' "$work/service.log" \
  && within 10 grep -q ' sms alice to 0687654321 parts 1' "$work/service.log"; then
  sleep 0.5
  screenshot sms-sent
  step 5 "SMS from its pane: one request per recipient reaches the service" PASS
else
  screenshot sms-sent
  step 5 "SMS from its pane: one request per recipient reaches the service" FAIL
fi

# 6. The tray: the icon shows in the notification area; a right click on it
# opens the tray menu, whose "Change Status", "Away" sets the status the
# service gets. Closing the window hides it; "Show" of the menu brings it
# back.
# A menu is one more visible window of the client's. Keys go out only once
# it shows: before, they would reach the window below it (a Return in the
# dial field places a call).
client_windows() { xdotool search --onlyvisible --pid "$client_pid" 2>/dev/null | wc -l; }
menu_shown() { [ "$(client_windows)" -gt "$windows_before" ]; }
tray=$(xdotool search --onlyvisible --class trayer 2>/dev/null | tail -1)
tray_click() { # BUTTON
  area_of "$tray"
  windows_before=$(client_windows)
  xdotool mousemove --window "$tray" $((WIDTH / 2)) $((HEIGHT / 2)) click "$1"
}
echo "tray window $tray: $(xdotool getwindowgeometry "$tray" 2>&1 | tr '\n' ' ')" >>"$work/trayer.log"
if [ -n "$tray" ]; then
  tray_click 3
  if within 10 menu_shown; then
    sleep 0.3
    screenshot tray-menu
    # The first item, "Go to My accountpage", then "Change Status", its
    # first item "Online", then "Away".
    xdotool key Down Down Right
    sleep 0.3
    xdotool key Down Return
  fi
fi
if within 10 grep -qE ' type 16 .*status[^ ]* 4\b' "$work/service.log"; then
  step 6 "tray: the icon's menu sets Away at the service" PASS
else
  step 6 "tray: the icon's menu sets Away at the service" FAIL
fi
main=$(window_of --name '^ZeriDarevo - alice')
xdotool windowactivate --sync "$main" 2>/dev/null
xdotool key alt+F4
if [ -n "$tray" ] && within 5 sh -c "! xdotool search --onlyvisible --name '^ZeriDarevo - alice' >/dev/null 2>&1"; then
  tray_click 3
  # "Show ZeriDarevo" is the default item: the last but one.
  within 10 menu_shown && sleep 0.3 && xdotool key Up Up Return
fi
if within 10 xdotool search --onlyvisible --name '^ZeriDarevo - alice' >/dev/null 2>&1; then
  step 7 "tray: a closed window comes back with \"Show\"" PASS
else
  step 7 "tray: a closed window comes back with \"Show\"" FAIL
fi
screenshot shown-from-tray

# 8. The new version: the balloon points at the tray icon; a left click on it
# closes it, raises the window and starts the live update. The service signs
# its list with a key this client does not trust (no -updatekey): the update
# is refused, nothing is installed, and "Close" ends the dialog.
live_update_refused() {
  grep -q "the update is refused: the signature does not verify" "$XDG_STATE_HOME/ZeriDarevo/ZeriDarevo.log" 2>/dev/null
}
if within 90 xdotool search --onlyvisible --name '^New version available' >/dev/null 2>&1; then
  sleep 0.5
  screenshot new-version
  balloon=$(window_of --onlyvisible --name '^New version available')
  xdotool mousemove --window "$balloon" 20 36 click 1
  if within 10 sh -c "! xdotool search --onlyvisible --name '^New version available' >/dev/null 2>&1" \
    && xdotool search --name '^ZeriDarevo - alice' >/dev/null 2>&1 \
    && within 20 xdotool search --onlyvisible --name '^Live Update$' >/dev/null 2>&1 && within 20 live_update_refused; then
    sleep 0.5
    screenshot live-update-refused
    dialog=$(window_of --onlyvisible --name '^Live Update$')
    # "Close": 259,145 dialog units, 50 x 14, is 388,235 pixels, 75 x 22.
    xdotool mousemove --window "$dialog" 425 246 click 1
    if within 10 sh -c "! xdotool search --onlyvisible --name '^Live Update$' >/dev/null 2>&1" \
      && [ ! -e "$bin/ZeriDarevoUpdate.bin" ] && [ ! -e "$bin/ZeriDarevoUpdate.bin.new" ]; then
      step 8 "new version: the balloon's click starts the live update, which refuses a list of another key" PASS
    else
      step 8 "new version: the live update's dialog closed and nothing installed" FAIL
    fi
  else
    screenshot live-update
    step 8 "new version: the balloon at the tray icon, its click opens the refusing live update" FAIL
  fi
else
  screenshot new-version
  step 8 "new version: the balloon at the tray icon" FAIL
fi

# 9. Exit from the menu: Account, Exit, OK in the question, which shows
# drawn (the dialog's light face, not black). The client logs off with its
# reason and ends with code 0 within 30 s; its window and its instance lock
# are gone.
xdotool windowactivate --sync "$(window_of --name '^ZeriDarevo - alice')" 2>/dev/null
# Alt alone enters the menu bar, Return opens "Account", Up picks its last
# item, "Exit". Up and Return wait for the menu: before it shows they would
# reach the window below it.
windows_before=$(client_windows)
xdotool key alt
sleep 0.3
xdotool key Return
within 10 menu_shown
xdotool key Up Return
question_drawn=0
if within 10 xdotool search --name '^Exit application' >/dev/null 2>&1; then
  sleep 0.5
  screenshot exit-question
  drawn '^Exit application' && question_drawn=1
  xdotool key Return
fi
client_exit
status=$?
[ "$status" = 1 ] && kill -0 "$client_pid" 2>/dev/null && kill -TERM "$client_pid"
client_pid=
if [ "$status" = 0 ] && [ "$question_drawn" = 1 ] \
  && grep -q ' type 4 .*reason 8 The user exited the client' "$work/service.log" \
  && ! xdotool search --name '^ZeriDarevo' >/dev/null 2>&1 \
  && flock -n "$XDG_RUNTIME_DIR/ZeriDarevo/ZeriDarevo%20Running.lock" true; then
  step 9 "exit from the menu: the question drawn, logged off with its reason, code 0, window and lock gone" PASS
else
  step 9 "exit from the menu: the question drawn, logged off with its reason, code 0, window and lock gone (code $status, question drawn $question_drawn)" FAIL
  tail -n 20 "$work/client.log"
fi
screenshot exited

# 10. Exit on SIGTERM: the client started again logs on, and on SIGTERM runs
# its exit as at the end of the session: it logs off with code 7 and ends
# normally within 30 s; its window and its instance lock are gone.
"$bin/zeridarevo" -bind:"$block.20" "${options[@]}" >>"$work/client.log" 2>&1 &
client_pid=$!
within 60 xdotool search --name '^ZeriDarevo - alice' >/dev/null 2>&1
kill -TERM "$client_pid"
client_exit
status=$?
client_pid=
if [ "$status" = 0 ] && grep -q ' type 4 .*reason 7 The session for this windows user was ended' "$work/service.log" \
  && ! xdotool search --name '^ZeriDarevo' >/dev/null 2>&1 \
  && flock -n "$XDG_RUNTIME_DIR/ZeriDarevo/ZeriDarevo%20Running.lock" true; then
  step 10 "exit on SIGTERM: logged off with code 7, code 0, window and lock gone" PASS
else
  step 10 "exit on SIGTERM: logged off with code 7, code 0, window and lock gone (code $status)" FAIL
fi

# 11. The own status from the Account menu and from the status bar's icon:
# Account > Change Status > "Not available", then the icon's menu "Busy";
# bob sees each.
"$bin/zeridarevo" -bind:"$block.20" "${options[@]}" >>"$work/client.log" 2>&1 &
client_pid=$!
within 60 xdotool search --name '^ZeriDarevo - alice' >/dev/null 2>&1
main=$(window_of --name '^ZeriDarevo - alice')
within 5 sh -c "xdotool windowactivate --sync $main 2>/dev/null; [ \"\$(xdotool getactivewindow)\" = $main ]"
windows_before=$(client_windows)
# Alt enters the menu bar, Return opens "Account" at its first item,
# "Change Status": Right opens that at its first item, "Online"; two down
# is "Not available".
xdotool key alt
sleep 0.3
xdotool key Return
within 10 menu_shown
xdotool key Right
sleep 0.3
xdotool key Down Down Return
# The status icon sits at the left of the status bar, 12 pixels above the
# window's bottom edge; its menu starts with the five statuses.
status_menu() { # KEYS...
  area_of "$main"
  windows_before=$(client_windows)
  xdotool mousemove --window "$main" 53 $((HEIGHT - 12)) click 1
  within 10 menu_shown
  sleep 0.3
  xdotool key "$@"
}
if within 10 grep -qE 'status alice [0-9]+ 5 ' "$work/bob.log"; then
  status_menu Down Down Down Down Return
fi
if within 10 grep -qE 'status alice 5 6 ' "$work/bob.log"; then
  step 11 "own status from Account > Change Status and from the status icon: bob sees each" PASS
else
  step 11 "own status from Account > Change Status and from the status icon: bob sees each" FAIL
fi

# 12. "Sign out and forget password" (the status icon menu's last item); a
# click on the window then shows the log-on pane and logs nothing on.
state_log=$XDG_STATE_HOME/ZeriDarevo/ZeriDarevo.log
status_menu Up Return
signed_out=0
within 10 grep -q 'Log-off 1: ' "$state_log" && signed_out=1
sleep 1
logons_before=$(grep -c 'NULL -> CHECKING_INTERNET' "$state_log")
xdotool mousemove --window "$main" 200 300 click 1
sleep 3
screenshot logon-pane
if [ "$signed_out" = 1 ] && [ "$(grep -c 'NULL -> CHECKING_INTERNET' "$state_log")" = "$logons_before" ]; then
  step 12 "sign out and forget password, then a click: the log-on pane, no log-on" PASS
else
  step 12 "sign out and forget password, then a click: the log-on pane, no log-on" FAIL
fi

# 13. A start with -Username:alice keeps its log-on dialog until the user
# answers it, and logs on with the password typed into it.
kill -TERM "$client_pid"
client_exit
"$bin/zeridarevo" -bind:"$block.20" "${options[@]}" -Username:alice >>"$work/client.log" 2>&1 &
client_pid=$!
dialog_kept=0
if within 60 xdotool search --onlyvisible --name '^ZeriDarevo - Logon' >/dev/null 2>&1; then
  sleep 5
  xdotool search --onlyvisible --name '^ZeriDarevo - Logon' >/dev/null 2>&1 && dialog_kept=1
  screenshot username-dialog
  dialog=$(window_of --onlyvisible --name '^ZeriDarevo - Logon')
  xdotool windowactivate --sync "$dialog" 2>/dev/null
  # The password field, below the user name.
  xdotool mousemove --window "$dialog" 200 142 click 1
  xdotool type --delay 20 'demo-alice'
  xdotool key Return
fi
if [ "$dialog_kept" = 1 ] && within 60 xdotool search --name '^ZeriDarevo - alice' >/dev/null 2>&1; then
  step 13 "-Username:alice keeps its dialog and logs on" PASS
else
  step 13 "-Username:alice keeps its dialog and logs on (dialog kept $dialog_kept)" FAIL
fi

# 14. The client's log lists the run's log-ons and log-offs with their
# reasons, and never the password.
logged_on_four_times() { [ "$(grep -c 'Connection: LOGGING_ON -> LOGGED_ON' "$state_log")" -ge 4 ]; }
if within 10 logged_on_four_times && grep -q 'Log-off 8: ' "$state_log" && grep -q 'Log-off 1: ' "$state_log" \
  && ! grep -q 'demo-alice' "$state_log"; then
  step 14 "the log lists log-ons and log-offs with their reasons, no password" PASS
else
  step 14 "the log lists log-ons and log-offs with their reasons, no password" FAIL
fi
# 15. Presence on screen: bob logs off and on again; his presence picture in
# the contacts pane (the first row under the group) turns from the green disc
# to the grey ring and back within 2 s each time.
main=$(window_of --name '^ZeriDarevo - alice')
area_of "$main"
xdotool mousemove --window "$main" 97 128 click 1
sleep 1
# The rows' images stand in a column 13 pixels in; bob's face is the first
# image in it at least 10 rows high (the group arrows are 4 rows high; the
# most-used entries stand further in).
import -silent -window root "$work/face.png" 2>/dev/null
face_top=$(convert "$work/face.png" -crop 14x300+$((X + 13))+$((Y + 170)) +repage -scale 1x300! -colorspace gray \
  -depth 8 txt:- 2>/dev/null | sed -n '2,$p' | sed -E 's/^0,([0-9]+):.*gray\(([0-9.]+)\).*/\1 \2/' \
  | awk '$2 < 250 { run = run ? run : $1; if ($1 - run >= 9) { print run; exit } next } { run = 0 }')
# Green less red over bob's picture: about 0.2 for the green online disc, 0
# for the grey ring.
bob_face() { # online|offline
  import -silent -window root "$work/face.png" 2>/dev/null
  convert "$work/face.png" -crop 14x14+$((X + 13))+$((Y + 170 + face_top)) +repage -format '%[fx:mean.g-mean.r]' info: \
    2>/dev/null | awk -v want="$1" '{ exit !(want == "online" ? $1 > 0.1 : $1 < 0.05) }'
}
presence_followed=0
if [ -n "$face_top" ] && bob_face online; then
  echo logoff >&"$bob_input"
  if within 2 bob_face offline; then
    logons=$(grep -c '^kernel 2 ' "$work/bob.log")
    echo logon >&"$bob_input"
    within 10 sh -c "[ \$(grep -c '^kernel 2 ' '$work/bob.log') -gt $logons ]"
    within 2 bob_face online && presence_followed=1
  fi
fi
screenshot presence
if [ "$presence_followed" = 1 ]; then
  step 15 "presence: bob's face follows his log-off and log-on within 2 s" PASS
else
  step 15 "presence: bob's face follows his log-off and log-on within 2 s" FAIL
fi
# 16. bob shows a display picture of his own; alice's client fetches it into
# her folder of contacts' pictures, byte for byte, and the pane shows it.
echo "mypicture $root/testing/peer/bob-picture.png" >&"$bob_input"
if within 30 cmp -s "$root/testing/peer/bob-picture.png" "$XDG_DATA_HOME/ZeriDarevo/Display Pictures/bob.png"; then
  step 16 "display picture: bob's picture reaches alice's client" PASS
else
  step 16 "display picture: bob's picture reaches alice's client" FAIL
fi
screenshot picture
kill -TERM "$client_pid"
client_exit
client_pid=

# 17. A call from the window as a person makes it: bob's name in the dial
# field, "Call". Bob answers after two seconds of ringing and speaks the
# speech from there; after it he hangs up. Each heard the other: the median
# correlation of 200 ms pieces of what was said with what was heard is
# 0.85 or more (checked in step 19, once bob wrote his file).
start_client() { # SPEAKER-FILE [DEMO-SOUND FAIL ARGUMENT]
  started_at=$(wc -l <"$work/bob.log")
  ALSA_CONFIG_PATH=$("$root/scripts/demo-sound.sh" "$bin" "$work" "$work/alice-says.wav" "$work/$1" "${@:2}")
  "$bin/zeridarevo" -bind:"$block.20" "${options[@]}" >>"$work/client.log" 2>&1 &
  client_pid=$!
  within 60 xdotool search --name '^ZeriDarevo - alice' >/dev/null 2>&1
  main=$(window_of --name '^ZeriDarevo - alice')
  within 5 sh -c "xdotool windowactivate --sync $main 2>/dev/null; [ \"\$(xdotool getactivewindow)\" = $main ]"
}
call_bob() {
  # His name typed into the dial field, then "Call", once bob sees this
  # start of the client logged on (in the status the steps before left).
  within 30 sh -c "tail -n +$((started_at + 1)) '$work/bob.log' | grep -qE 'status alice [0-9]+ [3-9] '"
  sleep 1
  xdotool mousemove --window "$main" 350 100 click 1
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 20 bob
  # "Call" is enabled by the window's next refresh of its buttons. It
  # stands 88 pixels above the window's bottom edge, the banner's band
  # folded away (no banner shows here).
  sleep 1.5
  area_of "$main"
  xdotool mousemove --window "$main" 73 $((HEIGHT - 88)) click 1
}
end_client() {
  kill -TERM "$client_pid" 2>/dev/null
  client_exit
  client_pid=
}
# The steps before signed out and forgot the password: it is remembered
# again.
printf 'demo-alice\n' | "$bin/zd_store_account" -user:alice
printf 'answer auto 2\n' >&"$bob_input"
bob_lines=$(wc -l <"$work/bob.log")
start_client alice-heard.wav
call_bob
if within 30 sh -c "tail -n +$((bob_lines + 1)) '$work/bob.log' | grep -q '^codec '"; then
  sleep 4
  screenshot call-connected
  # The speech lasts six seconds from the answer.
  sleep 4
  echo hangup >&"$bob_input"
  if within 15 sh -c "tail -n +$((bob_lines + 1)) '$work/bob.log' | grep -q '^call .* ended '" \
    && within 10 test -s "$work/alice-heard.wav"; then
    step 17 "call from the window on the demo's sound devices: connected, bob hung up" PASS
  else
    step 17 "call from the window on the demo's sound devices: bob hung up" FAIL
  fi
else
  screenshot call-connected
  step 17 "call from the window on the demo's sound devices: connected" FAIL
fi
end_client
cp "$work/alice-heard.wav" "$out/" 2>/dev/null

# 18. The same call with the microphone made to fail: the call ends and a
# message tells the whole reason, names the device and where to choose
# another; the log names it too, and no line of ALSA's reaches the terminal.
lines_before=$(wc -l <"$work/client.log")
start_client alice-heard-failed.wav capture
call_bob
failure='the capture device "default" could not be opened'
if within 30 grep -q "$failure" "$XDG_STATE_HOME/ZeriDarevo/ZeriDarevo.log" \
  && within 10 xdotool search --onlyvisible --name '^ZeriDarevo$' >/dev/null 2>&1; then
  sleep 0.5
  screenshot sound-device-failed
  box=$(window_of --onlyvisible --name '^ZeriDarevo$')
  if drawn --window "$box" && ! tail -n +$((lines_before + 1)) "$work/client.log" | grep -q 'ALSA lib'; then
    step 18 "sound device made to fail: the whole message, the device in the log, no ALSA lines" PASS
  else
    step 18 "sound device made to fail: the message drawn and no ALSA lines" FAIL
  fi
  xdotool windowactivate --sync "$box" 2>/dev/null
  xdotool key --window "$box" Return 2>/dev/null
else
  screenshot sound-device-failed
  step 18 "sound device made to fail: the message and the log line" FAIL
fi
end_client

# 19. What each side heard in step 17 (bob writes his file when he quits).
echo quit >&"$bob_input"
wait "$bob_pid"
bob_pid=
alice_match=$("$bin/zd_wav_match" "$root/testing/speech/speech-8k.wav" "$work/alice-heard.wav" 2>&1)
bob_match=$("$bin/zd_wav_match" "$work/alice-says.wav" "$work/bob-heard.wav" 2>&1)
cp "$work/bob-heard.wav" "$out/" 2>/dev/null
good() { awk -v line="$1" 'BEGIN { split(line, w, " "); exit !(w[1] == "match" && w[2] >= 0.85) }'; }
if good "$alice_match" && good "$bob_match"; then
  step 19 "what each heard: alice $alice_match, bob $bob_match" PASS
else
  step 19 "what each heard (0.85 or more): alice $alice_match, bob $bob_match" FAIL
fi

echo "$passed passed, $failed failed" | tee -a "$log"
[ "$failed" = 0 ]
