#!/usr/bin/env python3
"""End-to-end test: the static vudarido against QEMU's emulated KCS BMC.

Each machine below is one boot of a Debian kernel under qemu-system-x86_64
(software emulation) with an emulated BMC (ipmi-bmc-sim) on an ISA KCS
interface, or none. Its cases run one after another in that boot: every case
is a vudarido command line whose standard output is compared exactly, whose
exit status is checked, and whose output files are brought back and compared
byte for byte with cmp. Where a machine runs with a port log (QEMU's trace of
every I/O access), a case can also check which accesses the tool made to the
KCS ports.

Run by hand, it boots the machines in parallel and prints every case:

    run_e2e.py --vudarido build/vudarido [--work-dir DIR] [--only NAME...] [--jobs N]

Exit status: 0 when every case passed, 1 when one failed, 77 (skipped) when
QEMU, busybox-static or the unpacked kernel is missing (see .ci/e2e-deps.sh).

Under CTest each machine and each case is a test of its own (e2e/CMakeLists.txt
asks --list for them): the machine's test boots it and leaves every case's
verdict in the results directory, and each case's test reports its verdict, so
a failure names its case:

    run_e2e.py --list                       # "machine case" lines
    run_e2e.py --vudarido V --results DIR --machine NAME
    run_e2e.py --results DIR --case NAME/CASE

A machine's test fails only when its boot or setup does; a case's test fails
when its case does, and is skipped when its machine was.
"""

import argparse
import concurrent.futures
import dataclasses
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import importlib.util
from typing import Callable, Dict, List, Optional

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
from vudarido_e2e import vm  # noqa: E402
from vudarido_e2e.cases import IPMI_MODULES, SKIP, Case, Machine, pattern, sample_fru  # noqa: E402
from vudarido_e2e import kcs  # noqa: E402
from vudarido_e2e.kcs import ALT_BASE, DATA, STATUS, fmt_access  # noqa: E402
from vudarido_e2e.lines import (BANNER, CHECK_PASSED, QUERY_FAILED, SAVE_FAILED, SAVED, SWITCHED,  # noqa: E402
                                UPDATE_FAILED, UPDATED, USAGE, VERIFIED)

IPMI_SETUP = [" && ".join(f"insmod /lib/modules/{m}.ko" for m in IPMI_MODULES),
              "i=0; until [ -e /dev/ipmi0 ] && grep -q ipmi_si /proc/ioports; do i=$((i+1));"
              " [ $i -gt 50 ] && exit 1; sleep 0.1; done; ls -l /dev/ipmi0; grep -B2 ipmi_si /proc/ioports"]

# The query's frame on the wire (IPMI KCS write transfer): WRITE_START to the
# status port, NetFn 0x0A << 2 and the command 0x10 to the data port, WRITE_END,
# then the last byte (FRU device 0). After it, one READ (0x68) to the data port
# for each byte of the answer 2C 10 00 size-LSB size-MSB access (6 bytes).
QUERY_WRITES_DEV0 = ([("W", STATUS, 0x61), ("W", DATA, 0x28), ("W", DATA, 0x10),
                      ("W", STATUS, 0x62), ("W", DATA, 0x00)] + [("W", DATA, 0x68)] * 6)


# Two runs on the same ports at once; their outputs one after the other, the
# status 0 only when both succeeded.
TWO_AT_ONCE = ("vudarido -o one.bin >o1 2>e1 & first=$!; vudarido -o two.bin >o2 2>e2; second=$?; "
               "wait $first; first=$?; cat o1 o2; cat e1 e2 >&2; [ $first = 0 ] && [ $second = 0 ]")


def load_box():
    """e2e/lan/box/box.py, the box's module (its own folder is not on the path)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lan", "box", "box.py")
    spec = importlib.util.spec_from_file_location("box", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def box_image(controller: int, device_id: int) -> bytes:
    """The bytes the box starts a FRU device with."""
    box = load_box()
    return box.fru_image(next(d for d in box.DEVICES
                              if d.controller == controller and d.device_id == device_id
                              and box.readable(d)))


def with_board_serial(image: bytes, old: bytes, new: bytes) -> bytes:
    """The image with its board serial number replaced by one of the same
    length and the board info area's checksum made right again."""
    assert len(old) == len(new)
    start = image[3] * 8
    end = start + image[start + 1] * 8
    at = image.index(bytes([0xC0 | len(old)]) + old, start, end) + 1
    out = bytearray(image)
    out[at:at + len(new)] = new
    out[end - 1] = -sum(out[start:end - 1]) & 0xFF
    return bytes(out)


