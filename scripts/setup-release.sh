#!/usr/bin/env bash
# Installs what `make release` and `make release-test` need besides the two builds' own packages:
# NSIS for the Windows installer, dpkg-dev (dpkg-shlibdeps) and lintian for the Debian package,
# desktop-file-utils to check its menu entry, lilv-utils to look at the packaged LV2 bundle, and
# unzip and a virtual display for the tests. Idempotent: packages already installed are left alone.
set -euo pipefail

exec bash "$(dirname "$0")/setup.sh" nsis lintian dpkg-dev desktop-file-utils lilv-utils unzip xvfb xauth
