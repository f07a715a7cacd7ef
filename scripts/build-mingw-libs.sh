#!/usr/bin/env bash
# Builds the static 64-bit Windows (MinGW-w64) libraries that Debian's JUCE and the swell engine
# link: libpng, libjpeg-turbo and single-precision FFTW (SSE2), each from Debian's own source
# package. zlib comes ready-made from libz-mingw-w64-dev.
#
# Usage: build-mingw-libs.sh <cache folder>
# The sources, a private apt state (the system's apt setup is left alone) and the installed
# libraries (<cache folder>/prefix) stay in the cache folder; a library already built is skipped.
set -euo pipefail

cache=$(realpath -m "${1:?usage: build-mingw-libs.sh <cache folder>}")
host=x86_64-w64-mingw32
prefix=$cache/prefix
jobs=${JOBS:-2}
toolchain=$(realpath "$(dirname "$0")/../cmake/WindowsToolchain.cmake")
mkdir -p "$cache/src" "$prefix/include" "$prefix/lib"

# Through ccache when there is one, so a fresh build folder recompiles from the cache.
export CC=$host-gcc-posix
launcher=()
if command -v ccache > /dev/null; then
    export CC="ccache $CC" CCACHE_BASEDIR=$cache CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Debian's source packages through a private deb-src list and apt state under the cache.
fetch_source() {
    local package=$1 apt=$cache/apt
    if [ ! -f "$apt/updated" ]; then
        mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/sources.list.d"
        cat > "$apt/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
SOURCES
        apt-get "${apt_options[@]}" update > "$apt/update.log"
        touch "$apt/updated"
    fi
    (cd "$cache/src" && apt-get "${apt_options[@]}" source --only-source "$package" > "$cache/src/$package.log" 2>&1)
}
apt_options=(
    -o "Dir::Etc::SourceList=$cache/apt/sources.list"
    -o "Dir::Etc::SourceParts=$cache/apt/sources.list.d"
    -o "Dir::State::Lists=$cache/apt/lists"
    -o "Dir::Cache=$cache/apt"
    -o "Dir::Cache::Archives=$cache/apt/archives"
    -o "APT::Sandbox::User=root"
    -qq
)

source_folder() {
    find "$cache/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | sort | tail -n 1
}

build_libpng() {
    fetch_source libpng1.6
    local src build=$cache/build/libpng
    src=$(source_folder libpng1.6)
    rm -rf "$build" && mkdir -p "$build"
    (cd "$build" && "$src/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static \
        --disable-dependency-tracking CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" > configure.log \
        && make -j"$jobs" > make.log && make install > install.log)
}

build_libjpeg() {
    fetch_source libjpeg-turbo
    local src build=$cache/build/libjpeg-turbo
    src=$(source_folder libjpeg-turbo)
    rm -rf "$build" && mkdir -p "$build"
    (cd "$build" && cmake -S "$src" -B . -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF \
        -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JPEG8=OFF > configure.log \
        && cmake --build . -j"$jobs" > make.log && cmake --install . > install.log)
    # JUCE's JPEG loader includes the library's internal header, and reads jpeglib.h inside a
    # namespace of its own after the Windows headers: `boolean` must be declared there too, not
    # only when the Windows headers have not declared it globally.
    cp "$src/jpegint.h" "$prefix/include/"
    sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
        "$prefix/include/jconfig.h"
    grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"
}

build_fftw() {
    fetch_source fftw3
    local src build=$cache/build/fftw3
    src=$(source_folder fftw3)
    rm -rf "$build" && mkdir -p "$build"
    (cd "$build" && "$src/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static \
        --enable-float --enable-sse2 --with-our-malloc --disable-fortran --disable-doc \
        --disable-dependency-tracking > configure.log \
        && make -j"$jobs" > make.log && make install > install.log)
}

for library in libpng libjpeg fftw; do
    stamp=$cache/$library.built
    if [ -f "$stamp" ]; then
        continue
    fi
    echo "mingw libraries: building $library"
    "build_$library"
    touch "$stamp"
done
echo "mingw libraries: ready in $prefix"
