#!/usr/bin/env python3
"""VUDARIDO.EXE, the DOS build, in DOSBox or in Bochs, against the Linux build.

Every case runs the DOS build in a folder of its own holding the case's input
files; the same command line runs the Linux build in a copy of that folder.
Standard output and the exit status must be the Linux build's byte for byte,
and the files left in the folder must be the same. Cases without a BMC (the
emulators read 0xFF from the KCS ports) cannot run on Linux, which would
reach this machine's ports: they expect the banner and the failed query,
and the run as a whole must last at least the waits they take. Cases that
DOS alone refuses (names longer than 8.3) say what they expect.

    run_dos.py dosbox --exe build/dos/VUDARIDO.EXE --linux build/vudarido --work DIR
    run_dos.py bochs  --exe ... --linux ... --work DIR --boot build/dos/DOSBOOT.IMG

DOSBox runs all cases in one start from a batch file (its shell redirects
standard output but not standard error, and IF ERRORLEVEL gives the exit
status). Bochs, which unlike DOSBox and QEMU enforces real-mode segment
limits, runs the big-buffer cases under the small DOS of e2e/minidos, which
also hands back standard error. QEMU runs the same small DOS with its
emulated BMC on an ISA KCS interface: the DOS build's own IN and OUT against
a BMC that nobody here wrote, the Linux build's reference run being the same
command line against --sim with the BMC's FRU area.

Exit status: 0 when every case passed, 1 when one failed, 77 (skipped) when
the emulator or a build is missing.
"""

import argparse
import dataclasses
import os
import shutil
import subprocess
import sys
import time
from typing import Dict, List, Optional

sys.dont_write_bytecode = True
from vudarido_e2e import lines, minidos  # noqa: E402
from vudarido_e2e.cases import SKIP, pattern, sample_fru  # noqa: E402

# What the Linux build prints for a failed query without a BMC (after the
# banner); the DOS build must print the same.
QUERY_FAILED = lines.QUERY_FAILED_LINE.encode()
SAVE_FAILED = lines.SAVE_FAILED.encode()
KCS_WAIT_MIN = 4.0  # a wait of 5 whole seconds lasts more than 4
TICKS_PER_SECOND = 1193182 / 65536  # the BIOS timer


@dataclasses.dataclass
class Case:
    name: str  # up to 8 characters: the case's folder on DOS
    args: List[str]
    files: Dict[str, bytes] = dataclasses.field(default_factory=dict)
    no_bmc: bool = False  # the query fails: expect the banner and QUERY_FAILED
    dos_only: Optional[bytes] = None  # DOS's own stdout after the banner
    dos_exit: int = 1
    stderr: Optional[bytes] = None  # DOS standard error, where it is captured
    # Options the DOS build does not serve: --help lists them not (the Linux
    # build's text without their lines).
    lacks: List[str] = dataclasses.field(default_factory=list)
    big: bool = False  # a buffer past the data segment's 64 KB
    # QEMU's emulated BMC, for the qemu runs: its FRU area (one device per
    # fruareasize bytes) and the data port of its KCS interface. The Linux
    # build runs the same command line against --sim AREA.BIN holding it.
    bmc: Optional[bytes] = None
    bmc_port: int = 0xCA2
    # Bochs: standard error is the console; its text must hold these pieces
    # and no escape sequence (DOS's console knows none).
    console: Optional[List[bytes]] = None
    ticks: int = 0  # Bochs: the BIOS tick count the program starts at
    break_at: int = 0  # Bochs: Ctrl-C during this DOS call (1, 2, ...)


