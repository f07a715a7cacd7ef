#!/usr/bin/env bash
# Installs every Debian package that building, testing and the demo need.
# Idempotent: packages that are already installed are left alone.
set -euo pipefail

# With arguments, installs those packages instead (scripts/setup-windows.sh names its own).
packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source juce-tools
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxrandr-dev libxrender-dev
    libxinerama-dev libxcursor-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev
    libflac-dev libvorbis-dev libogg-dev libgtest-dev libfftw3-dev fonts-dejavu-core
    xvfb xauth imagemagick espeak-ng sox lilv-utils sordi openbox liblilv-dev jalv jackd2
    clang-22 libclang-rt-22-dev llvm-22
)
if [ $# -gt 0 ]; then
    packages=("$@")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
