#!/usr/bin/env bash
# Makes the downloads from the two build folders as they are: CPack's Debian package and tarball
# (Linux build) and ZIP (Windows build), the NSIS installer of the Windows build's files, lintian's
# report on the Debian package, and SHA256SUMS. `make release` builds both folders first.
#
# Usage: release.sh <linux build folder> <windows build folder> <dist folder>
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
linux=$(realpath "${1:?usage: release.sh <linux build> <windows build> <dist>}")
windows=$(realpath "${2:?usage: release.sh <linux build> <windows build> <dist>}")
dist=$(realpath -m "${3:?usage: release.sh <linux build> <windows build> <dist>}")

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$linux/CPackConfig.cmake")
windows_version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$windows/CPackConfig.cmake")
if [ -z "$version" ] || [ "$version" != "$windows_version" ]; then
    echo "release: the builds disagree on the version ('$version' and '$windows_version'): configure both again" >&2
    exit 1
fi

rm -rf "$dist"
mkdir -p "$dist"
for build in "$linux" "$windows"; do
    echo "release: packing $build"
    rm -rf "$build/packages"
    (cd "$build" && cpack -B "$build/packages" > "$build/packages.log") || { cat "$build/packages.log" >&2; exit 1; }
done
cp "$linux/packages/vesperine_${version}_amd64.deb" "$linux/packages/Vesperine-$version-Linux-x86_64.tar.gz" \
    "$windows/packages/Vesperine-$version-Windows-x64.zip" "$dist/"

# The installer takes the same files as the ZIP.
echo "release: making the Windows installer"
stage=$windows/packages/installer-files
cmake --install "$windows" --component portable --prefix "$stage" > /dev/null
setup=Vesperine-$version-Windows-x64-Setup.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$root/resources/icon.ico" \
    -DSIDE="$root/resources/installer_side.bmp" -DOUTFILE="$dist/$setup" \
    "$root/packaging/windows/Vesperine.nsi"

echo "release: lintian vesperine_${version}_amd64.deb"
lintian --fail-on error --display-info "$dist/vesperine_${version}_amd64.deb"

(cd "$dist" && sha256sum -- *.deb *.tar.gz *.zip *.exe > SHA256SUMS)
echo "release: in $dist"
ls -l "$dist"
