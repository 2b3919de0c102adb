#!/usr/bin/env bash
# Installs what the DOS build and its tests need, when it is missing: g++'s
# 32-bit headers for -m16 (gcc-multilib, g++-multilib), DOSBox and Bochs with
# its BIOS images. Safe to run again.
set -euo pipefail
. "$(dirname "$0")/apt-missing.sh"
need=()
dpkg -s g++-multilib >/dev/null 2>&1 || need+=(gcc-multilib g++-multilib)
command -v dosbox >/dev/null 2>&1 || need+=(dosbox)
# bochs-term meets its need of a display library at the least cost (the test
# uses rfb, which the bochs package holds, without a client).
command -v bochs >/dev/null 2>&1 || need+=(bochs bochs-term bochsbios vgabios)
[ -e /usr/share/bochs/BIOS-bochs-latest ] || need+=(bochsbios)
[ -e /usr/share/vgabios/vgabios.bin ] || need+=(vgabios)
command -v python3 >/dev/null 2>&1 || need+=(python3)
install_missing dos-deps "${need[@]}"
