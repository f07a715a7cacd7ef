#!/usr/bin/env bash
# The release tests: the downloads in <dist> (scripts/release.sh) as a user gets them. The Debian
# package is checked by lintian, unpacked and loaded; the archives are listed; the Windows
# installer is run under Wine in a fresh prefix over an older version, its VST3 loaded from where
# it installed it, and uninstalled. Uses the build folders' host tool and Windows test program.
#
# Usage: test-release.sh <dist folder> <linux build folder> <windows build folder>
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dist=$(realpath "${1:?usage: test-release.sh <dist> <linux build> <windows build>}")
linux=$(realpath "${2:?usage: test-release.sh <dist> <linux build> <windows build>}")
windows=$(realpath "${3:?usage: test-release.sh <dist> <linux build> <windows build>}")

# Wine's windows need a display: the whole run goes inside a virtual one.
if [ -z "${VESPERINE_IN_DISPLAY:-}" ]; then
    VESPERINE_IN_DISPLAY=1 exec xvfb-run -a "$0" "$@"
fi

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$linux/CPackConfig.cmake")
deb=$dist/vesperine_${version}_amd64.deb
tarball=$dist/Vesperine-$version-Linux-x86_64.tar.gz
zip=$dist/Vesperine-$version-Windows-x64.zip
setup=$dist/Vesperine-$version-Windows-x64-Setup.exe
lv2_uri=https://halvorn.invalid/plugins/vesperine

work=$(mktemp -d)
trap '/usr/lib/wine/wineserver -k > /dev/null 2>&1; rm -rf "$work"' EXIT
passed=0
failed=0

# check NAME: runs the test function NAME, its output kept for when it fails.
check() {
    local name=$1 start=$SECONDS
    if "$name" > "$work/$name.log" 2>&1; then
        echo "PASS $name ($((SECONDS - start)) s)"
        passed=$((passed + 1))
    else
        echo "FAIL $name"
        sed 's/^/    /' "$work/$name.log"
        failed=$((failed + 1))
    fi
}
expect_file() { [ -e "$1" ] || { echo "missing: $1"; return 1; }; }
expect_absent() { [ ! -e "$1" ] || { echo "still there: $1"; return 1; }; }
expect_text() { grep -qF -- "$1" || { echo "expected '$1'"; return 1; }; }

# --- Every download -------------------------------------------------------------------------
checksums_verify() {
    (cd "$dist" && sha256sum --check --strict SHA256SUMS) || return 1
    for file in "$deb" "$tarball" "$zip" "$setup"; do
        grep -qF " $(basename "$file")" "$dist/SHA256SUMS" || { echo "SHA256SUMS lacks $file"; return 1; }
    done
}

# --- The Debian package ---------------------------------------------------------------------
deb_has_no_lintian_errors() {
    lintian --fail-on error "$deb"
}

deb_installs_where_hosts_look() {
    dpkg-deb --field "$deb" Version | expect_text "$version" || return 1
    dpkg-deb --fsys-tarfile "$deb" | tar -t > "$work/deb.list"
    dpkg -x "$deb" "$work/deb"
    local file
    for file in usr/lib/vst3/Vesperine.vst3/Contents/x86_64-linux/Vesperine.so \
        usr/lib/vst3/Vesperine.vst3/Contents/Resources/Readme.txt usr/lib/lv2/Vesperine.lv2/libVesperine.so \
        usr/lib/lv2/Vesperine.lv2/manifest.ttl usr/bin/vesperine usr/bin/vesperine-render \
        usr/share/applications/vesperine.desktop usr/share/icons/hicolor/256x256/apps/vesperine.png \
        usr/share/man/man1/vesperine-render.1.gz usr/share/doc/vesperine/changelog.gz \
        usr/share/doc/vesperine/THIRD-PARTY-NOTICES.gz; do
        expect_file "$work/deb/$file" || return 1
    done
    head -n 1 "$work/deb/usr/share/doc/vesperine/copyright" \
        | expect_text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" || return 1
    zcat "$work/deb/usr/share/doc/vesperine/changelog.gz" | head -n 1 | expect_text "vesperine ($version)" || return 1
    desktop-file-validate "$work/deb/usr/share/applications/vesperine.desktop"
}