# --- port log checks ---

def no_access(log: List[tuple]) -> Optional[str]:
    touched = kcs.accesses(log)
    return f"{len(touched)} accesses to the KCS ports, first {fmt_access(touched[0])}" if touched else None


def status_reads_only(log: List[tuple]) -> Optional[str]:
    """IBF never clears: the write phase may only poll the status port, never write."""
    other = [a for a in kcs.accesses(log) if a[:2] != ("R", STATUS)]
    if other:
        return f"{len(other)} accesses other than status reads, first {fmt_access(other[0])}"
    return None if kcs.accesses(log) else "the status port was never read"


def writes_are(expected: List[tuple]) -> Callable[[List[tuple]], Optional[str]]:
    def check(log: List[tuple]) -> Optional[str]:
        writes = [a for a in kcs.accesses(log) if a[0] == "W"]
        if writes == expected:
            return None
        return ("writes to the KCS ports were " + " ".join(map(fmt_access, writes))
                + "; expected " + " ".join(map(fmt_access, expected)))
    return check


# --- the machines and their cases ---

def machines() -> List[Machine]:
    a1024 = pattern(1024, 1)
    img = pattern(333, 2)  # 5 writes of 64 bytes and a last one of 13
    img32 = pattern(1024, 9)  # the whole area, written in 32-byte pieces
    a65535 = pattern(65535, 3)
    full = pattern(65535, 4)
    odd = pattern(777, 5)  # 12 reads of 64 bytes and a last one of 9
    odd_dev1 = pattern(777, 6)
    a65 = pattern(65, 7)
    alt = pattern(300, 8)
    fru = sample_fru()
    sat0, sat1, bmc0 = box_image(0x30, 0), box_image(0x30, 1), box_image(0x20, 0)
    sat0_set = with_board_serial(sat0, b"BP-3030", b"BP-9999")

    return [
        Machine("area1024", "BMC with a 1024-byte FRU area at the default ports 0xCA2/0xCA3",
                [dict(fruareasize=1024, frudata=a1024)], port_log=True, inputs={"img.bin": img, "img32.bin": img32, "fru.bin": fru}, cases=[
                    Case("query", "query with neither -i nor -o", "-d 0", 0, BANNER,
                         stderr_has=["FRU device 0x00: 1024 bytes, byte access"],
                         ports=writes_are(QUERY_WRITES_DEV0)),
                    Case("save-1024", "save equals the 1024-byte area", "-o save.bin", 0,
                         BANNER + SAVED, files={"save.bin": a1024}),
                    Case("no-device", "-d names a FRU device that does not exist", "-d 1 -o nodev.bin", 1,
                         QUERY_FAILED, files={"nodev.bin": None}, stderr_has=["0xCC"]),
                    Case("update", "update with a 333-byte image, saving the area first", "-i img.bin -o before.bin",
                         0, BANNER + SAVED + UPDATED, files={"before.bin": a1024}),
                    Case("after-update", "save after the update: the image, then the area's old bytes",
                         "-o after.bin", 0, BANNER + SAVED, files={"after.bin": img + a1024[len(img):]}),
                    Case("write-size-32", "update in 32-byte pieces, backup and image verified",
                         "-i img32.bin -o before32.bin --write-size 32 --verify", 0,
                         BANNER + SAVED + UPDATED + VERIFIED,
                         files={"before32.bin": img + a1024[len(img):]}),
                    Case("after-write-size-32", "save after it equals the image", "-o after32.bin", 0,
                         BANNER + SAVED, files={"after32.bin": img32}),
                    Case("two-at-once", "two saves started at once: the second waits for the first, "
                         "neither transfer is spoilt", "", 0, (BANNER + SAVED) * 2,
                         files={"one.bin": img32, "two.bin": img32}, shell=TWO_AT_ONCE),
                    Case("fru-image", "write the sample FRU image, checked", "-i fru.bin --check", 0,
                         BANNER + CHECK_PASSED + UPDATED),
                    Case("set-serial", "--set board.serial: read, edit, check, write the changed piece, verify",
                         "--set board.serial=SN4242", 0, BANNER + CHECK_PASSED + UPDATED + VERIFIED,
                         stderr_has=["1 of 16 pieces written, 15 already right"]),
                    Case("after-set", "a save after it holds the edited image", "-o afterset.bin", 0,
                         BANNER + SAVED,
                         files={"afterset.bin": with_board_serial(fru, b"SN0001", b"SN4242") + img32[len(fru):]}),
                    Case("decode-set", "the saved area decodes with the new serial", "", 0,
                         "      Serial number     : CH-SERIAL-1\n      Serial number     : SN4242\n"
                         "      Serial number     : PRD-SN-1\n",
                         shell="vudarido --file afterset.bin --print | grep 'Serial number'"),
                ]),
        Machine("area65535", "BMC with the largest FRU area, 65535 bytes",
                [dict(fruareasize=65535, frudata=a65535)], inputs={"full.bin": full}, cases=[
                    Case("save-65535", "save equals the 65535-byte area", "-o save.bin", 0,
                         BANNER + SAVED, files={"save.bin": a65535}),
                    Case("update-65535", "update with an image as large as the area", "-i full.bin", 0,
                         BANNER + UPDATED),
                    Case("after-65535", "save after it equals the image", "-o after.bin", 0,
                         BANNER + SAVED, files={"after.bin": full}),
                ]),
        Machine("area777", "BMC with an odd area of 777 bytes and two FRU devices; "
                "a second BMC with a 65-byte area at 0xCB2/0xCB3",
                [dict(fruareasize=777, frudata=odd + odd_dev1),
                 dict(fruareasize=65, frudata=a65, ioport=0xCB2)], inputs={"img65.bin": pattern(65, 9)}, cases=[
                    Case("save-777", "save equals the 777-byte area of device 0", "-o save.bin", 0,
                         BANNER + SAVED, files={"save.bin": odd}),
                    Case("save-777-dev1", "-d 1 saves the second device of the data file", "-d 1 -o dev1.bin",
                         0, BANNER + SAVED, files={"dev1.bin": odd_dev1}),
                    # QEMU's BMC refuses a Read FRU Data at the area's last offset (it tests
                    # offset >= size - 1), so the 1-byte read at offset 64 of a 65-byte area
                    # ends with completion code 0xCC: the save must fail and leave no file.
                    Case("save-65-last-byte", "save of a 65-byte area: QEMU refuses the read of its last byte",
                         "-p1 CB2 -p2 CB3 -o a65.bin", 1, BANNER + SAVE_FAILED,
                         files={"a65.bin": None}, stderr_has=["0xCC"]),
                    # The same test guards Write FRU Data: the second write of a 65-byte
                    # image (1 byte at offset 64) is refused, so the update fails.
                    Case("update-65-last-byte", "update of a 65-byte area: QEMU refuses the write of its last byte",
                         "-p1 CB2 -p2 CB3 -i img65.bin", 1, BANNER + UPDATE_FAILED, stderr_has=["0xCC"]),
                ]),
        Machine("altports", f"the only KCS interface at {ALT_BASE:#x}/{ALT_BASE + 1:#x}",
                [dict(fruareasize=300, frudata=alt, ioport=ALT_BASE)], port_log=True, cases=[
                    Case("alt-save", "-p1/-p2 reach the interface at the other ports",
                         f"-p1 {ALT_BASE:X} -p2 {ALT_BASE + 1:X} -o alt.bin", 0, BANNER + SAVED,
                         files={"alt.bin": alt}, ports=no_access),
                    Case("alt-default-ports", "the default ports find nothing there", "-o def.bin", 1,
                         QUERY_FAILED, files={"def.bin": None}, seconds=(3.9, 6.5), ports=status_reads_only),
                ]),
        Machine("nobmc", "no IPMI device in the machine at all", [], port_log=True, cases=[
            Case("no-bmc", "the query fails within the bounded waits", "-d 0", 1, QUERY_FAILED,
                 seconds=(3.9, 6.5), ports=status_reads_only),
            Case("kernel-no-device", "--kernel without the kernel's IPMI device: nothing sent",
                 "--kernel -o k.bin", 1, QUERY_FAILED, files={"k.bin": None},
                 stderr_has=["IPMI device is missing", "ipmi_devintf"], seconds=(0, 2), ports=no_access),
        ]),
        Machine("kernel1024", "ipmi_si and ipmi_devintf loaded; BMC with a 1024-byte area",
                [dict(fruareasize=1024, frudata=a1024)], modules=IPMI_MODULES,
                setup=IPMI_SETUP, inputs={"img.bin": img}, cases=[
                    Case("kernel-save-1024", "--kernel saves the area through /dev/ipmi0",
                         "--kernel -o a.bin", 0, BANNER + SAVED, files={"a.bin": a1024}, stderr_is=""),
                    Case("switch-save-1024", "ipmi_si holds the ports: the run goes through the device",
                         "-o s.bin", 0, BANNER + SAVED, files={"s.bin": a1024}, stderr_is=SWITCHED),
                    Case("kernel-update-1024", "--kernel update with backup and --verify",
                         "--kernel -i img.bin -o b.bin --verify", 0, BANNER + SAVED + UPDATED + VERIFIED,
                         files={"b.bin": a1024}, stderr_is=""),
                    Case("kernel-after-1024", "save after it: the image, then the area's old bytes",
                         "--kernel -o after.bin", 0, BANNER + SAVED,
                         files={"after.bin": img + a1024[len(img):]}),
                    Case("kernel-no-device", "--kernel -d 1 names no FRU device (0xCC)",
                         "--kernel -d 1 -o nodev.bin", 1, QUERY_FAILED, files={"nodev.bin": None},
                         stderr_has=["Get FRU Inventory Area Info for FRU device 0x01", "0xCC"]),
                    Case("kernel-with-p1", "--kernel -p1 CA8 is refused with the usage text",
                         "--kernel -p1 CA8", 2, BANNER + "  ERROR: Incorrect usage for -p1 switch\n\n" + USAGE,
                         stderr_has=["-p1 cannot go with --kernel"]),
                ]),
        Machine("kernel65535", "ipmi_si and ipmi_devintf loaded; BMC with the largest area, 65535 bytes",
                [dict(fruareasize=65535, frudata=a65535)], modules=IPMI_MODULES, setup=IPMI_SETUP,
                inputs={"full.bin": full}, cases=[
                    Case("kernel-save-65535", "--kernel saves the 65535-byte area", "--kernel -o a.bin", 0,
                         BANNER + SAVED, files={"a.bin": a65535}),
                    Case("kernel-update-65535", "--kernel update with an image as large as the area, verified",
                         "--kernel -i full.bin -o b.bin --verify", 0, BANNER + SAVED + UPDATED + VERIFIED,
                         files={"b.bin": a65535}),
                    Case("switch-after-65535", "save after it through the automatic switch equals the image",
                         "-o after.bin", 0, BANNER + SAVED, files={"after.bin": full}, stderr_is=SWITCHED),
                ]),
        # Kernel lockdown (as under Secure Boot) forbids raw port access: ioperm fails with EPERM.
        Machine("lockdown", "kernel lockdown, no IPMI driver; BMC with a 1024-byte area",
                # No port log: lockdown forbids the marker bytes through /dev/port as well.
                [dict(fruareasize=1024, frudata=a1024)], append="lockdown=integrity", cases=[
                    Case("lockdown-refused", "raw ports refused and no device: the reason says what would help",
                         "-o a.bin", 1, QUERY_FAILED, files={"a.bin": None},
                         stderr_has=["the OS refused access to I/O ports 0xCA2 and 0xCA3 (Operation not permitted)",
                                     "load ipmi_si and ipmi_devintf", "without lockdown"],
                         seconds=(0, 2)),
                ]),
        # The BMC at 0xCA8, where ipmi_si finds it: the default ports are nobody's, but lockdown refuses them.
        Machine("lockdown-driver", "kernel lockdown, ipmi_si and ipmi_devintf loaded; the BMC at 0xCA8",
                [dict(fruareasize=1024, frudata=a1024, ioport=ALT_BASE)], append="lockdown=integrity",
                modules=IPMI_MODULES,
                setup=[IPMI_SETUP[0], "i=0; until [ -e /dev/ipmi0 ]; do i=$((i+1)); [ $i -gt 50 ] && exit 1;"
                       " sleep 0.1; done; ls -l /dev/ipmi0; grep -B2 ipmi_si /proc/ioports"],
                inputs={"img.bin": img}, cases=[
                    Case("lockdown-switch-save", "raw ports refused: the run goes through the device",
                         "-o a.bin", 0, BANNER + SAVED, files={"a.bin": a1024},
                         stderr_is="vudarido: the OS refused raw access to I/O ports 0xCA2 and 0xCA3 (Operation "
                                   "not permitted); going through the kernel's IPMI device /dev/ipmi0 instead\n"),
                    Case("lockdown-kernel-update", "--kernel update with backup and --verify under lockdown",
                         "--kernel -i img.bin -o b.bin --verify", 0, BANNER + SAVED + UPDATED + VERIFIED,
                         files={"b.bin": a1024}, stderr_is=""),
                ]),
        Machine("bridge", "ipmi_sim's box behind ipmi-bmc-extern: the BMC at 20h and a satellite "
                "controller at 30h on its IPMB; the KCS ports, then the kernel's device",
                [], box=True, modules=IPMI_MODULES, cases=[
                    Case("bridged-save", "-t 30 saves the satellite's device 0 through Send Message "
                         "and the receive message queue", "-t 30 -o sat.bin", 0, BANNER + SAVED,
                         files={"sat.bin": sat0}),
                    Case("bridged-device-1", "-t 30 -d 1: the satellite's other device",
                         "-t 30 -d 1 -o fan.bin", 0, BANNER + SAVED, files={"fan.bin": sat1}),
                    Case("bmc-itself", "without -t the BMC's own device 0, not the satellite's",
                         "-o bmc.bin", 0, BANNER + SAVED, files={"bmc.bin": bmc0}),
                    Case("bridged-set", "-t 30 --set board.serial: written and verified through "
                         "the bridge", "-t 30 --set board.serial=BP-9999", 0, BANNER + CHECK_PASSED + UPDATED + VERIFIED,
                         stderr_has=["pieces written"]),
                    Case("bridged-after-set", "a save after it: the satellite's device with the "
                         "new serial", "-t 30 -o sat2.bin", 0, BANNER + SAVED,
                         files={"sat2.bin": sat0_set}),
                    Case("kernel-bridged-save", "ipmi_si and ipmi_devintf loaded: --kernel -t 30 "
                         "goes to the satellite's IPMB address and the driver bridges it",
                         "", 0, BANNER + SAVED, files={"ksat.bin": sat0_set},
                         shell="(" + " && ".join(IPMI_SETUP) + ") >/dev/null && "
                         "vudarido --kernel -t 30 -o ksat.bin"),
                    Case("kernel-bridged-device-1", "--kernel -t 30 -d 1",
                         "--kernel -t 30 -d 1 -o kfan.bin", 0, BANNER + SAVED,
                         files={"kfan.bin": sat1}),
                    Case("no-controller", "--kernel -t 32: no controller there; a reason, no file",
                         "--kernel -t 32 -o none.bin", 1, QUERY_FAILED, files={"none.bin": None}),
                ]),
        Machine("driver", "the kernel's IPMI driver (ipmi_msghandler, ipmi_si) holds the KCS ports",
                [dict(fruareasize=1024, frudata=a1024)], port_log=True,
                modules=["ipmi_msghandler", "ipmi_si"],
                setup=["insmod /lib/modules/ipmi_msghandler.ko",
                       "insmod /lib/modules/ipmi_si.ko",
                       # ipmi_si finds the interface through ACPI (IPI0001) and SMBIOS type 38
                       # by itself; wait until it has claimed the ports.
                       "i=0; until grep -q ipmi_si /proc/ioports; do i=$((i+1)); [ $i -gt 50 ] && exit 1;"
                       " sleep 0.1; done; grep -B2 ipmi_si /proc/ioports"],
                cases=[
                    Case("driver-refused", "ipmi_si holds the ports and there is no device: nothing sent",
                         "-o refused.bin", 1, QUERY_FAILED, files={"refused.bin": None},
                         stderr_has=["belongs to the kernel driver 'ipmi_si'", "ipmi_devintf"],
                         seconds=(0, 2), ports=no_access),
                ]),
    ]


