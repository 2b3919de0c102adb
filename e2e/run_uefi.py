#!/usr/bin/env python3
"""End-to-end test of vudarido.efi in QEMU's UEFI firmware against the emulated BMC.

Each machine below is one boot of OVMF under qemu-system-x86_64 (software
emulation) with an emulated BMC (ipmi-bmc-sim) on an ISA KCS interface, or
none. The firmware's shell runs every case of the machine from startup.nsh:
vudarido.efi with the case's command line, standard output and standard error
redirected to files (`>a`, `2>a`), then `echo %lasterror%` into a third. After
the power-off the files are read back with mtools: standard output must equal
the Linux build's lines exactly (those of vudarido_e2e/lines.py, as in run_e2e.py), the
exit status must be the Linux build's (for --print and --json: those of the
Linux build run with --sim on the same area bytes), and every file the case names must
equal its expected bytes (or be absent). Timed cases take the shell's `time`
before and after (whole seconds of the real-time clock, a clock the tool does
not use).

    run_uefi.py --efi build/uefi/vudarido.efi --linux build/vudarido [--work DIR] [--only NAME...]

Exit status: 0 when every case passed, 1 when one failed, 77 (skipped) when
QEMU, mtools, OVMF or vudarido.efi (built only when gnu-efi is installed) is
missing.
"""

import argparse
import concurrent.futures
import dataclasses
import os
import re
import shlex
import subprocess
import sys
from typing import Dict, List, Optional

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
from vudarido_e2e import uefi, vm  # noqa: E402
from vudarido_e2e.cases import SKIP, Case, Machine, pattern, sample_fru  # noqa: E402
from vudarido_e2e.kcs import ALT_BASE  # noqa: E402
from vudarido_e2e.lines import (BANNER, CHECK_FAILED, CHECK_PASSED, QUERY_FAILED, SAVE_FAILED, SAVED,  # noqa: E402
                                TOO_LARGE, UPDATE_FAILED, UPDATED, VERIFIED, without_network,
                                without_options)

CTRL_C_START = BANNER.split("\n")[0]
CTRL_C_STOP = "stopped by Ctrl-C"
ESCAPE = re.compile(r"\x1b\[[0-9;=?]*[A-Za-z]")


# A wait that finds no BMC ends after its 5-second bound: never sooner (4 s
# by the shell's whole-second clock), and not long after. The upper end is
# loose because the tool counts the guest's time-stamp counter, calibrated
# once against the firmware's Stall, and on a heavily loaded host QEMU
# stretches that calibration (9 s was seen at a load of 80): the case is
# there to catch a wait that is cut short or never ends, not to time it.
WAIT_BOUND = (4, 12)


