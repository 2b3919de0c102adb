#!/usr/bin/env python3
"""CTest e2e.box: --list and --all in the Linux VM against the box
(e2e/lan/box/box.py: OpenIPMI's ipmi_sim with the BMC at 20h, a satellite
controller at 30h and six FRU devices) behind QEMU's ipmi-bmc-extern on an ISA
KCS interface; ipmitool in the guest, on the kernel driver, as the peer.

Cases, in one boot:
- --list over the KCS ports (no driver loaded): every device in the list's
  order with its size, the satellite's read through the BMC (Send Message and
  the receive message queue), the physical device listed and not read;
- --all -o DIR/ over the KCS ports: one backup per readable device, each equal
  to the device's file byte for byte, and no other file;
- with ipmi_si and ipmi_devintf loaded: ipmitool fru print names every device
  the tool listed, --kernel --list lists the same devices, the satellite's
  through the driver, and --kernel --all -o kout/ saves the same bytes.

    run_box_vm.py --vudarido build/vudarido --work DIR

Exit 0 when every case passed, 1 when one failed, 77 when QEMU, the kernel or
ipmi_sim is missing."""

import argparse
import re
import shutil
import sys
from pathlib import Path

from vudarido_e2e import bench, vm
from vudarido_e2e.cases import IPMI_MODULES, SKIP

sys.path.insert(0, str(Path(__file__).resolve().parent / "lan" / "box"))
import box  # noqa: E402

BANNER = ("VUDARIDO FRU Inventory Area Utility, Version 1.0\n"
          "Copyright (c) 2026 The VUDARIDO Authors\n\n")


def list_order():
    """The devices in the list's order: the BMC's device 0, then those the
    repository names, in its order (the MC locators first), each once."""
    by_key = {(d.controller, d.device_id, d.physical_address): d for d in box.DEVICES}
    order = [by_key[(box.BMC_ADDRESS, 0, None)]]
    for address, _, _, _ in box.CONTROLLERS:
        d = by_key[(address, 0, None)]
        if d not in order:
            order.append(d)
    order += [d for d in box.DEVICES if d not in order]
    return order


def row(d, area):
    device = "-" if d.physical_address is not None else f"{d.device_id:X}"
    entity = f"{d.entity[0]}.{d.entity[1]}"
    return f"  {d.controller:02X}h   0   {device:<2}  {entity:<6}  {d.name:<16}  {area}"


def expected_list() -> str:
    lines = [f"  FRU Devices: {len(box.DEVICES)} (SDR repository: {len(box.records())} records)",
             "  ADDR  CH  ID  ENTITY  NAME              AREA"]
    for d in list_order():
        if d.physical_address is not None:
            area = (f"not read: a physical FRU device (slave address {d.physical_address:02X}h on "
                    f"private bus {d.private_bus} of the controller at {d.controller:02X}h), "
                    "which FRU commands do not reach")
        else:
            area = f"{d.size} bytes"
        lines.append(row(d, area))
    return BANNER + "\n".join(lines) + "\n"


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--vudarido", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    try:
        tools = vm.find_tools()
        files = bench.ipmitool_files()
    except vm.Missing as e:
        print(f"skipped: {e}")
        return SKIP
    if shutil.which("ipmi_sim") is None:
        print("skipped: ipmi_sim is not installed (Debian: openipmi)")
        return SKIP
    work = Path(a.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    files["/bin/vudarido"] = a.vudarido
    for m in IPMI_MODULES:
        files[f"/lib/modules/{m}.ko"] = tools.module(m)
    backups = [f"out/fru-{d.controller:02x}-{d.device_id:02x}.bin" for d in list_order()
               if box.readable(d)]
    commands = [
        vm.Command("vudarido --list"),
        vm.Command("mkdir out && vudarido --all -o out/ && ls out", fetch=backups),
        vm.Command(" && ".join(f"insmod /lib/modules/{m}.ko" for m in IPMI_MODULES) +
                   " && i=0; until [ -e /dev/ipmi0 ]; do i=$((i+1)); [ $i -gt 50 ] && exit 1;"
                   " sleep 0.1; done"),
        vm.Command("ipmitool fru print"),
        vm.Command("vudarido --kernel --list"),
        vm.Command("mkdir kout && vudarido --kernel --all -o kout/",
                   fetch=[p.replace("out/", "kout/") for p in backups]),
    ]
    b = box.start_box(work / "box", vm_port=box.free_tcp_port())
    failures = []

    def check(ok: bool, what: str, detail: str = "") -> None:
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)
            if detail:
                print("     " + detail.replace("\n", "\n     "))

    try:
        result = vm.boot(tools, files, commands, box.vm_args(b.vm_port), timeout=240,
                         keep_dir=str(work / "vm"))
    except vm.BootFailed as e:
        print(f"BOOT FAILED: {e}\n{e.console[-3000:]}")
        b.stop()
        return 1
    finally:
        files_before = {k: p.read_bytes() for k, p in b.files.items()}
        b.stop()
    r = result.records
    out = r[0].stdout.decode(errors="replace")
    check(r[0].status == 0 and out == expected_list(),
          "--list over the KCS ports: every device, the satellite's through the BMC",
          f"status {r[0].status}\n{out}\n--- expected\n{expected_list()}"
          f"\n--- stderr\n{r[0].stderr.decode(errors='replace')}")
    check(r[1].status == 0, f"--all -o out/ exits 0 ({r[1].status})",
          r[1].stderr.decode(errors="replace"))
    listed = r[1].stdout.decode(errors="replace").split("FRU Devices Read: ")[-1]
    check(sorted(listed.split()[3:]) == sorted(Path(p).name for p in backups),
          "out/ holds one backup per readable device and nothing else", listed)
    for path in backups:
        address, device = (int(x, 16) for x in Path(path).stem.split("-")[1:])
        check(r[1].files.get(path) == files_before[(address, device)],
              f"{path} equals the device's file byte for byte")
    check(r[2].status == 0, "ipmi_si and ipmi_devintf loaded", r[2].stderr.decode(errors="replace"))
    peer = r[3].stdout.decode(errors="replace")
    names = re.findall(r"FRU Device Description : (.*?)\s*(?:\(ID \d+\))?\s*$", peer, re.M)
    check(len(names) == sum(box.readable(d) for d in box.DEVICES),
          f"ipmitool prints every readable device: {names}", peer)
    for name in names:
        shown = "BMC" if name == "Builtin FRU Device" else name
        check(f"  {shown}  " in out, f"the tool's list names {name!r} too")
    kernel = r[4].stdout.decode(errors="replace")
    expected_kernel = expected_list()
    check(r[4].status == 0 and kernel == expected_kernel,
          "--kernel --list: the same devices through /dev/ipmi0",
          f"{kernel}\n--- expected\n{expected_kernel}\n--- stderr\n"
          f"{r[4].stderr.decode(errors='replace')}")
    check(r[5].status == 0, f"--kernel --all -o kout/ exits 0 ({r[5].status})",
          r[5].stderr.decode(errors="replace"))
    for path in backups:
        address, device = (int(x, 16) for x in Path(path).stem.split("-")[1:])
        kpath = path.replace("out/", "kout/")
        check(r[5].files.get(kpath) == files_before[(address, device)],
              f"{kpath} (through /dev/ipmi0) equals the device's file byte for byte")
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
