#!/usr/bin/env bash
# Makes the speech fixtures of the voice tests: a few seconds of synthetic
# English speech as 16-bit mono WAVE files at 8000 and 16000 Hz. Run by hand
# (needs espeak-ng and sox from scripts/deps.sh); the files are committed.
set -euo pipefail
cd "$(dirname "$0")"
text="The quick brown fox jumps over the lazy dog. Please call me back at seven thirty."
tmp=$(mktemp --suffix=.wav)
trap 'rm -f "$tmp"' EXIT
espeak-ng -v en -s 150 -w "$tmp" "$text"
for rate in 8000 16000; do
  # Plain PCM headers, no LIST chunk, so every reader sees the same file.
  sox "$tmp" -b 16 -c 1 -r "$rate" -e signed-integer "speech-$((rate / 1000))k.wav" gain -n -3
done