def guest_files(machine: Machine, vudarido: str, tools: vm.Tools) -> Dict[str, vm.FileSource]:
    files: Dict[str, vm.FileSource] = {"/bin/vudarido": vudarido}
    files.update(machine.inputs)
    for m in machine.modules:
        files[f"/lib/modules/{m}.ko"] = tools.module(m)
    return files


# --- running a machine and judging its cases ---

@dataclasses.dataclass
class Outcome:
    machine: Machine
    log: List[str]  # the boot, its setup, and what failed before the cases could run
    cases: Dict[str, tuple] = dataclasses.field(default_factory=dict)  # name -> (passed, log lines)
    boot_failed: bool = False

    @property
    def passed(self) -> int:
        return sum(ok for ok, _ in self.cases.values())

    @property
    def failed(self) -> int:
        return len(self.machine.cases) - self.passed


def run_machine(machine: Machine, vudarido: str, tools: vm.Tools, work: str) -> Outcome:
    out = Outcome(machine, [])
    say = out.log.append
    mdir = os.path.join(work, machine.name)
    shutil.rmtree(mdir, ignore_errors=True)
    os.makedirs(mdir)
    qemu_args: List[str] = []
    the_box = None
    if machine.box:
        box = load_box()
        vm_port = box.free_tcp_port()
        the_box = box.start_box(os.path.join(mdir, "box"), vm_port=vm_port)
        qemu_args += box.vm_args(vm_port)
    for n, b in enumerate(machine.bmcs):
        datafile = None
        if b.get("frudata") is not None:
            datafile = os.path.join(mdir, f"frudata{n}.bin")
            with open(datafile, "wb") as f:
                f.write(b["frudata"])
        args = vm.kcs_bmc_args(b["fruareasize"], datafile, b.get("ioport"))
        qemu_args += [a.replace("bmc0", f"bmc{n}") for a in args]
    commands = [vm.Command(line) for line in machine.setup]
    commands += [vm.Command(c.shell or "vudarido " + c.args, fetch=list(c.files))
                 for c in machine.cases]

    say(f"##### machine {machine.name}: {machine.what}")
    say("qemu devices: " + (" ".join(qemu_args) or "(none)"))
    try:
        try:
            result = vm.boot(tools, guest_files(machine, vudarido, tools), commands, qemu_args,
                             keep_dir=os.path.join(mdir, "vm"), port_log=machine.port_log,
                             append=machine.append)
        finally:
            if the_box is not None:
                the_box.stop()
    except vm.BootFailed as e:
        say(f"BOOT FAILED: {e}")
        say("console (last lines):")
        out.log += ["  | " + line for line in e.console.splitlines()[-40:]]
        out.boot_failed = True
        return out
    say(f"boot and run took {result.seconds:.1f} s on the host")

    records = result.records
    for r in records[:len(machine.setup)]:
        say(f"--- setup: # {r.line}")
        say_output(say, r)
        if r.status != 0:
            say(f"BOOT FAILED: setup command exited with status {r.status}")
            out.boot_failed = True
            return out
    for case, r in zip(machine.cases, records[len(machine.setup):]):
        log: List[str] = []
        problems = judge(case, r, result.port_logs[r.index] if machine.port_log else None, mdir)
        log.append(f"=== {machine.name}/{case.name}: {case.what}")
        log.append(f"# {r.line}")
        say_output(log.append, r)
        for name, data in r.files.items():
            expected = case.files[name]
            log.append(f"file {name}: " + ("absent" if data is None else f"{len(data)} bytes")
                       + (", must be absent" if expected is None
                          else f", compared with cmp to the expected {len(expected)} bytes"))
        if machine.port_log:
            acc = kcs.accesses(result.port_logs[r.index])
            log.append(f"port log: {sum(a[0] == 'R' for a in acc)} reads and "
                       f"{sum(a[0] == 'W' for a in acc)} writes of ports {DATA:#x}/{STATUS:#x}")
        log += [f"  problem: {p}" for p in problems]
        log.append(f"{'FAIL' if problems else 'PASS'} {machine.name}/{case.name}")
        out.cases[case.name] = (not problems, log)
    return out