deb_vst3_loads_in_a_host() {
    "$linux/vesperine-host" info "$work/deb/usr/lib/vst3/Vesperine.vst3" > "$work/info.txt" || return 1
    cat "$work/info.txt"
    expect_text "Version: $version" < "$work/info.txt" && expect_text "Vendor: HALVORN" < "$work/info.txt"
}

deb_lv2_is_found_by_lv2_hosts() {
    LV2_PATH=$work/deb/usr/lib/lv2 lv2info "$lv2_uri" > "$work/lv2info.txt" || return 1
    cat "$work/lv2info.txt"
    expect_text "Name:              Vesperine" < "$work/lv2info.txt"
}

deb_programs_run() {
    "$work/deb/usr/bin/vesperine-render" --version | expect_text "vesperine-render $version" || return 1
    "$work/deb/usr/bin/vesperine-render" "$root/resources/demo/hello_there.wav" --position 4.0 \
        --output "$work/render/hello_there" || return 1
    expect_file "$work/render/hello_there_swell.wav"
}

# Every library an ELF file of the package needs comes from a package that Depends names.
deb_depends_cover_every_library() {
    local depends elf library path file package
    depends=$(dpkg-deb --field "$deb" Depends)
    echo "Depends: $depends"
    for elf in $(find "$work/deb" -type f \( -name '*.so' -o -path '*/bin/*' \)); do
        for library in $(objdump -p "$elf" | awk '/NEEDED/ { print $2 }') libX11.so.6 libXext.so.6; do
            path=$(ldconfig -p | awk -v name="$library" '$1 == name && /x86-64/ { print $NF; exit }')
            # dpkg knows a library by the folder it was packaged in, /lib or /usr/lib.
            file=$(dirname "$path")/$(basename "$(readlink -f "$path")")
            package=$( (dpkg -S "$file" || dpkg -S "/usr${file#/usr}" || dpkg -S "${file#/usr}") 2> /dev/null \
                | head -n 1 | cut -d: -f1)
            [ -n "$package" ] || { echo "$elf: no package provides $library"; return 1; }
            echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -qxF "$package" \
                || { echo "$elf needs $library from $package, which Depends lacks"; return 1; }
        done
    done
}

# --- The archives ---------------------------------------------------------------------------
tarball_holds_bundles_programs_and_texts() {
    local top=Vesperine-$version-Linux-x86_64 entry
    tar -tzf "$tarball" > "$work/tar.list" || return 1
    for entry in Vesperine.vst3/Contents/x86_64-linux/Vesperine.so Vesperine.lv2/manifest.ttl vesperine \
        vesperine-render LICENSE THIRD-PARTY-NOTICES CHANGELOG.md INSTALL.txt; do
        grep -qx "$top/$entry" "$work/tar.list" || { echo "no $top/$entry"; return 1; }
    done
    tar -xzf "$tarball" -C "$work" && expect_text "~/.vst3" < "$work/$top/INSTALL.txt" \
        && "$work/$top/vesperine-render" --version | expect_text "vesperine-render $version"
}

zip_holds_bundle_programs_and_texts() {
    local top=Vesperine-$version-Windows-x64 entry
    unzip -Z1 "$zip" > "$work/zip.list" || return 1
    for entry in Vesperine.vst3/Contents/x86_64-win/Vesperine.vst3 Vesperine.vst3/Contents/Resources/Readme.txt \
        Vesperine.exe vesperine-render.exe LICENSE.txt THIRD-PARTY-NOTICES.txt CHANGELOG.md INSTALL.txt; do
        grep -qx "$top/$entry" "$work/zip.list" || { echo "no $top/$entry"; return 1; }
    done
    unzip -q "$zip" -d "$work/zip"
}

# --- The Windows installer under Wine -------------------------------------------------------
export WINEPREFIX=$work/wine HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
drive_c=$WINEPREFIX/drive_c
vst3_bundle="$drive_c/Program Files/Common Files/VST3/Vesperine.vst3"
program_folder="$drive_c/Program Files/HALVORN/Vesperine"
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vesperine.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vesperine'
preset=$HOME/Documents/HALVORN/Vesperine/Presets/Mine.xml

# Runs a Windows program and waits until every process it started has ended.
run_windows() {
    "$wine" "$@" < /dev/null
    local status=$?
    "$wineserver" -w
    return $status
}

