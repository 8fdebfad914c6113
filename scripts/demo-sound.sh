#!/usr/bin/env bash
# Writes an ALSA configuration of sound devices without a sound card (the
# PCM type zddemo of testing/alsa) and prints its path; a program started
# with ALSA_CONFIG_PATH set to it has them as its "default":
#   scripts/demo-sound.sh BIN-FOLDER FOLDER MICROPHONE.wav SPEAKER.wav [FAIL]
# The microphone speaks MICROPHONE.wav from each stream's start; what the
# program plays goes to SPEAKER.wav (48 kHz). FAIL (capture or playback)
# makes that direction a device that cannot be opened, card 99.
set -euo pipefail
bin=$1 folder=$2 microphone=$3 speaker=$4 fail=${5:-}
config="$folder/asoundrc"
microphone_pcm=demo_microphone speaker_pcm=demo_speaker
case "$fail" in
  capture) microphone_pcm=missing_card ;;
  playback) speaker_pcm=missing_card ;;
  '') ;;
  *) echo "demo-sound.sh: FAIL is capture or playback" >&2; exit 2 ;;
esac
cat >"$config" <<CONFIG
pcm_type.zddemo { lib "$bin/libasound_module_pcm_zddemo.so" }
pcm.default { type asym playback.pcm "$speaker_pcm" capture.pcm "$microphone_pcm" }
pcm.demo_microphone { type zddemo file "$microphone" hint { description "Demo microphone" ioid Input } }
pcm.demo_speaker { type zddemo file "$speaker" hint { description "Demo speaker" ioid Output } }
pcm.missing_card { type hw card 99 }
CONFIG
echo "$config"
