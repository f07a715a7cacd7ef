#!/usr/bin/env bash
# Runs the Windows build's tests (CTest in the Windows build folder) under Wine.
#
# Usage: test-windows.sh <windows build folder> [ctest arguments...]
# Wine keeps its own Windows installation (a "prefix") in <build folder>/wine, never in the user's
# ~/.wine, and its user's folders in <build folder>/wine-home. Its server is started inside the virtual display before the tests, with its output
# away from CTest: started outside the display JUCE finds no screens, and a server holding
# CTest's pipes keeps the run from ending.
set -euo pipefail

build=$(realpath "${1:?usage: test-windows.sh <windows build folder> [ctest arguments...]}")
shift
wine_bin=/usr/lib/wine

export WINEPREFIX=$build/wine
# Wine links the Windows user's Documents and other shell folders to the Unix home's: a home of
# its own keeps the tests' presets and impulse files out of the user's.
export HOME=$build/wine-home XDG_CONFIG_HOME=$build/wine-home/.config
mkdir -p "$HOME/Documents"
export WINEDEBUG=-all
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installers in a fresh prefix

run_in_display() {
    # A server that stays up until the tests are done, then the prefix made or brought up to date.
    mkdir -p "$WINEPREFIX"
    "$wine_bin/wineserver" -p > /dev/null 2>&1 < /dev/null
    "$wine_bin/wine64" wineboot --init > /dev/null 2>&1 < /dev/null
    # A program that crashes ends at once instead of waiting in Wine's debugger.
    "$wine_bin/wine64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /t REG_SZ /d '' /f > /dev/null 2>&1 < /dev/null
    status=0
    ctest --test-dir "$build" --output-on-failure "$@" || status=$?
    "$wine_bin/wineserver" -k > /dev/null 2>&1 < /dev/null || true
    return $status
}

if [ -n "${VESPERINE_IN_DISPLAY:-}" ]; then
    run_in_display "$@"
else
    VESPERINE_IN_DISPLAY=1 exec xvfb-run -a "$0" "$build" "$@"
fi
