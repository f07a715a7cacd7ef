#!/usr/bin/env bash
# Exports a headless Ardour 7 session whose vocal track runs the built Vesperine VST3 in "Live", and
# compares the export with the stem tool's stem with swells: prints the latencies Ardour saw and how
# the export lines up. Ardour's Lua cannot import a file, so the script records a region on the track
# (live_record.lua), puts the spoken stem into the recorded file and sets the plug-in's saved state
# to "Live" (live_state.py); ardour7-export then exports the session (offline, through the master bus).
# The vocal starts LEAD_IN seconds (default 10) into the region: Ardour feeds a latent track nothing
# of its first lookahead after the start of an export (its pre-roll is silent), so a phrase there
# is not heard, as with any latent plug-in.
# Usage: tools/ardour/ardour_live.sh [build folder, default build] [rate, default 48000]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
build="$(realpath -m "${1:-$root/build}")"
rate="${2:-48000}"
bash "$root/scripts/setup.sh" ardour
bundle="$build/Vesperine_artefacts/Release/VST3/Vesperine.vst3"
[ -d "$bundle" ] || { echo "no VST3 bundle at $bundle: build first" >&2; exit 1; }

work="$(mktemp -d)"
trap '[ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" VST3_PATH="$(dirname "$bundle")"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$bundle" > "$work/scan.log" 2>&1 || true

leadIn="${LEAD_IN:-10}"
bash "$root/tools/render/make_phrase_stem.sh" "$work/voice.wav" 4 1.5 "$rate" 1 > /dev/null
sox "$work/voice.wav" "$work/stem.wav" pad "$leadIn" 0
length=$(soxi -s "$work/stem.wav")
export LIVE_SESSION_DIR="$work/session" LIVE_RATE="$rate"
export LIVE_RECORD_MS=$(( (length * 1000) / rate + 2000 ))
ardour7-lua "$here/live_record.lua" > "$work/record.log" 2>&1 || true
recorded="$(find "$work/session/interchange" -name '*.wav' | head -1)"
[ -n "$recorded" ] || { cat "$work/record.log" >&2; echo "Ardour recorded no region" >&2; exit 1; }

# The stem in the recorded region's file: as long as the region, 32-bit float like the recording.
regionLength=$(soxi -s "$recorded")
sox "$work/stem.wav" -b 32 -e floating-point "$work/padded.wav" pad 0 "$(( regionLength / rate + 1 ))" trim 0 "${regionLength}s"
cp "$work/padded.wav" "$recorded"
python3 "$here/live_state.py" "$work/session/live.ardour"

ardour7-lua "$here/live_latency.lua" > "$work/latency.log" 2>&1 || true
grep "^route " "$work/latency.log" || true
exported="$work/export.wav"
ardour7-export -b float -o "$exported" "$work/session" live > "$work/export.log" 2>&1 || true
[ -s "$exported" ] || { cat "$work/export.log" >&2; echo "Ardour exported nothing" >&2; exit 1; }

# Ardour feeds the mono track to both of the plug-in's inputs: the stem tool renders the same stereo.
sox "$work/stem.wav" -c 2 "$work/stem_as_fed.wav"
"$build/vesperine-render" --phrases "$work/stem_as_fed.wav" --output "$work/tool" --float --quiet
python3 "$here/compare.py" "$exported" "$work/tool_with_swells.wav"
