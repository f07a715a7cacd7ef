#!/usr/bin/env bash
# Builds the host probe, lets Ardour scan it and plays a headless session with it (see
# ardour_transport.lua). Prints what the probe saw in every block while the transport changed.
# Usage: tools/probe/ardour_transport.sh [build folder, default build-probe]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath -m "${1:-build-probe}")"
bash "$here/../../scripts/setup.sh" ardour
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j2
bundle="$build/HostProbe_artefacts/Release/VST3/Vesperine Host Probe.vst3"

work="$(mktemp -d)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" VST3_PATH="$(dirname "$bundle")"
export VESPERINE_PROBE_LATENCY="${VESPERINE_PROBE_LATENCY:-2048}" PROBE_SESSION_DIR="$work/session" VESPERINE_PROBE_LOG="$work/blocks.csv"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$bundle" > /dev/null 2>&1 || true
ardour7-lua "$here/ardour_transport.lua" > "$work/ardour.log" 2>&1 || true
if [ ! -s "$VESPERINE_PROBE_LOG" ]; then
    cat "$work/ardour.log" >&2
    echo "the probe wrote nothing" >&2
    exit 1
fi
# One line per run of blocks that follow each other: play state, first and last position, step.
python3 "$here/summarise_blocks.py" "$VESPERINE_PROBE_LOG"
