#!/usr/bin/env bash
# Installs the Debian packages the Windows build needs: the MinGW-w64 cross compiler (POSIX
# threads), its zlib, Wine to run the Windows tests, and dpkg-dev for the source packages that
# scripts/build-mingw-libs.sh builds. Idempotent: packages already installed are left alone.
set -euo pipefail

packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev libz-mingw-w64-dev
    wine64 xvfb xauth dpkg-dev cmake ninja-build ccache make
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup-windows: all packages present"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

echo "setup-windows: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
