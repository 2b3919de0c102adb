"""Boot a small Linux VM under QEMU, run command lines in it, bring back the results.

The machinery that the end-to-end test (run_e2e.py) and benchmarks share. It
builds an initramfs out of busybox-static, the files the caller names and an
init script that runs the command lines one after another as root, boots a
Debian kernel with qemu-system-x86_64 under software emulation and reads back,
for each command line, its standard output, standard error, exit status, the
time it took inside the guest, and the guest files the caller asked for, byte
for byte.

The guest console (kernel messages) is on ttyS0 and goes to a log; the
results travel on a second serial port, ttyS1, which QEMU writes to a file,
so kernel messages can never get mixed into them. Each command line's record
on ttyS1 is framed by marker lines and carries its data in base64.

Python 3 standard library only.

    from vudarido_e2e import vm
    tools = vm.find_tools()              # raises vm.Missing with a reason
    result = vm.boot(tools,
                     files={"/bin/vudarido": "/path/to/vudarido"},
                     commands=[vm.Command("vudarido -o area.bin", fetch=["area.bin"])],
                     qemu_args=vm.kcs_bmc_args(fruareasize=1024, frudatafile="fru.bin"))
    rec = result.records[0]   # rec.status, rec.stdout, rec.stderr, rec.seconds, rec.files
"""

import base64
import dataclasses
import glob
import os
import re
import shlex
import shutil
import struct
import subprocess
import tempfile
import time
from typing import Dict, List, Optional, Sequence, Union

DEFAULT_CACHE = "/var/cache/vudarido-e2e"
BUSYBOX_CANDIDATES = ("/bin/busybox", "/usr/bin/busybox")
GUEST_WORKDIR = "/work"  # the command lines run here; relative guest paths are under it


class Missing(Exception):
    """A tool or file that the VM needs is not on this machine (the reason is the message)."""


class BootFailed(Exception):
    """QEMU did not start, the guest did not finish in time, or its records are incomplete."""

    def __init__(self, message: str, console: str = ""):
        super().__init__(message)
        self.console = console


@dataclasses.dataclass
class Tools:
    qemu: str
    kernel: str  # the vmlinuz file
    modules_dir: str  # .../lib/modules/<version>
    busybox: str

    def module(self, name: str) -> str:
        """Host path of the kernel module NAME (e.g. "ipmi_si"), from the unpacked kernel."""
        hits = glob.glob(os.path.join(self.modules_dir, "kernel", "**", name + ".ko"), recursive=True)
        if not hits:
            raise Missing(f"kernel module {name}.ko not found under {self.modules_dir}")
        return hits[0]


def find_tools(cache: Optional[str] = None) -> Tools:
    """Locates QEMU, busybox-static and the unpacked kernel, or raises Missing saying what is absent.

    The kernel is looked for in $VUDARIDO_E2E_KERNEL_DIR, else in <cache>/kernel
    (cache: the argument, $VUDARIDO_E2E_CACHE or /var/cache/vudarido-e2e), where
    .ci/e2e-deps.sh unpacks Debian's linux-image-amd64.
    """
    qemu = shutil.which("qemu-system-x86_64")
    if not qemu:
        raise Missing("qemu-system-x86_64 not found (Debian package qemu-system-x86)")
    busybox = next((b for b in BUSYBOX_CANDIDATES if is_static_elf(b)), None)
    if not busybox:
        raise Missing("no statically linked busybox (Debian package busybox-static)")
    root = os.environ.get("VUDARIDO_E2E_KERNEL_DIR") or os.path.join(
        cache or os.environ.get("VUDARIDO_E2E_CACHE") or DEFAULT_CACHE, "kernel")
    kernels = sorted(glob.glob(os.path.join(root, "boot", "vmlinuz-*")))
    if not kernels:
        raise Missing(f"no kernel in {root}/boot (unpack linux-image-amd64 there: .ci/e2e-deps.sh)")
    kernel = kernels[-1]
    version = os.path.basename(kernel)[len("vmlinuz-"):]
    modules_dir = os.path.join(root, "lib", "modules", version)
    if not os.path.isdir(modules_dir):
        raise Missing(f"kernel modules of {version} not found in {modules_dir}")
    if not os.access(kernel, os.R_OK):
        raise Missing(f"kernel {kernel} is not readable")
    return Tools(qemu=qemu, kernel=kernel, modules_dir=modules_dir, busybox=busybox)