def machines() -> List[Machine]:
    a1024, img, a65535, full = pattern(1024, 1), pattern(333, 2), pattern(65535, 3), pattern(65535, 4)
    alt = pattern(300, 8)
    sample = sample_fru()
    after_img = img + a1024[len(img):]
    return [
        Machine("area1024", "BMC with a 1024-byte FRU area at the default ports 0xCA2/0xCA3",
                [dict(fruareasize=1024, frudata=a1024)],
                inputs={"img.bin": img, "sample.bin": sample, "bad.bin": pattern(100, 5),
                        "big.bin": pattern(2000, 6), "before.bin": b"an older backup\n",
                        "stale.bin.tmp": pattern(5000, 7), "left.bin": b"a whole backup\n",
                        "left.bin.old": b"its older copy\n", "lone.bin.old": b"the only copy\n"},
                cases=[
                    Case("query", "query with neither -i nor -o", "-d 0", 0, BANNER,
                         stderr_has=["FRU device 0x00: 1024 bytes"]),
                    Case("help", "--help lists only the options the UEFI build serves", "--help", 0, "",
                         like_linux_sim=a1024, lacks=["--kernel", "--sim"]),
                    Case("save-1024", "save equals the 1024-byte area", "-o save.bin", 0,
                         BANNER + SAVED, files={"save.bin": a1024, "save.bin.tmp": None}),
                    Case("stale-temporary", "a temporary file an earlier run left, longer than the area, is "
                         "taken over", "-o stale.bin", 0, BANNER + SAVED,
                         files={"stale.bin": a1024, "stale.bin.tmp": None}),
                    Case("leftover-old", "an old copy an interrupted save left beside a whole file is "
                         "named and deleted; the save leaves neither copy behind", "-o left.bin", 0,
                         BANNER + SAVED,
                         files={"left.bin": a1024, "left.bin.old": None, "left.bin.tmp": None},
                         stderr_has=["left.bin.old holds the old contents of an interrupted save of "
                                     "left.bin; left.bin itself is complete"]),
                    Case("leftover-only-copy", "an old copy with no file beside it is named and kept",
                         "-o lone.bin", 0, BANNER + SAVED,
                         files={"lone.bin": a1024, "lone.bin.old": b"the only copy\n", "lone.bin.tmp": None},
                         stderr_has=["lone.bin.old holds the old contents of an interrupted save of "
                                     "lone.bin; it is kept"]),
                    Case("quoted-name", "a quoted file name with a blank is one argument",
                         '-o "saved area.bin"', 0, BANNER + SAVED, files={"saved area.bin": a1024}),
                    Case("in-directory", "from another current directory, a relative name lands there",
                         "-o here.bin", 0, BANNER + SAVED, files={"sub/here.bin": a1024, "here.bin": None}, cwd="sub"),
                    Case("save-no-directory", "a save into a directory that does not exist fails and "
                         "leaves nothing", "-o nodir\\save.bin", 1, BANNER + SAVE_FAILED,
                         files={"nodir\\save.bin.tmp": None},
                         stderr_has=["nodir\\\\save.bin: create failed: No such file"]),
                    Case("no-device", "-d 1 names a FRU device that does not exist", "-d 1 -o nodev.bin",
                         1, QUERY_FAILED, files={"nodev.bin": None}, stderr_has=["0xCC"]),
                    Case("update", "update with a 333-byte image, saving the area first over an older "
                         "backup", "-i img.bin -o before.bin", 0, BANNER + SAVED + UPDATED,
                         files={"before.bin": a1024, "before.bin.tmp": None}),
                    Case("after-update", "save after the update: the image, then the area's old bytes",
                         "-o after.bin", 0, BANNER + SAVED, files={"after.bin": after_img}),
                    Case("check-verify", "--check passes a FRU image, --verify reads it back",
                         "-i sample.bin --check --verify", 0,
                         BANNER + CHECK_PASSED + UPDATED + VERIFIED),
                    Case("after-check", "save after it: the sample image, then the earlier bytes",
                         "-o after2.bin", 0, BANNER + SAVED,
                         files={"after2.bin": sample + after_img[len(sample):]}),
                    Case("print", "--print decodes the area as the Linux build does", "--print", 0, "",
                         like_linux_sim=sample + after_img[len(sample):]),
                    Case("json", "--json, the same", "--json", 0, "",
                         like_linux_sim=sample + after_img[len(sample):]),
                    Case("check-fails", "--check refuses bytes that are no FRU image, writing nothing",
                         "-i bad.bin --check", 1, BANNER + CHECK_FAILED + UPDATE_FAILED,
                         stderr_has=["bad.bin"]),
                    Case("image-missing", "an image file that does not exist", "-i missing.bin", 1,
                         BANNER + UPDATE_FAILED, stderr_has=["No such file or directory"]),
                    Case("image-too-large", "an image larger than the area", "-i big.bin", 1,
                         BANNER + TOO_LARGE + UPDATE_FAILED, stderr_has=["holds 2000 bytes"]),
                    Case("unchanged", "the failed updates wrote nothing", "-o last.bin", 0,
                         BANNER + SAVED, files={"last.bin": sample + after_img[len(sample):]}),
                    Case("same-file", "-i and -o name one file, in other case and from the root: "
                         "warned of, and the area gets its own bytes back", "-i last.bin -o \\LAST.BIN",
                         0, BANNER + SAVED + UPDATED, files={"last.bin": sample + after_img[len(sample):]},
                         stderr_has=["name the same file"]),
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
        Machine("ctrlc", "BMC with a 65535-byte area; Ctrl-C during an update in 8-byte pieces",
                [dict(fruareasize=65535, frudata=a65535)], inputs={"full.bin": full}, ctrl_c=True,
                cases=[
                    Case("ctrl-c", "Ctrl-C stops the update at a piece boundary and says so",
                         "-i full.bin --write-size 8", 1, BANNER + UPDATE_FAILED,
                         stderr_has=[CTRL_C_STOP]),
                    Case("after-ctrl-c", "a save after it: the image up to where the reason says, the old "
                         "area after it", "-o after.bin", 0, BANNER + SAVED,
                         files={"after.bin": None}),  # set from the reason of ctrl-c
                ]),
        Machine("altports", f"the only KCS interface at {ALT_BASE:#x}/{ALT_BASE + 1:#x}",
                [dict(fruareasize=300, frudata=alt, ioport=ALT_BASE)], cases=[
                    Case("alt-save", "-p1/-p2 reach the interface at the other ports",
                         f"-p1 {ALT_BASE:X} -p2 {ALT_BASE + 1:X} -o alt.bin", 0,
                         BANNER + SAVED, files={"alt.bin": alt}),
                    Case("alt-default-ports", "the default ports find nothing there", "-o def.bin", 1,
                         QUERY_FAILED, files={"def.bin": None}, stderr_has=["0xFF"], seconds=WAIT_BOUND),
                ]),
        Machine("nobmc", "no IPMI device in the machine at all", [], cases=[
            Case("no-bmc", "the query fails within the bounded wait", "-d 0", 1, QUERY_FAILED,
                 stderr_has=["0xFF"], seconds=WAIT_BOUND),
        ]),
    ]


def script(machine: Machine) -> List[str]:
    if machine.ctrl_c:
        return [f"vudarido.efi {machine.cases[0].args}"]
    lines = []
    for n, case in enumerate(machine.cases):
        if case.seconds:
            lines.append(f"time >a c{n}.t0")
        if case.cwd:
            lines += [f"mkdir {case.cwd}", f"cd {case.cwd}"]
        lines.append(f"\\vudarido.efi {case.args} >a \\c{n}.out 2>a \\c{n}.err")
        lines.append(f"echo %lasterror% >a \\c{n}.rc")
        if case.cwd:
            lines.append("cd \\")
        if case.seconds:
            lines.append(f"time >a c{n}.t1")
    return lines


def clock_seconds(text: Optional[str]) -> Optional[int]:
    m = re.search(r"(\d\d):(\d\d):(\d\d)", text or "")
    return int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3)) if m else None


