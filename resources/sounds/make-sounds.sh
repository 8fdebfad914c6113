#!/usr/bin/env bash
# Makes the built-in user-interface sounds (the "WAVE" resources) with sox:
# 16-bit PCM in each sound's channels, rate and length. Run by hand; the
# outputs are committed beside this script.
set -euo pipefail
cd "$(dirname "$0")"

# id channels rate seconds sox-synth-arguments
make() {
  local id=$1 channels=$2 rate=$3 seconds=$4
  shift 4
  sox -q -n -r "$rate" -c "$channels" -b 16 -e signed-integer "$id.wav" synth "$seconds" "$@" \
    fade t 0.005 "$seconds" 0.01 gain -6
}

make 181 1 11025 0.30 sine 1209                             # key tone
make 182 1 22050 2.84 sine 523:1046                         # notification sweep
make 183 1 22050 1.57 sine 660 tremolo 8 60                 # message arrived
make 184 1 11025 0.10 sine 1336                             # short key tone
make 718 1 11025 4.10 sine 480 sine 620 remix 1-2 tremolo 2 100  # busy
make 832 1 11025 1.27 sine 784:392                          # call ended
make 834 1 11025 0.11 sine 1477                             # key tone
make 835 1 11025 0.11 sine 1633                             # key tone
make 836 1 44100 0.35 sine 988                              # contact online
make 873 1 44100 6.46 sine 698 sine 880 remix 1-2 tremolo 3 90  # second ringing
make 874 1 8000 0.72 sine 950                               # error tone
make 875 1 8000 0.50 sine 1400                              # warning tone
make 945 2 44100 0.55 sine 587 sine 740                     # stereo chime
make 1035 1 8000 8.34 sine 425 tremolo 1 100                # waiting tone

# The ring and the ring-back sound about as loud as a call's speech (some
# -24 dBFS RMS while they sound; the speech fixture is -21 dBFS over its
# length, -26 dBFS as a call plays it): the ring-back rings 1.5 s of its
# 5.5 s, two tones.
sox -q -n -r 8000 -c 1 -b 16 -e signed-integer 180.wav synth 1.5 sine 440 sine 480 remix 1-2 \
  fade t 0.005 1.5 0.01 gain -n -18 pad 0 4
sox -q -n -r 44100 -c 1 -b 16 -e signed-integer 185.wav synth 3.22 sine 880 sine 1100 remix 1-2 tremolo 4 80 \
  fade t 0.005 3.22 0.01 gain -n -15
