#!/usr/bin/env bash
# Installs what the network transport needs, when it is missing: mbedTLS's
# libmbedcrypto (linked statically into the tool), and for its tests
# OpenIPMI's ipmi_sim (a BMC on loopback) and ipmitool (an independent
# RMCP+ client). Safe to run again.
set -euo pipefail
. "$(dirname "$0")/apt-missing.sh"
need=()
[ -e /usr/include/mbedtls/md.h ] || need+=(libmbedtls-dev)
command -v ipmi_sim >/dev/null 2>&1 || need+=(openipmi)
command -v ipmitool >/dev/null 2>&1 || need+=(ipmitool)
install_missing lan-deps "${need[@]}"