def linux_expectation(case: Case, linux: str, work: str) -> Case:
    """The case with the Linux build's stdout and status on a simulated area of the same bytes."""
    area = os.path.join(work, "linux-sim.bin")
    with open(area, "wb") as f:
        f.write(case.like_linux_sim)
    r = subprocess.run([linux, "--sim", area] + shlex.split(case.args), capture_output=True)
    stdout = without_options(without_network(r.stdout.decode("utf-8", "replace")), case.lacks)
    return dataclasses.replace(case, stdout=stdout, status=r.returncode)


def console_output(console: str) -> tuple:
    """Standard output and error of the one run the console shows, from its
    banner to the shell's next prompt: the reasons are the lines that start
    with "vudarido: "."""
    text = ESCAPE.sub("", console).replace("\r\n", "\n")
    start = text.find(CTRL_C_START)
    end = text.find(uefi.PROMPT.decode(), start)
    if start < 0 or end < 0:
        return None, None
    lines = text[start:end].splitlines(keepends=True)
    return ("".join(l for l in lines if not l.startswith("vudarido: ")),
            "".join(l for l in lines if l.startswith("vudarido: ")))


def judge(case: Case, n: int, disk: uefi.Disk, log: List[str], console: Optional[str] = None) -> List[str]:
    """console: where the case's output went instead of files."""
    problems = []
    out, err, rc = disk.text(f"c{n}.out"), disk.text(f"c{n}.err"), disk.text(f"c{n}.rc")
    if console is not None:
        out, err = console_output(console)
    log.append(f"# vudarido.efi {case.args}")
    status = None
    try:
        status = int((rc or "").strip(), 16)
    except ValueError:
        problems.append(f"no exit status (lasterror file: {rc!r})")
    log.append(f"exit status {status}")
    for label, text in (("stdout", out), ("stderr", err)):
        log.append(f"{label}:" + ("" if text else " (empty)"))
        log += ["  | " + line for line in (text or "").splitlines()]
    if status is not None and status != case.status:
        problems.append(f"exit status {status}, expected {case.status}")
    raw = disk.get(f"c{n}.out") or b""
    if console is None and raw.count(b"\n") != raw.count(b"\r\n"):
        problems.append("a line of standard output does not end in CR LF on the firmware's console")
    if out != case.stdout:
        problems.append(f"stdout differs; expected {case.stdout!r}, got {out!r}")
    for words in case.stderr_has:
        if words not in (err or ""):
            problems.append(f"stderr lacks {words!r}")
    for name, expected in case.files.items():
        data = disk.get(name)
        log.append(f"file {name}: " + ("absent" if data is None else f"{len(data)} bytes")
                   + (", must be absent" if expected is None else f", expected {len(expected)} bytes"))
        if expected is None and data is not None:
            problems.append(f"{name} exists, must not")
        elif expected is not None and data != expected:
            problems.append(f"{name} differs from the expected bytes"
                            if data is not None else f"{name} is missing")
    if case.seconds:
        t0, t1 = clock_seconds(disk.text(f"c{n}.t0")), clock_seconds(disk.text(f"c{n}.t1"))
        if t0 is None or t1 is None:
            problems.append("the shell's time was not recorded")
        else:
            took = (t1 - t0) % 86400
            log.append(f"took {took} s by the shell's clock")
            if not case.seconds[0] <= took <= case.seconds[1]:
                problems.append(f"took {took} s, expected {case.seconds[0]} to {case.seconds[1]}")
    return problems