def cases() -> List[Case]:
    area = pattern(256, 1)
    big = pattern(65535, 2)
    big_image = pattern(65535, 3)
    sample = sample_fru()
    return [
        Case("NOARGS", []),
        Case("ILAST", ["-i"]),
        Case("SLASHI", ["/I"]),
        Case("ATTACH", ["-iIMAGE.BIN"]),
        Case("LONEP", ["-p"]),
        Case("P3", ["-p3", "1"]),
        Case("LETTER", ["-z"]),
        Case("NOLEAD", ["IMAGE.BIN"]),
        Case("JUNK", ["-d", "1", "JUNK"]),
        Case("P2LAST", ["/p2"]),
        Case("HELP", ["--help"], lacks=["--kernel", "--json", "--trace", "--timeout", "-t", "-b",
                                        "--list", "--all", "-q", "--quiet", "--undo-on-failure"]),
        Case("VERSION", ["--version"]),
        Case("NOBMC", ["-o", "SAVE.BIN"], no_bmc=True),
        Case("NOBMC2", ["/P1", "CA4", "/P2", "CA5", "-i", "IMAGE.BIN"],
             files={"IMAGE.BIN": area}, no_bmc=True),
        # Bochs: the wait begins 2 s before midnight, when the BIOS count
        # starts again from 0, and still lasts more than 4 s.
        Case("MIDNIGHT", ["-o", "SAVE.BIN"], no_bmc=True, ticks=0x1800B0 - 36),
        Case("SAVE", ["--sim", "AREA.BIN", "-o", "SAVE.BIN"], files={"AREA.BIN": area}),
        Case("REPLACE", ["--sim", "AREA.BIN", "/O", "SAVE.BIN"],
             files={"AREA.BIN": area, "SAVE.BIN": pattern(1000, 4)}),
        Case("BIGSAVE", ["--sim", "BIG.BIN", "-o", "SAVE.BIN"], files={"BIG.BIN": big}, big=True),
        Case("BIGUPD", ["--sim", "BIG.BIN", "-i", "IMAGE.BIN", "--verify"],
             files={"BIG.BIN": big, "IMAGE.BIN": big_image}, big=True),
        Case("BOTH", ["--sim", "AREA.BIN", "-i", "IMAGE.BIN", "-o", "OLD.BIN"],
             files={"AREA.BIN": area, "IMAGE.BIN": pattern(100, 5)}),
        Case("SAME", ["--sim", "AREA.BIN", "-o", "SAME.BIN", "-i", "SAME.BIN"],
             files={"AREA.BIN": area}),
        Case("TOOBIG", ["--sim", "AREA.BIN", "-i", "IMAGE.BIN"],
             files={"AREA.BIN": area, "IMAGE.BIN": pattern(257, 6)},
             stderr=b"vudarido: IMAGE.BIN holds 257 bytes, the FRU area 256\n"),
        # On the console the progress line ends in blanks, and a reason line
        # in CR LF.
        Case("CONSOLE", ["--sim", "BIG.BIN", "-o", "SAVE.BIN", "-i", "NONE.BIN"],
             files={"BIG.BIN": big}, big=True,
             console=[b"\r  Reading FRU area: 65535 of 65535 bytes\r" + b" " * 78 + b"\r",
                      b"vudarido: cannot open NONE.BIN: No such file or directory\r\n"]),
        # Ctrl-C during the progress line's output stops the read; no file.
        Case("CTRLC", ["--sim", "BIG.BIN", "-o", "SAVE.BIN"], files={"BIG.BIN": big}, big=True,
             dos_only=SAVE_FAILED, break_at=40,
             console=[b"vudarido: stopped by Ctrl-C after reading "]),
        Case("HUGE", ["--sim", "AREA.BIN", "-i", "IMAGE.BIN"],
             files={"AREA.BIN": area, "IMAGE.BIN": pattern(65536, 7)}, big=True),
        Case("MISSING", ["--sim", "AREA.BIN", "-i", "NONE.BIN"], files={"AREA.BIN": area}),
        Case("EMPTY", ["--sim", "AREA.BIN", "-i", "EMPTY.BIN"],
             files={"AREA.BIN": area, "EMPTY.BIN": b""}),
        Case("NODIR", ["--sim", "AREA.BIN", "-o", "NODIR/SAVE.BIN"], files={"AREA.BIN": area}),
        Case("CHECK", ["--sim", "AREA.BIN", "-i", "SAMPLE.BIN", "--check"],
             files={"AREA.BIN": bytes(2048), "SAMPLE.BIN": sample}),
        Case("SKIP", ["--sim", "AREA.BIN", "-i", "IMAGE.BIN", "--skip-unchanged"],
             files={"AREA.BIN": area, "IMAGE.BIN": area[:128] + pattern(128, 8)}),
        # DOS would cut the name to LONGNAME.BIN and write another file.
        Case("LONG", ["--sim", "AREA.BIN", "-o", "LONGNAME1.BIN"], files={"AREA.BIN": area},
             dos_only=SAVE_FAILED),
        # Real KCS ports, QEMU's BMC behind them.
        Case("QSAVE", ["-o", "SAVE.BIN"], bmc=pattern(1024, 9)),
        Case("QUPDATE", ["-i", "IMAGE.BIN", "/O", "OLD.BIN", "--verify"],
             files={"IMAGE.BIN": pattern(300, 10)}, bmc=pattern(1024, 9)),
        Case("QPORTS", ["-p1", "CB2", "-p2", "CB3", "-o", "SAVE.BIN"], bmc=pattern(512, 11),
             bmc_port=0xCB2),
        Case("QBIG", ["-i", "IMAGE.BIN", "--skip-unchanged", "--verify"],
             files={"IMAGE.BIN": pattern(16384, 12)}, bmc=pattern(16384, 13)),
    ]


@dataclasses.dataclass
class Result:
    stdout: bytes
    exit: Optional[int]
    files: Dict[str, bytes]
    stderr: Optional[bytes] = None
    ticks: Optional[int] = None  # BIOS ticks the run took (the small DOS tells)


