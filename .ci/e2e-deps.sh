#!/usr/bin/env bash
# Installs what the end-to-end tests need, when it is missing:
#   - qemu-system-x86 (qemu-system-x86_64) and busybox-static, with apt-get;
#   - the kernel of Debian's linux-image-amd64, unpacked (not installed) with
#     dpkg-deb -x into a cache directory, $VUDARIDO_E2E_CACHE or
#     /var/cache/vudarido-e2e by default. The e2e harness looks there;
#   - vmlinux-<version> beside it, the uncompressed kernel taken out of the
#     bzImage once, which QEMU boots directly (no decompression in each boot).
#   - at the end, through their own scripts, the tools of the other
#     end-to-end labels (dos, pkg, lan, fleet).
# Safe to run again: each part is skipped when it is already in place.
# Exits non-zero when something could not be installed.
set -euo pipefail

cache=${VUDARIDO_E2E_CACHE:-/var/cache/vudarido-e2e}
export DEBIAN_FRONTEND=noninteractive

updated=0
apt_update() {
  if [ "$updated" = 0 ]; then
    apt-get update -q
    updated=1
  fi
}

need=()
command -v qemu-system-x86_64 >/dev/null 2>&1 || need+=(qemu-system-x86)
command -v xz >/dev/null 2>&1 || need+=(xz-utils)
dpkg -s busybox-static >/dev/null 2>&1 || need+=(busybox-static)  # the plain busybox is dynamic
if [ ${#need[@]} -gt 0 ]; then
  apt_update
  echo "e2e-deps: installing ${need[*]}"
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi

# The kernel: linux-image-amd64 is a metapackage; the image is in the package
# it depends on (linux-image-<version>-amd64).
if ! ls "$cache"/kernel/boot/vmlinuz-* >/dev/null 2>&1; then
  apt_update
  image=$(apt-cache depends linux-image-amd64 | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n1)
  if [ -z "$image" ]; then
    echo "e2e-deps: cannot tell which kernel package linux-image-amd64 depends on" >&2
    exit 1
  fi
  echo "e2e-deps: unpacking $image into $cache/kernel"
  work=$(mktemp -d)
  chmod 755 "$work"  # apt-get download fetches as the _apt user
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get download -q "$image")
  rm -rf "$cache/kernel.new"
  mkdir -p "$cache/kernel.new"
  dpkg-deb -x "$work"/"$image"_*.deb "$cache/kernel.new"
  rm -rf "$cache/kernel"
  mv "$cache/kernel.new" "$cache/kernel"
fi
kernel=$(ls "$cache"/kernel/boot/vmlinuz-* | head -n1)
echo "e2e-deps: kernel $kernel"

# The bzImage carries the kernel as one XZ stream; the Debian kernel has a PVH
# entry point (announced in a "Xen" ELF note), so QEMU can boot the ELF file
# itself. A kernel without one is left as it is and boots as a bzImage.
vmlinux=$(dirname "$kernel")/vmlinux-${kernel##*/vmlinuz-}
if [ ! -s "$vmlinux" ]; then
  offset=$(LC_ALL=C grep -abo -m1 -P '\xfd7zXZ\x00' "$kernel" | head -n1 | cut -d: -f1)
  if [ -n "$offset" ]; then
    tail -c +$((offset + 1)) "$kernel" | xz -dc --single-stream >"$vmlinux.new" 2>/dev/null || true
    if [ "$(head -c4 "$vmlinux.new" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] && grep -q Xen "$vmlinux.new"; then
      mv "$vmlinux.new" "$vmlinux"
    fi
    rm -f "$vmlinux.new"
  fi
fi
if [ -s "$vmlinux" ]; then
  echo "e2e-deps: uncompressed kernel $vmlinux"
else
  echo "e2e-deps: no uncompressed kernel could be taken out of $kernel; the VM boots the bzImage"
fi

# The other end-to-end labels' tools, so that the README's test command runs
# every test on a fresh machine: the DOS build's compiler headers and its
# emulators (label dos), the package test's tools (pkg), the network
# transport's peers (lan) and Ansible with pytest (fleet).
here=$(dirname "$0")
bash "$here/dos-deps.sh"
bash "$here/pkg-deps.sh"
bash "$here/lan-deps.sh"
bash "$here/fleet-deps.sh"