def written_by_interrupted_update(reason: str, image: bytes, area: bytes) -> Optional[bytes]:
    """The area after an update stopped where reason says: "offsets 0x0000 to
    0x27DF hold the image", or "the area is unchanged"."""
    m = re.search(r"offsets 0x0000 to 0x([0-9A-F]+) hold the image", reason)
    if m:
        end = int(m.group(1), 16) + 1
        return image[:end] + area[end:]
    return area if "the area is unchanged" in reason else None


def run_machine(machine: Machine, efi: str, linux: str, tools: uefi.Tools, work: str) -> tuple:
    log = [f"##### machine {machine.name}: {machine.what}"]
    qemu_args: List[str] = []
    mdir = os.path.join(work, machine.name)
    os.makedirs(mdir, exist_ok=True)
    for n, b in enumerate(machine.bmcs):
        datafile = os.path.join(mdir, f"frudata{n}.bin")
        with open(datafile, "wb") as f:
            f.write(b["frudata"])
        args = vm.kcs_bmc_args(b["fruareasize"], datafile, b.get("ioport"))
        qemu_args += [a.replace("bmc0", f"bmc{n}") for a in args]
    log.append("qemu devices: " + (" ".join(qemu_args) or "(none)"))
    failed = 0
    with uefi.Disk(tools, mdir) as disk:
        disk.put("vudarido.efi", efi)
        for name, data in machine.inputs.items():
            disk.put(name, data)
        try:
            ctrl_c = None
            if machine.ctrl_c:
                typed = ["echo %lasterror% >a c0.rc"]
                for n, case in enumerate(machine.cases[1:], 1):
                    typed += [f"vudarido.efi {case.args} >a c{n}.out 2>a c{n}.err",
                              f"echo %lasterror% >a c{n}.rc"]
                ctrl_c = uefi.CtrlC(CTRL_C_START.encode(), CTRL_C_STOP.encode(), typed + ["reset -s"])
            result = uefi.boot(tools, disk, script(machine), qemu_args, timeout=120, ctrl_c=ctrl_c)
        except uefi.BootFailed as e:
            log.append(f"BOOT FAILED: {e}")
            log += ["  | " + line for line in e.console.splitlines()[-30:]]
            return log, len(machine.cases)
        log.append(f"boot, cases and power-off took {result.seconds:.1f} s on the host")
        for n, case in enumerate(machine.cases):
            log.append(f"=== {machine.name}/{case.name}: {case.what}")
            if case.like_linux_sim is not None:
                case = linux_expectation(case, linux, mdir)
                log.append("expected: the Linux build's output with --sim on the same area")
            if machine.ctrl_c and n == 1:
                area = written_by_interrupted_update(console_output(result.console)[1] or "",
                                                     machine.inputs["full.bin"], machine.bmcs[0]["frudata"])
                case = dataclasses.replace(case, files={"after.bin": area})
            problems = judge(case, n, disk, log, result.console if machine.ctrl_c and n == 0 else None)
            log += [f"  problem: {p}" for p in problems]
            log.append(f"{'FAIL' if problems else 'PASS'} {machine.name}/{case.name}")
            failed += bool(problems)
    return log, failed


CURSOR_AT = re.compile(r"\x1b\[(\d+);(\d+)H")
SCREEN_COLUMNS = 80