def say_output(say, r: vm.Record) -> None:
    say(f"exit status {r.status}, {r.seconds:.3f} s in the guest")
    for label, data in (("stdout", r.stdout), ("stderr", r.stderr)):
        text = data.decode("utf-8", "replace")
        if text:
            say(f"{label}:")
            for line in text.splitlines():
                say("  | " + line)
        else:
            say(f"{label}: (empty)")


def judge(case: Case, r: vm.Record, port_log: Optional[List[tuple]], mdir: str) -> List[str]:
    problems = []
    if r.status != case.status:
        problems.append(f"exit status {r.status}, expected {case.status}")
    if r.stdout != case.stdout.encode():
        problems.append(f"stdout differs; expected {case.stdout!r}, got {r.stdout.decode('utf-8', 'replace')!r}")
    err = r.stderr.decode("utf-8", "replace")
    if case.stderr_is is not None and err != case.stderr_is:
        problems.append(f"stderr differs; expected {case.stderr_is!r}")
    for word in case.stderr_has:
        if word not in err:
            problems.append(f"stderr does not say {word!r}")
    if case.status != 0 and not err.strip():
        problems.append("no reason on stderr")
    for name, expected in case.files.items():
        got = r.files.get(name)
        if expected is None:
            if got is not None:
                problems.append(f"{name} exists ({len(got)} bytes) but must not")
            continue
        if got is None:
            problems.append(f"{name} was not written")
            continue
        problems += cmp_files(name, got, expected, mdir)
    if case.seconds is not None:
        lo, hi = case.seconds
        if not lo <= r.seconds <= hi:
            problems.append(f"took {r.seconds:.2f} s, expected {lo} to {hi} s")
    if case.ports is not None:
        if port_log is None:
            problems.append("no port log")
        else:
            p = case.ports(port_log)
            if p:
                problems.append(p)
    return problems