def snapshot(folder: str) -> Dict[str, bytes]:
    out = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                out[name.upper()] = f.read()
    return out


def lay_out(folder: str, case: Case) -> None:
    os.makedirs(folder)
    for name, data in case.files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def run_linux(binary: str, work: str, case: Case) -> Result:
    folder = os.path.join(work, "linux", case.name)
    lay_out(folder, case)
    args = case.args
    if case.bmc is not None:  # QEMU's BMC stands for the simulated one
        with open(os.path.join(folder, "AREA.BIN"), "wb") as f:
            f.write(case.bmc)
        args = ["--sim", "AREA.BIN"] + args
    done = subprocess.run([binary] + args, cwd=folder, capture_output=True, timeout=120)
    files = snapshot(folder)
    if case.bmc is not None:
        del files["AREA.BIN"]
    return Result(done.stdout, done.returncode, files, done.stderr)


def banner(binary: str) -> bytes:
    out = subprocess.run([binary], capture_output=True, timeout=60).stdout
    return b"".join(out.splitlines(keepends=True)[:3])


def expected(case: Case, binary: str, work: str, top: bytes) -> Result:
    if case.name == "HELP":
        linux = run_linux(binary, work, case)
        text = lines.without_options(lines.without_network(linux.stdout.decode("latin-1")), case.lacks)
        return Result(text.encode("latin-1"), linux.exit, linux.files, linux.stderr)
    if case.no_bmc:
        return Result(top + QUERY_FAILED, 1, {k.upper(): v for k, v in case.files.items()})
    if case.dos_only is not None:
        return Result(top + case.dos_only, case.dos_exit,
                      {k.upper(): v for k, v in case.files.items()})
    linux = run_linux(binary, work, case)
    if case.lacks:
        linux.stdout = lines.without_options(linux.stdout.decode("latin-1"), case.lacks).encode("latin-1")
    return linux


# ---------------------------------------------------------------------------
# DOSBox


