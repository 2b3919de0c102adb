#!/usr/bin/env bash
# Installs what building and testing vudarido needs, when it is missing:
# a C++17 compiler, CMake and GoogleTest, mbedTLS's libmbedcrypto (the network
# transport's crypto, linked statically into the tool), libfyaml (the FRU
# descriptions' YAML parser, linked statically too), FreeIPMI's ipmi-fru (an
# independent decoder of the images the descriptions make), and for vudarido.efi
# gnu-efi, OVMF and mtools. Safe to run again.
set -euo pipefail
. "$(dirname "$0")/apt-missing.sh"
need=()
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -e /usr/include/mbedtls/md.h ] || need+=(libmbedtls-dev)
[ -e /usr/include/libfyaml.h ] || need+=(libfyaml-dev)
command -v ipmi-fru >/dev/null 2>&1 || need+=(freeipmi-tools)
# vudarido.efi and its test in QEMU's UEFI firmware (QEMU: .ci/e2e-deps.sh).
[ -e /usr/include/efi/efi.h ] || need+=(gnu-efi)
[ -e /usr/share/OVMF/OVMF_CODE_4M.fd ] || need+=(ovmf)
command -v mcopy >/dev/null 2>&1 || need+=(mtools)
# The --json document's test pipes it to jq, as the README does.
command -v jq >/dev/null 2>&1 || need+=(jq)
install_missing deps "${need[@]}"