def cmp_files(name: str, got: bytes, expected: bytes, mdir: str) -> List[str]:
    """Compares with cmp(1); both files stay in the machine's directory for a look."""
    base = os.path.join(mdir, re.sub(r"[^\w.-]", "_", name))
    with open(base + ".got", "wb") as f:
        f.write(got)
    with open(base + ".expected", "wb") as f:
        f.write(expected)
    proc = subprocess.run(["cmp", base + ".got", base + ".expected"], capture_output=True, text=True)
    if proc.returncode == 0:
        return []
    return [f"{name}: cmp: {(proc.stdout + proc.stderr).strip()} (got {len(got)} bytes, expected {len(expected)})"]


def print_outcome(o: Outcome) -> None:
    print("\n".join(o.log))
    for c in o.machine.cases:
        print()
        ok, log = o.cases.get(c.name, (False, [f"FAIL {o.machine.name}/{c.name} (no result: the boot failed)"]))
        print("\n".join(log))
    print()


def results_path(results: str, machine: str) -> str:
    return os.path.join(results, machine, "results.json")


def save_results(results: str, o: Optional[Outcome], skipped: str = "") -> None:
    """The verdicts that the machine's CTest test leaves for its cases' tests."""
    name = o.machine.name if o else ""
    data = {"skipped": skipped, "boot_failed": bool(o and o.boot_failed),
            "cases": {n: {"passed": ok, "log": log} for n, (ok, log) in (o.cases.items() if o else ())}}
    path = results_path(results, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".new", "w") as f:
        json.dump(data, f)
    os.replace(path + ".new", path)


