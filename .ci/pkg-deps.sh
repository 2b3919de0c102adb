#!/usr/bin/env bash
# Installs what the package test (CTest label pkg) and the manual page check
# need, when it is missing: dpkg-dev, debhelper and lintian to build and check
# the Debian package, groff and man-db to check and render the manual page.
# Safe to run again.
set -euo pipefail
. "$(dirname "$0")/apt-missing.sh"
need=()
command -v dpkg-buildpackage >/dev/null 2>&1 || need+=(dpkg-dev)
command -v dh >/dev/null 2>&1 || need+=(debhelper)
command -v lintian >/dev/null 2>&1 || need+=(lintian)
command -v groff >/dev/null 2>&1 || need+=(groff-base)
command -v man >/dev/null 2>&1 || need+=(man-db)
command -v readelf >/dev/null 2>&1 || need+=(binutils)
install_missing pkg-deps "${need[@]}"