def screen_rows(console: str) -> Dict[int, str]:
    """The rows of the firmware's 80-column screen as the serial console's
    bytes leave them: the cursor moves by the escapes that place it, by CR and
    LF and by wrapping; each character overwrites what stood there."""
    rows: Dict[int, List[str]] = {}
    row = col = 0
    pos = 0
    while pos < len(console):
        m = CURSOR_AT.match(console, pos)
        if m:
            row, col = int(m.group(1)) - 1, int(m.group(2)) - 1
            pos = m.end()
            continue
        m = ESCAPE.match(console, pos)
        if m:
            pos = m.end()
            continue
        c = console[pos]
        pos += 1
        if c == "\r":
            col = 0
        elif c == "\n":
            row += 1
        elif c >= " ":
            if col >= SCREEN_COLUMNS:
                row, col = row + 1, 0
            line = rows.setdefault(row, [])
            line += [" "] * (col + 1 - len(line))
            line[col] = c
            col += 1
    return {r: "".join(line).rstrip() for r, line in rows.items()}


# Typed at the shell's prompt with nothing redirected: the reason of a refused
# switch is the last line printed, and the prompt that follows must not be
# drawn over it.
CONSOLE_REFUSED = "vudarido.efi -x"
CONSOLE_REASON = "vudarido: -x: unknown switch"


def run_console(efi: str, tools: uefi.Tools, work: str) -> tuple:
    log = ["##### machine console: a reason on the shell's screen, no BMC"]
    mdir = os.path.join(work, "console")
    os.makedirs(mdir, exist_ok=True)
    marker = "READY-FOR-TYPING"
    with uefi.Disk(tools, mdir) as disk:
        disk.put("vudarido.efi", efi)
        # start and stop alike: no Ctrl-C, the lines are typed at the prompts.
        typed = uefi.CtrlC(marker.encode(), marker.encode(), [CONSOLE_REFUSED, "echo typed-after", "reset -s"])
        try:
            result = uefi.boot(tools, disk, [f"echo {marker}"], [], timeout=120, ctrl_c=typed)
        except uefi.BootFailed as e:
            log.append(f"BOOT FAILED: {e}")
            log += ["  | " + line for line in e.console.splitlines()[-30:]]
            return log, 1
    log.append(f"=== console/refused-switch: {CONSOLE_REFUSED} typed at the prompt; its reason stays on the screen")
    rows = screen_rows(result.console[result.console.find(marker):])
    shown = [rows[r] for r in sorted(rows)]
    log += ["  | " + line for line in shown]
    problems = []
    if CONSOLE_REASON not in shown:
        problems.append(f"no screen row reads {CONSOLE_REASON!r} once the prompt is back")
    else:
        after = shown[shown.index(CONSOLE_REASON) + 1:]
        if not after or not after[0].startswith(uefi.PROMPT.decode() + "echo typed-after"):
            problems.append("the next prompt is not on the row after the reason")
    log += [f"  problem: {p}" for p in problems]
    log.append(f"{'FAIL' if problems else 'PASS'} console/refused-switch")
    return log, len(problems) and 1


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--efi", required=True, help="vudarido.efi")
    ap.add_argument("--linux", required=True, help="the Linux build's vudarido, for the cases it decides")
    ap.add_argument("--work", default="uefi-e2e", help="directory for the disk images")
    ap.add_argument("--only", nargs="*", help="machines to boot")
    args = ap.parse_args()
    if not os.path.exists(args.efi):
        print(f"SKIPPED: {args.efi} was not built (gnu-efi is not installed; .ci/deps.sh installs it)")
        return SKIP
    try:
        tools = uefi.find_tools()
    except uefi.Missing as e:
        print(f"SKIPPED: {e}; .ci/deps.sh installs it")
        return SKIP
    chosen = [m for m in machines() if not args.only or m.name in args.only]
    console = not args.only or "console" in args.only
    efi, work = os.path.abspath(args.efi), os.path.abspath(args.work)
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(chosen) + 1) as pool:
        runs = [pool.submit(run_machine, m, efi, args.linux, tools, work) for m in chosen]
        if console:
            runs.append(pool.submit(run_console, efi, tools, work))
        outcomes = [r.result() for r in runs]
    failed = 0
    for log, n in outcomes:
        print("\n".join(log))
        failed += n
    total = sum(len(m.cases) for m in chosen) + console
    print(f"\n{total - failed} of {total} UEFI cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