def boot_kernel(tools: Tools) -> str:
    """The kernel file to hand to QEMU: the uncompressed vmlinux where it can be had.

    Under software emulation the kernel's own decompression of a bzImage takes
    about 5 s of a boot, and the Debian kernel can be booted directly as an ELF
    file through its PVH entry point. .ci/e2e-deps.sh takes vmlinux-<version>
    out of the bzImage once and keeps it beside it; without it the bzImage boots.
    """
    version = os.path.basename(tools.kernel)[len("vmlinuz-"):]
    vmlinux = os.path.join(os.path.dirname(tools.kernel), f"vmlinux-{version}")
    return vmlinux if os.access(vmlinux, os.R_OK) else tools.kernel


def is_static_elf(path: str) -> bool:
    """True for an x86-64 ELF executable without a program interpreter (statically linked)."""
    try:
        with open(path, "rb") as f:
            head = f.read(64)
            if len(head) < 64 or head[:4] != b"\x7fELF" or head[4] != 2 or head[5] != 1:
                return False
            phoff, = struct.unpack_from("<Q", head, 32)
            phentsize, phnum = struct.unpack_from("<HH", head, 54)
            f.seek(phoff)
            table = f.read(phentsize * phnum)
    except OSError:
        return False
    pt_interp = 3
    return all(struct.unpack_from("<I", table, n * phentsize)[0] != pt_interp for n in range(phnum))


def kcs_bmc_args(fruareasize: Optional[int] = None, frudatafile: Optional[str] = None,
                 ioport: Optional[int] = None) -> List[str]:
    """QEMU arguments for an emulated BMC (ipmi-bmc-sim) on an ISA KCS interface."""
    bmc = "ipmi-bmc-sim,id=bmc0"
    if fruareasize is not None:
        bmc += f",fruareasize={fruareasize}"
    if frudatafile is not None:
        bmc += f",frudatafile={frudatafile}"
    kcs = "isa-ipmi-kcs,bmc=bmc0"
    if ioport is not None:
        kcs += f",ioport={ioport:#x}"
    return ["-device", bmc, "-device", kcs]


@dataclasses.dataclass
class Command:
    """One command line for the guest's shell, run in GUEST_WORKDIR.

    fetch: guest paths (relative ones under GUEST_WORKDIR) to bring back after
    the command; a path that does not exist then comes back as None.
    """
    line: str
    fetch: Sequence[str] = ()


@dataclasses.dataclass
class Record:
    index: int
    line: str
    status: int
    seconds: float  # wall-clock time of the command line inside the guest
    stdout: bytes
    stderr: bytes
    files: Dict[str, Optional[bytes]]


@dataclasses.dataclass
class BootResult:
    records: List[Record]
    console: str  # kernel console (ttyS0)
    seconds: float  # host wall-clock time from QEMU's start to its exit
    # With port_log: for each command line, every I/O port access that the guest
    # made while it ran, in order, as ("R" or "W", port, value).
    port_logs: Optional[List[List[tuple]]] = None


FileSource = Union[str, bytes]  # a host path, or the contents themselves


def boot(tools: Tools, files: Dict[str, FileSource], commands: Sequence[Command],
         qemu_args: Sequence[str] = (), timeout: float = 180.0, memory: str = "256M",
         append: str = "", keep_dir: Optional[str] = None, port_log: bool = False) -> BootResult:
    """Boots the VM once, runs COMMANDS in order inside it and returns their records.

    files: guest path -> host path or bytes; relative guest paths go under
    GUEST_WORKDIR, and files under /bin, /sbin and /usr/bin are made executable.
    qemu_args: extra QEMU arguments, e.g. kcs_bmc_args(...).
    keep_dir: where to leave the initramfs, the console log and the raw records
    (default: a temporary directory, removed afterwards).
    port_log: log every I/O port access through QEMU's trace events
    (memory_region_ops_read/write) and hand back each command line's share in
    BootResult.port_logs. It slows the guest down: use it for short runs.
    Raises BootFailed when the guest does not deliver every record within TIMEOUT seconds.
    """
    own_dir = keep_dir is None
    work = tempfile.mkdtemp(prefix="vudarido-vm-") if own_dir else keep_dir
    os.makedirs(work, exist_ok=True)
    try:
        initrd = os.path.join(work, "initramfs.cpio")
        records_path = os.path.join(work, "records.txt")
        console_path = os.path.join(work, "console.log")
        for p in (records_path, console_path):
            if os.path.exists(p):
                os.remove(p)
        _write_initramfs(initrd, tools, files, commands)
        # -nodefaults: no network card (whose boot ROM waits), no VGA, floppy or CD-ROM.
        cmd = [tools.qemu, "-accel", "tcg", "-nodefaults", "-nographic", "-no-reboot", "-m", memory,
               "-serial", "stdio", "-serial", f"file:{records_path}",
               "-kernel", boot_kernel(tools), "-initrd", initrd,
               "-append", f"console=ttyS0 panic=-1 quiet loglevel=3 {append}".strip()]
        trace_path = os.path.join(work, "trace.log")
        if port_log:
            if os.path.exists(trace_path):
                os.remove(trace_path)
            cmd += ["-trace", "enable=memory_region_ops_read", "-trace", "enable=memory_region_ops_write",
                    "-D", trace_path]
        cmd += list(qemu_args)
        start = time.monotonic()
        with open(console_path, "wb") as console:
            try:
                proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=console,
                                      stderr=subprocess.STDOUT, timeout=timeout)
                rc = proc.returncode
            except subprocess.TimeoutExpired:
                rc = None
        seconds = time.monotonic() - start
        console_text = _read_text(console_path)
        if rc is None:
            raise BootFailed(f"the guest did not power off within {timeout:.0f} s", console_text)
        if rc != 0:
            raise BootFailed(f"QEMU exited with status {rc}: {' '.join(map(shlex.quote, cmd))}",
                             console_text)
        raw = open(records_path, "rb").read() if os.path.exists(records_path) else b""
        records = _parse_records(raw, commands, console_text)
        logs = None
        if port_log:
            logs = _parse_port_log(trace_path, len(commands), console_text)
            if not os.environ.get("VUDARIDO_E2E_KEEP_TRACE"):
                os.remove(trace_path)  # a busy poll of five seconds leaves 200 MB of it
        return BootResult(records=records, console=console_text, seconds=seconds, port_logs=logs)
    finally:
        if own_dir:
            shutil.rmtree(work, ignore_errors=True)


