#!/usr/bin/env bash
# Makes the demo take resources/demo/hello_there.wav: "Hello there" spoken by espeak-ng after half a
# second of lead-in, over a faint noise floor so the live word detector can settle first.
# Mono, 48 kHz, 16-bit. Needs espeak-ng and sox; sox runs in repeatable mode, so the file comes out
# the same every time. Usage: make_demo_voice.sh [output.wav]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/resources/demo/hello_there.wav}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

espeak-ng -v en -s 165 -w "$work/voice.wav" "Hello there"

# Half a second before the word; enough after it for the capture to stop by itself.
sox -R "$work/voice.wav" -r 48000 -c 1 -b 16 "$work/placed.wav" norm -3 pad 0.5 1.2
length=$(soxi -D "$work/placed.wav")
sox -R -n -r 48000 -c 1 -b 16 "$work/floor.wav" synth "$length" pinknoise vol 0.003

mkdir -p "$(dirname "$out")"
sox -R -m -v 1 "$work/placed.wav" -v 1 "$work/floor.wav" -c 1 -r 48000 -b 16 "$out"
echo "wrote $out ($(soxi -D "$out") s, $(stat -c %s "$out") bytes)"
