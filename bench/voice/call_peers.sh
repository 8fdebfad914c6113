#!/usr/bin/env bash
# A whole call between two headless peers (zd_peer) through the loopback
# service (fake_service), each speaking the speech fixture over and over:
# the CPU each peer spends per second of call (% of one core, over
# CALL_SECONDS once the call has run for a few seconds) and the threads each
# runs in the call, by name. Usage:
#   bench/voice/call_peers.sh [BIN_DIR] [CODEC] [relayed|direct]
# BIN_DIR holds zd_peer and fake_service (default build/bench/bin, a Release
# build: scripts/bench.sh configures it); CODEC 1 (G.711, 8 kHz, default) or
# 7 (Speex wide band, 16 kHz) or another id both engines offer.
# CALL_PROFILE=1 also samples alice with perf (cpu-clock) over the same
# window and prints the share of her CPU spent in the in-memory sound
# devices, which stand in for the sound card: the product's own figure is
# her figure less that share.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/bench/bin}
codec=${2:-1}
path=${3:-relayed}
seconds=${CALL_SECONDS:-20}
for exe in zd_peer fake_service; do
  [[ -x "$bin/$exe" ]] || { echo "no $bin/$exe (build the targets zd_peer and fake_service)" >&2; exit 1; }
done
case "$codec" in 7|11|23|24) fixture=testing/speech/speech-16k.wav ;; *) fixture=testing/speech/speech-8k.wav ;; esac

# A loopback block of its own: the first 127.147.B whose .1 nobody holds.
net=
for b in $(seq 40 90); do
  if ! ss -Hltun | awk '{print $5}' | grep -q "^127\.147\.$b\."; then net=127.147.$b; break; fi
done
[[ -n "$net" ]] || { echo "no free loopback block" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# 30 s of the fixture, repeated, so that both ends speak all the call long.
python3 - "$fixture" "$work/speech.wav" <<'EOF'
import sys, wave
with wave.open(sys.argv[1]) as w:
    params, frames = w.getparams(), w.readframes(w.getnframes())
with wave.open(sys.argv[2], "wb") as out:
    out.setparams(params)
    rate = params.framerate
    while out.tell() < 30 * rate:
        out.writeframes(frames)
EOF

mkfifo "$work/service.in" "$work/alice.in" "$work/bob.in"
"$bin/fake_service" --folder "$work/service" --connection "$net.10" --port 11113 --vstun "$net.11" \
  --web "$net.13:80" --dns "$net.14:53" --proxy "$net.2:443" --relay "$net.12" --bandwidth "$net.15:443" \
  --quality "$net.16:80" --account alice:secret:Alice --account bob:hunter2:Bob \
  --number 3120000001=alice --number 3120000002=bob --codecs "$codec" \
  <"$work/service.in" >"$work/service.out" 2>&1 &
pids+=($!)
exec 3>"$work/service.in"

wait_for() { # file pattern seconds
  local end=$((SECONDS + $3))
  until grep -q -- "$2" "$1" 2>/dev/null; do
    ((SECONDS < end)) || { echo "timed out waiting for '$2' in $1:" >&2; tail -20 "$1" >&2; exit 1; }
    sleep 0.2
  done
}
wait_for "$work/service.out" "^ready" 20
ca=$(grep -m1 "^ca " "$work/service.out" | cut -c4-)

start_peer() { # user password address fd
  "$bin/zd_peer" "-user:$1" "-password:$2" "-bind:$3" "-data:$work/$1" "-web:$net.13:80" \
    "-server:$net.10" -port:11113 "-dns:$net.14:53" "-proxy:$net.2:443" "-ca:$ca" "-bandwidth:$net.15:443" \
    -qualityport:80 -udp "-in:$work/speech.wav" "-out:$work/$1-heard.wav" <"$work/$1.in" >"$work/$1.out" 2>&1 &
  pids+=($!)
}
start_peer alice secret "$net.21"
alice=$!
exec 4>"$work/alice.in"
start_peer bob hunter2 "$net.22"
bob=$!
exec 5>"$work/bob.in"
wait_for "$work/alice.out" "^ready" 20
wait_for "$work/bob.out" "^ready" 20
echo logon >&4
echo logon >&5
wait_for "$work/alice.out" "^kernel 2 " 60
wait_for "$work/bob.out" "^kernel 2 " 60
echo "answer auto" >&5
if [[ "$path" == direct ]]; then
  # A direct path needs both public addresses (NAT detection retries).
  for fd in 4 5; do
    f=$([[ $fd == 4 ]] && echo alice || echo bob)
    for try in $(seq 60); do
      echo nat >&"$fd"
      sleep 1
      grep "^nat " "$work/$f.out" | tail -1 | grep -qv " 0$" && break
      ((try < 60)) || { echo "$f found no public address" >&2; exit 1; }
    done
  done
  echo "p2pcall bob" >&4
else
  echo "call 3120000002" >&4
fi
wait_for "$work/alice.out" "^WM_APP+6 7 " 30
wait_for "$work/bob.out" "^WM_APP+6 7 " 30
sleep 3

# CPU ticks of a process, and of each of its threads with the times it
# went to sleep ("tid ticks sleeps name"); a name may hold spaces, so the
# stat fields are counted after its closing bracket. A thread that ends
# while it is read (some start with work and end when idle) is left out.
ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
thread_ticks() {
  local task stat sleeps
  for task in /proc/"$1"/task/*; do
    stat=$(cat "$task/stat" 2>/dev/null) || continue
    sleeps=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status" 2>/dev/null) || continue
    [[ -n "$stat" && -n "$sleeps" ]] || continue
    awk -v tid="${task##*/}" -v sleeps="$sleeps" '{i = index($0, ") "); split(substr($0, i + 2), f, " ");
      n = substr($0, index($0, "(") + 1, i - index($0, "(") - 1); gsub(/ +$/, "", n); gsub(/ /, "_", n);
      print tid, f[12] + f[13], sleeps, n}' <<<"$stat"
  done | sort
}
threads() { awk '{print $4}' "$1" | sort | uniq -c | sort -rn | awk '{printf "%s%s x%s", sep, $2, $1; sep=", "} END {print ""}'; }
hz=$(getconf CLK_TCK)
a0=$(ticks "$alice"); b0=$(ticks "$bob"); t0=$(date +%s.%N)
thread_ticks "$alice" >"$work/alice.t0"; thread_ticks "$bob" >"$work/bob.t0"
if [[ "${CALL_PROFILE:-0}" == 1 ]]; then
  perf record -q -e cpu-clock -F 999 -p "$alice" -o "$work/perf.data" -- sleep "$seconds" >/dev/null 2>&1 || true