def _read_text(path: str) -> str:
    try:
        return open(path, "rb").read().decode("utf-8", "replace")
    except OSError:
        return ""


# --- the guest side --------------------------------------------------------

MARK_PORT = 0x5F0  # an I/O port that nothing in the emulated PC decodes

_INIT = r"""#!/bin/busybox sh
/bin/busybox mkdir -p /proc /sys /dev /tmp /sbin /usr/bin /usr/sbin
/bin/busybox --install -s
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
stty -F /dev/ttyS1 raw -echo 115200 2>/dev/null
exec 3>/dev/ttyS1
# A byte written to MARK_PORT (through /dev/port) before and after each command
# line tells the port log which accesses belong to it.
mark() { printf "$1" | dd of=/dev/port bs=1 seek=%d count=1 2>/dev/null; }
# Nanoseconds of the monotonic clock: /proc/timer_list says "now at N nsecs".
now() { sed -n 's/^now at \([0-9]*\) nsecs$/\1/p;3q' /proc/timer_list; }
emit() {  # emit TAG FILE: one framed base64 block
  echo "@@$1" >&3
  base64 "$2" >&3
  echo "@@END" >&3
}
mkdir -p /work
cd /work
echo "@@BOOT $(now)" >&3
. /e2e/commands.sh
echo "@@DONE" >&3
sync
poweroff -f
""" % MARK_PORT

# One command line: run it in a subshell with stdin from /dev/null, time it, then
# send its record. {i} is the index, {line} the shell-quoted command line,
# {fetch} the shell-quoted guest paths to bring back.
_STEP = r"""
cd /work
mark B
t0=$(now)
sh -c {line} </dev/null >/tmp/out 2>/tmp/err
rc=$?
t1=$(now)
mark E
echo "@@REC {i} $rc $t0 $t1" >&3
emit STDOUT /tmp/out
emit STDERR /tmp/err
for f in {fetch}; do
  if [ -f "$f" ]; then emit "FILE $f" "$f"; else echo "@@NOFILE $f" >&3; fi
done
echo "@@ENDREC {i}" >&3
"""


def _guest_path(path: str) -> str:
    return path if path.startswith("/") else f"{GUEST_WORKDIR}/{path}"


def _write_initramfs(out: str, tools: Tools, files: Dict[str, FileSource],
                     commands: Sequence[Command]) -> None:
    script = "".join(
        _STEP.format(i=i, line=shlex.quote(c.line),
                     fetch=" ".join(shlex.quote(_guest_path(p)) for p in c.fetch) or "")
        for i, c in enumerate(commands))
    entries: Dict[str, tuple] = {}  # guest path -> (mode, data)

    def add(path: str, data: bytes, mode: int) -> None:
        entries[path.lstrip("/")] = (mode, data)

    add("/bin/busybox", open(tools.busybox, "rb").read(), 0o755)
    add("/init", _INIT.encode(), 0o755)
    add("/e2e/commands.sh", script.encode(), 0o644)
    for guest, src in files.items():
        data = src if isinstance(src, bytes) else open(src, "rb").read()
        gp = _guest_path(guest)
        executable = os.path.dirname(gp) in ("/bin", "/sbin", "/usr/bin", "/usr/sbin")
        if not executable and isinstance(src, str):
            executable = os.access(src, os.X_OK)
        add(gp, data, 0o755 if executable else 0o644)
    _write_cpio(out, entries)


