#!/usr/bin/env bash
# Makes a vocal stem of spoken phrases for the whole-stem mode of vesperine-render: COUNT phrases
# spoken by espeak-ng (the lines below, in turn), each followed by GAP seconds of silence, after
# 0.8 s of lead-in, over a faint pink-noise floor. Needs espeak-ng and sox (repeatable mode).
# Usage: make_phrase_stem.sh OUTPUT.wav [COUNT=5] [GAP=1.5] [RATE=48000] [CHANNELS=1]
set -euo pipefail
out=${1:?usage: make_phrase_stem.sh OUTPUT.wav [COUNT] [GAP] [RATE] [CHANNELS]}
count=${2:-5}
gap=${3:-1.5}
rate=${4:-48000}
channels=${5:-1}
lines=("Hello there" "The night is long" "We sing along" "Under the stars" "Until the morning"
       "Hold on to me" "The river runs" "Far from home" "Light the way" "Nothing is lost")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -R -n -r "$rate" -c "$channels" -b 16 "$work/000.wav" trim 0 0.8
for ((i = 1; i <= count; i++)); do
    espeak-ng -v en -s 165 -w "$work/voice.wav" "${lines[$(((i - 1) % ${#lines[@]}))]}"
    sox -R "$work/voice.wav" -r "$rate" -c "$channels" -b 16 "$work/$(printf %03d "$i").wav" norm -4 pad 0 "$gap"
done
sox -R "$work"/[0-9][0-9][0-9].wav "$work/voice_all.wav"
length=$(soxi -D "$work/voice_all.wav")
sox -R -n -r "$rate" -c "$channels" -b 16 "$work/floor.wav" synth "$length" pinknoise vol 0.003

mkdir -p "$(dirname "$out")"
sox -R -m -v 1 "$work/voice_all.wav" -v 1 "$work/floor.wav" -r "$rate" -c "$channels" -b 16 "$out"
echo "wrote $out ($(soxi -D "$out") s, $(stat -c %s "$out") bytes)"