else
  sleep "$seconds"
fi
a1=$(ticks "$alice"); b1=$(ticks "$bob"); t1=$(date +%s.%N)
thread_ticks "$alice" >"$work/alice.t1"; thread_ticks "$bob" >"$work/bob.t1"
echo "codec $codec, $path call, $seconds s, load $(cut -d' ' -f1-3 /proc/loadavg)"
for who in alice bob; do
  d0=$([[ $who == alice ]] && echo "$a0" || echo "$b0")
  d1=$([[ $who == alice ]] && echo "$a1" || echo "$b1")
  awk -v d="$((d1 - d0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v who="$who" \
    'BEGIN {printf "%s: %.2f %% of one core\n", who, 100 * d / hz / (t1 - t0)}'
  echo "$who: $(wc -l <"$work/$who.t1") threads: $(threads "$work/$who.t1")"
  join "$work/$who.t0" "$work/$who.t1" | awk -v hz="$hz" -v s="$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')" \
    '$5 > $2 || $6 > $3 {printf "  %-16s %5.2f %% %6.0f sleeps/s\n", $4, 100 * ($5 - $2) / hz / s, ($6 - $3) / s}' | sort -k2 -rn
done
if [[ -s "$work/perf.data" ]]; then
  perf report -i "$work/perf.data" --no-children --sort sym -q -g none 2>/dev/null |
    awk '{gsub("%", "", $1); all += $1; if ($0 ~ /Zeq::Testing::Audio::/) dev += $1}
      END {if (all > 0) printf "alice: %.1f %% of her samples in the stand-in sound devices\n", 100 * dev / all}'
fi
echo hangup >&4
sleep 1
echo quit >&4
echo quit >&5
echo quit >&3