def report_case(results: str, which: str) -> int:
    """A case's CTest test: prints its verdict from its machine's results."""
    machine, _, case = which.partition("/")
    try:
        with open(results_path(results, machine)) as f:
            data = json.load(f)
    except (OSError, ValueError):
        print(f"no result for {which}: machine {machine} has not run (its test is e2e.{machine})")
        return 1
    if data["skipped"]:
        print(f"SKIPPED: {data['skipped']}")
        return SKIP
    got = data["cases"].get(case)
    if got is None:
        print(f"no result for {which}: " + ("the machine's boot or setup failed (see the test e2e."
                                           f"{machine})" if data["boot_failed"] else "no such case"))
        return 1
    print("\n".join(got["log"]))
    return 0 if got["passed"] else 1


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--vudarido", help="the statically linked vudarido to test")
    ap.add_argument("--work-dir", default=None, help="where to keep each machine's files (default: a temp dir)")
    ap.add_argument("--only", nargs="*", help="run only these machines")
    ap.add_argument("--jobs", type=int, default=0, help="machines booted at once (default: by CPU count)")
    ap.add_argument("--list", action="store_true", help="print one line per case: machine and case")
    ap.add_argument("--results", help="directory of the verdicts that --machine leaves and --case reads")
    ap.add_argument("--machine", help="boot this machine and leave its cases' verdicts in --results")
    ap.add_argument("--case", help="MACHINE/CASE: report this case's verdict from --results")
    opts = ap.parse_args()

    if opts.list:
        names = [(m.name, c.name) for m in machines() for c in m.cases]
        bad = [n for n in names if names.count(n) > 1 or not all(re.fullmatch(r"[\w.-]+", x) for x in n)]
        if bad:  # they become CTest test names
            print(f"case names must be unique words within their machine: {bad[0][0]}/{bad[0][1]}")
            return 1
        for m, c in names:
            print(m, c)
        return 0
    if opts.case:
        if not opts.results:
            ap.error("--case needs --results")
        return report_case(opts.results, opts.case)
    if not opts.vudarido:
        ap.error("--vudarido is needed")
    chosen = [m for m in machines() if m.name in ([opts.machine] if opts.machine else opts.only or [m.name])]
    if opts.machine and not chosen:
        ap.error(f"no machine {opts.machine}")
    if opts.machine and not opts.results:
        ap.error("--machine needs --results")
    if opts.machine:  # no verdicts from an earlier run may stand for this one
        shutil.rmtree(os.path.join(opts.results, opts.machine), ignore_errors=True)

    try:
        tools = vm.find_tools()
    except vm.Missing as e:
        print(f"SKIPPED: {e}")
        if opts.machine:
            save_results(opts.results, Outcome(chosen[0], []), skipped=str(e))
        return SKIP
    if not os.path.isfile(opts.vudarido):
        print(f"error: {opts.vudarido} does not exist")
        return 1
    if not vm.is_static_elf(opts.vudarido):
        # The guest has no C library. CMake adds this test only for a static build,
        # so a dynamically linked binary here is a build fault, not a reason to skip.
        print(f"error: {opts.vudarido} is not a statically linked x86-64 executable")
        return 1
    print(f"qemu: {tools.qemu}\nkernel: {vm.boot_kernel(tools)}\nbusybox: {tools.busybox}\n"
          f"vudarido: {opts.vudarido}")

    if opts.machine:
        o = run_machine(chosen[0], opts.vudarido, tools, opts.results)
        save_results(opts.results, o)
        print("\n".join(o.log))  # each case's own test prints its details
        print("\n".join(log[-1] for _, log in o.cases.values()))
        print(f"{chosen[0].name}: {o.passed} passed, {o.failed} failed"
              + (" (boot or setup failed)" if o.boot_failed else "; each case is a test of its own"))
        return 1 if o.boot_failed else 0

    work = opts.work_dir or tempfile.mkdtemp(prefix="vudarido-e2e-")
    os.makedirs(work, exist_ok=True)
    jobs = opts.jobs or max(1, min(len(chosen), (os.cpu_count() or 2) // 2))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        outcomes = list(pool.map(lambda m: run_machine(m, opts.vudarido, tools, work), chosen))

    for o in outcomes:
        print_outcome(o)
    print("e2e summary:")
    for o in outcomes:
        print(f"  {o.machine.name}: {o.passed} passed, {o.failed} failed")
    passed = sum(o.passed for o in outcomes)
    failed = sum(o.failed for o in outcomes)
    print(f"{passed} passed, {failed} failed")
    if not opts.work_dir:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
