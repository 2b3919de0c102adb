#!/bin/sh
# Installs what the VM benchmark compares against: Debian's ipmitool. Only the
# benchmark needs it; neither the product nor CI does. The VM itself (QEMU,
# busybox-static, the Debian kernel) comes from .ci/e2e-deps.sh.
set -eu
if command -v ipmitool >/dev/null 2>&1; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "install-ipmitool.sh: run as root (apt-get install ipmitool)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends ipmitool || {
  apt-get update
  apt-get install -y --no-install-recommends ipmitool
}
command -v ipmitool