def run_dosbox(com: str, work: str, todo: List[Case]) -> (Dict[str, Result], float):
    drive = os.path.join(work, "dosbox")
    os.makedirs(drive)
    shutil.copy(com, os.path.join(drive, "VUDARIDO.EXE"))
    lines = ["@ECHO OFF"]
    for i, case in enumerate(todo):
        lay_out(os.path.join(drive, case.name), case)
        n = "%02d" % i
        lines += ["CD " + case.name,
                  "..\\VUDARIDO.EXE %s > ..\\O%s.TXT" % (" ".join(case.args), n)]
        # DOSBox opens the redirection of a false IF too: one file per level.
        lines += ["IF ERRORLEVEL %d ECHO %d > ..\\R%s%d.TXT" % (k, k, n, k) for k in range(4)]
        lines.append("CD ..")
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w") as f:
        f.write("[sdl]\noutput=surface\n[cpu]\ncycles=max\n[dos]\nems=false\n"
                "[autoexec]\nmount c \"%s\"\nc:\nCALL RUN.BAT\nexit\n" % drive)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    start = time.monotonic()
    subprocess.run(["dosbox", "-conf", conf, "-noconsole", "-exit"], env=env, timeout=600,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.monotonic() - start
    results = {}
    for i, case in enumerate(todo):
        n = "%02d" % i
        out = os.path.join(drive, "O%s.TXT" % n)
        stdout = open(out, "rb").read() if os.path.exists(out) else b"(no output file)"
        code = None
        for k in range(4):
            rc = os.path.join(drive, "R%s%d.TXT" % (n, k))
            if os.path.exists(rc) and open(rc).read().strip() == str(k):
                code = k
        results[case.name] = Result(stdout, code, snapshot(os.path.join(drive, case.name)))
    return results, took


# ---------------------------------------------------------------------------
# Bochs, with the small DOS of e2e/minidos


def run_minidos(emulator: str, com: str, boot: str, work: str,
                todo: List[Case]) -> (Dict[str, Result], float):
    results = {}
    start = time.monotonic()
    for case in todo:
        folder = os.path.join(work, emulator, case.name)
        os.makedirs(folder)
        if emulator == "bochs":
            try:
                got = minidos.run_bochs(boot, com, case.args, case.files, folder, timeout=120,
                                        console=case.console is not None, ticks=case.ticks,
                                        break_at=case.break_at)
            except subprocess.TimeoutExpired:
                got = minidos.Run(b"(no end within 120 s)", b"", None, {}, None)
        else:
            with open(os.path.join(folder, "fru.bin"), "wb") as f:
                f.write(case.bmc)
            machine = ["-device", "ipmi-bmc-sim,id=bmc0,fruareasize=%d,frudatafile=fru.bin"
                       % len(case.bmc),
                       "-device", "isa-ipmi-kcs,bmc=bmc0,ioport=0x%x" % case.bmc_port]
            got = minidos.run_qemu(boot, com, case.args, case.files, folder, machine)
        if got.fault is not None:  # a segment limit broken, say
            got.stdout += b"(processor fault %s)" % got.fault.encode()
        results[case.name] = Result(got.stdout, got.exit, got.files, got.stderr, got.ticks)
    return results, time.monotonic() - start


# ---------------------------------------------------------------------------


def compare(case: Case, want: Result, got: Result) -> List[str]:
    problems = []
    if got.stdout != want.stdout:
        problems.append("standard output differs:\n--- expected\n%s\n--- DOS\n%s" %
                        (want.stdout.decode("latin-1"), got.stdout.decode("latin-1")))
    if got.exit != want.exit:
        problems.append("exit status %s, expected %s" % (got.exit, want.exit))
    if got.files != want.files:
        for name in sorted(set(got.files) | set(want.files)):
            a, b = want.files.get(name), got.files.get(name)
            if a != b:
                problems.append("file %s: expected %s, DOS has %s" %
                                (name, "none" if a is None else "%d bytes" % len(a),
                                 "none" if b is None else "%d bytes (differing)" % len(b)))
    if case.stderr is not None and got.stderr is not None and got.stderr != case.stderr:
        problems.append("standard error %r, expected %r" % (got.stderr, case.stderr))
    if case.no_bmc and got.ticks is not None:
        # The one wait of the run: more than 4 and at most 5 s, to within the
        # tick its seconds change on, and the little else the run does.
        seconds = got.ticks / TICKS_PER_SECOND
        if not KCS_WAIT_MIN - 1 / TICKS_PER_SECOND < seconds <= 5.0 + 2 / TICKS_PER_SECOND:
            problems.append("the run without a BMC took %.2f s of BIOS ticks" % seconds)
    if case.console is not None and got.stderr is not None:
        for piece in case.console:
            if piece not in got.stderr:
                problems.append("the console lacks %r" % piece)
        if b"\x1b" in got.stderr:
            problems.append("the console got an escape sequence")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("emulator", choices=["dosbox", "bochs", "qemu"])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--linux", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--boot", help="MINIDOS.BIN, the small DOS of e2e/minidos (bochs)")
    parser.add_argument("--only", nargs="*")
    args = parser.parse_args()

    tool = {"dosbox": "dosbox", "bochs": "bochs", "qemu": "qemu-system-x86_64"}[args.emulator]
    if shutil.which(tool) is None:
        print("SKIP: %s is not installed (.ci/dos-deps.sh installs it)" % tool)
        return SKIP
    for path in [args.exe, args.linux] + ([args.boot] if args.emulator == "bochs" else []):
        if path is None or not os.path.exists(path):
            print("SKIP: %s is missing (g++ -m16 needs gcc-multilib and g++-multilib)" % path)
            return SKIP

    args.linux, args.exe = os.path.abspath(args.linux), os.path.abspath(args.exe)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    todo = [c for c in cases() if not args.only or c.name in args.only]
    if args.emulator == "qemu":
        todo = [c for c in todo if c.bmc is not None]
    else:
        todo = [c for c in todo if c.bmc is None]
    if args.emulator == "bochs":
        todo = [c for c in todo if c.big or c.no_bmc or c.stderr is not None or args.only]
    else:
        todo = [c for c in todo if c.console is None and c.ticks == 0 and c.break_at == 0]
    top = banner(args.linux)
    want = {c.name: expected(c, args.linux, args.work, top) for c in todo}
    if args.emulator == "dosbox":
        got, took = run_dosbox(args.exe, args.work, todo)
    else:
        got, took = run_minidos(args.emulator, args.exe, args.boot, args.work, todo)

    failed = 0
    for case in todo:
        problems = compare(case, want[case.name], got[case.name])
        took_ticks = got[case.name].ticks
        waited = " (%.2f s)" % (took_ticks / TICKS_PER_SECOND) if case.no_bmc and took_ticks else ""
        print("%-8s %-60s %s%s" % (case.name, " ".join(case.args), "FAIL" if problems else "ok",
                                   waited))
        for p in problems:
            print("    " + p.replace("\n", "\n    "))
        failed += bool(problems)
    waits = sum(c.no_bmc for c in todo)
    print("%d cases in %.1f s of %s" % (len(todo), took, args.emulator))
    # DOSBox keeps real time; the small DOS reports each run's BIOS ticks.
    if args.emulator == "dosbox" and took < waits * KCS_WAIT_MIN:
        print("FAIL: %d runs without a BMC took %.1f s, less than their waits" % (waits, took))
        failed += 1
    print("%d passed, %d failed" % (len(todo) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