# A fresh prefix with a preset of the user's, then an older version installed whose bundle holds a
# file the new one does not have.
older_version_installed() {
    mkdir -p "$(dirname "$preset")" && echo "<PARAMETERS/>" > "$preset"
    "$wineserver" -p > /dev/null 2>&1 < /dev/null
    run_windows wineboot --init > /dev/null 2>&1
    local stage=$work/zip/Vesperine-$version-Windows-x64
    touch "$stage/Vesperine.vst3/Contents/Resources/Old.txt"
    makensis -V1 -X"SetCompressor zlib" -DVERSION=0.9.0 -DSTAGE="$stage" -DICON="$root/resources/icon.ico" \
        -DSIDE="$root/resources/installer_side.bmp" -DOUTFILE="$work/Vesperine-0.9.0-Setup.exe" "$root/packaging/windows/Vesperine.nsi" || return 1
    rm "$stage/Vesperine.vst3/Contents/Resources/Old.txt"
    run_windows "$work/Vesperine-0.9.0-Setup.exe" /S || return 1
    expect_file "$vst3_bundle/Contents/Resources/Old.txt"
}

installer_replaces_the_older_version() {
    run_windows "$setup" /S || return 1
    local file
    for file in "$vst3_bundle/Contents/x86_64-win/Vesperine.vst3" "$vst3_bundle/Contents/Resources/Readme.txt" \
        "$program_folder/Vesperine.exe" "$program_folder/vesperine-render.exe" "$program_folder/LICENSE.txt" \
        "$program_folder/THIRD-PARTY-NOTICES.txt" "$program_folder/Uninstall.exe" "$start_menu"; do
        expect_file "$file" || return 1
    done
    expect_absent "$vst3_bundle/Contents/Resources/Old.txt" || return 1
    # Windows shows the version in each file's properties.
    for file in "$setup" "$vst3_bundle/Contents/x86_64-win/Vesperine.vst3" "$program_folder/Vesperine.exe" \
        "$program_folder/vesperine-render.exe"; do
        [ "$(strings -el "$file" | grep -A1 -x FileVersion | sed -n 2p)" = "$version" ] \
            || { echo "$file: file version is not $version"; return 1; }
    done
    "$wine" reg query "$uninstall_key" > "$work/uninstall-key.txt" || return 1
    cat "$work/uninstall-key.txt"
    local value
    for value in "DisplayName    REG_SZ    Vesperine" "DisplayVersion    REG_SZ    $version" \
        "Publisher    REG_SZ    HALVORN" "DisplayIcon    REG_SZ    C:\\Program Files\\HALVORN\\Vesperine\\Vesperine.ico" \
        "EstimatedSize    REG_DWORD" "QuietUninstallString    REG_SZ"; do
        expect_text "$value" < "$work/uninstall-key.txt" || return 1
    done
}

installed_vst3_loads_in_the_windows_host() {
    VESPERINE_TEST_VST3_BUNDLE='C:\Program Files\Common Files\VST3\Vesperine.vst3' run_windows \
        "$windows/vesperine_tests.exe" \
        --gtest_filter='HostedPlugin.IdentityAsTheHostSeesIt:HostedPlugin.RestoredTakePlaysItsSwellAtTheTimelinePlace:WindowsBundle.*'
}

installed_renderer_runs() {
    run_windows "$program_folder/vesperine-render.exe" --version | tr -d '\r' | expect_text "vesperine-render $version"
}

uninstaller_removes_everything_but_the_users_presets() {
    run_windows "$program_folder/Uninstall.exe" /S || return 1
    local file
    for file in "$vst3_bundle" "$program_folder" "$drive_c/Program Files/HALVORN" "$start_menu"; do
        expect_absent "$file" || return 1
    done
    if "$wine" reg query "$uninstall_key" > /dev/null 2>&1; then
        echo "the Add/Remove Programs entry is still there"
        return 1
    fi
    expect_file "$preset"
}

start=$SECONDS
for test in checksums_verify deb_has_no_lintian_errors deb_installs_where_hosts_look deb_vst3_loads_in_a_host \
    deb_lv2_is_found_by_lv2_hosts deb_programs_run deb_depends_cover_every_library \
    tarball_holds_bundles_programs_and_texts zip_holds_bundle_programs_and_texts older_version_installed \
    installer_replaces_the_older_version installed_vst3_loads_in_the_windows_host installed_renderer_runs \
    uninstaller_removes_everything_but_the_users_presets; do
    check "$test"
done
echo "release tests: $((SECONDS - start)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