def _write_cpio(out: str, entries: Dict[str, tuple]) -> None:
    """Writes an uncompressed cpio archive in the "newc" format that the kernel unpacks."""
    dirs = set()
    for path in entries:
        parts = path.split("/")[:-1]
        for n in range(1, len(parts) + 1):
            dirs.add("/".join(parts[:n]))
    with open(out, "wb") as f:
        ino = 1

        def member(name: str, mode: int, data: bytes) -> None:
            nonlocal ino
            nm = name.encode() + b"\0"
            hdr = "070701" + "".join(f"{v:08x}" for v in (
                ino, mode, 0, 0, 2 if mode & 0o040000 else 1, 0, len(data), 0, 0, 0, 0, len(nm), 0))
            ino += 1
            f.write(hdr.encode() + nm)
            f.write(b"\0" * (-(110 + len(nm)) % 4))
            f.write(data)
            f.write(b"\0" * (-len(data) % 4))

        for d in sorted(dirs):
            member(d, 0o040755, b"")
        for path, (mode, data) in sorted(entries.items()):
            member(path, 0o100000 | mode, data)
        member("TRAILER!!!", 0, b"")


# --- reading the port log ---

_ACCESS = re.compile(r"memory_region_ops_(read|write) .*\baddr (0x[0-9a-f]+) value (0x[0-9a-f]+) size (\d+)")


def _parse_port_log(path: str, count: int, console: str) -> List[List[tuple]]:
    """Splits QEMU's trace into the I/O port accesses made during each command line.

    Memory-mapped accesses (addresses above 0xFFFF) are left out; the command
    lines are told apart by the marker bytes B and E written to MARK_PORT.
    """
    logs: List[List[tuple]] = []
    current: Optional[List[tuple]] = None
    with open(path, "r", errors="replace") as f:
        for line in f:
            m = _ACCESS.search(line)
            if not m:
                continue
            op, addr, value = m.group(1), int(m.group(2), 16), int(m.group(3), 16)
            if addr > 0xFFFF:
                continue
            if addr == MARK_PORT and op == "write":
                if value == ord("B"):
                    current = []
                elif value == ord("E") and current is not None:
                    logs.append(current)
                    current = None
                continue
            if current is not None:
                current.append(("R" if op == "read" else "W", addr, value))
    if len(logs) != count:
        raise BootFailed(f"the port log holds {len(logs)} of {count} command lines", console)
    return logs


# --- reading the records ---------------------------------------------------

_REC = re.compile(r"^@@REC (\d+) (-?\d+) (\d*) (\d*)$")


def _parse_records(raw: bytes, commands: Sequence[Command], console: str) -> List[Record]:
    lines = raw.decode("ascii", "replace").replace("\r", "").split("\n")
    records: List[Record] = []
    done = False
    i = 0

    def block(start: int):
        """Collects base64 lines from START up to @@END; returns (bytes, index after @@END)."""
        end = start
        while end < len(lines) and lines[end] != "@@END":
            end += 1
        if end == len(lines):
            raise BootFailed("a record on ttyS1 is cut short", console)
        return base64.b64decode("".join(lines[start:end])), end + 1

    while i < len(lines):
        line = lines[i]
        m = _REC.match(line)
        if m:
            idx, status = int(m.group(1)), int(m.group(2))
            t0, t1 = m.group(3), m.group(4)
            seconds = (int(t1) - int(t0)) / 1e9 if t0 and t1 else float("nan")
            i += 1
            if lines[i] != "@@STDOUT":
                raise BootFailed(f"record {idx}: no standard output block", console)
            out, i = block(i + 1)
            if lines[i] != "@@STDERR":
                raise BootFailed(f"record {idx}: no standard error block", console)
            err, i = block(i + 1)
            got: Dict[str, Optional[bytes]] = {}
            while lines[i] != f"@@ENDREC {idx}":
                if lines[i].startswith("@@FILE "):
                    name = lines[i][len("@@FILE "):]
                    got[name], i = block(i + 1)
                elif lines[i].startswith("@@NOFILE "):
                    got[lines[i][len("@@NOFILE "):]] = None
                    i += 1
                else:
                    raise BootFailed(f"record {idx}: unexpected line {lines[i]!r}", console)
            i += 1
            files = {p: got.get(_guest_path(p)) for p in commands[idx].fetch}
            records.append(Record(idx, commands[idx].line, status, seconds, out, err, files))
            continue
        if line == "@@DONE":
            done = True
        i += 1
    if not done or len(records) != len(commands):
        raise BootFailed(f"the guest delivered {len(records)} of {len(commands)} records"
                         + ("" if done else " and did not finish"), console)
    return records
