#!/usr/bin/env bash
# Installs the Debian packages the Windows build needs: the MinGW-w64 cross compiler (POSIX
# threads), its zlib, Wine to run the Windows tests, and dpkg-dev for the source packages that
# scripts/build-mingw-libs.sh builds. Idempotent: packages already installed are left alone.
set -euo pipefail

exec bash "$(dirname "$0")/setup.sh" \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    mingw-w64-x86-64-dev libz-mingw-w64-dev \
    wine64 xvfb xauth dpkg-dev cmake ninja-build ccache make
