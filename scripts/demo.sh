#!/usr/bin/env bash
# The demo: shows what a host sees of the installed plug-in, then renders a swell from a short
# spoken phrase with the command-line renderer and says where the results are.
set -euo pipefail
build_dir=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bundle="$HOME/.vst3/Vesperine.vst3"
[ -d "$bundle" ] || bundle="$build_dir/Vesperine_artefacts/Release/VST3/Vesperine.vst3"

echo "== What a host sees of $bundle"
"$build_dir/vesperine-host" info "$bundle"

if [ -x "$build_dir/vesperine-render" ]; then
    out="$root/out/demo"
    mkdir -p "$out"
    echo
    echo "== Rendering a swell from resources/demo/hello_there.wav"
    "$build_dir/vesperine-render" resources/demo/hello_there.wav --position 4.0 --output "$out/hello_there"

    echo
    echo "== The plug-in window after the capture"
    # The bundle's own window on a (virtual) screen, grabbed with ImageMagick; if that cannot be
    # done here, the same window painted by the product code in the tool's own process.
    options=(--size 900x480 --out "$out/editor.png" --take resources/demo/hello_there.wav --position 4.0)
    on_display() {
        if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; fi
    }
    on_display "$build_dir/vesperine-host" snapshot "$bundle" "${options[@]}" \
        || on_display "$build_dir/vesperine-host" snapshot --in-process "${options[@]}"
    echo
    echo "The swell, the swell with the word, a picture of it and one of the window are in $out"
fi
