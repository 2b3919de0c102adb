"""One boot of QEMU's UEFI firmware (OVMF) whose shell runs a script.

The firmware's built-in shell runs startup.nsh from the first FAT volume. The
volume is a raw disk image made with mtools: the files the script needs are
copied onto it first, and what the script leaves there is read back with
mtools after the machine has powered off (the script ends with `reset -s`).

    from vudarido_e2e import uefi
    tools = uefi.find_tools()               # uefi.Missing says what is absent
    with uefi.Disk(tools, workdir) as disk:
        disk.put("vudarido.efi", path_or_bytes)
        result = uefi.boot(tools, disk, ["vudarido.efi -o a.bin >a a.out"], qemu_args)
        data = disk.get("a.bin")            # None when the file does not exist
"""

import dataclasses
import os
import select
import shutil
import subprocess
import threading
import time
from typing import List, Optional, Sequence, Union

from . import vm  # the trace format of QEMU's port accesses

OVMF_DIRS = ("/usr/share/OVMF", "/usr/share/ovmf")
DISK_SECTORS = 65536  # 32 MiB, FAT16 with room for every case's files
# The shell counts down before it runs startup.nsh; any key but ESC ends it.
COUNTDOWN = b"any other key to continue"


class Missing(Exception):
    """Something the UEFI boot needs is not installed; the text says what."""


class BootFailed(Exception):
    def __init__(self, message: str, console: str):
        super().__init__(message)
        self.console = console


@dataclasses.dataclass
class Tools:
    qemu: str
    mformat: str
    mcopy: str
    ovmf_code: str
    ovmf_vars: str


def find_tools() -> Tools:
    qemu = shutil.which("qemu-system-x86_64")
    if not qemu:
        raise Missing("qemu-system-x86_64 not found (Debian package qemu-system-x86)")
    mformat, mcopy = shutil.which("mformat"), shutil.which("mcopy")
    if not (mformat and mcopy):
        raise Missing("mformat/mcopy not found (Debian package mtools)")
    for d in OVMF_DIRS:
        code, vars_ = os.path.join(d, "OVMF_CODE_4M.fd"), os.path.join(d, "OVMF_VARS_4M.fd")
        if os.path.exists(code) and os.path.exists(vars_):
            return Tools(qemu, mformat, mcopy, code, vars_)
    raise Missing("OVMF_CODE_4M.fd and OVMF_VARS_4M.fd not found (Debian package ovmf)")


class Disk:
    """A FAT volume in a raw disk image of its own."""

    def __init__(self, tools: Tools, workdir: str):
        self.tools = tools
        self.workdir = workdir
        self.path = os.path.join(workdir, "fat.img")

    def __enter__(self) -> "Disk":
        os.makedirs(self.workdir, exist_ok=True)
        with open(self.path, "wb") as f:
            f.truncate(DISK_SECTORS * 512)
        subprocess.run([self.tools.mformat, "-i", self.path, "-T", str(DISK_SECTORS),
                        "-h", "64", "-s", "32", "-v", "VUDARIDO", "::"], check=True)
        return self

    def __exit__(self, *exc) -> None:
        pass

    def put(self, name: str, source: Union[str, bytes]) -> None:
        path = source
        if isinstance(source, bytes):
            path = os.path.join(self.workdir, "put.tmp")
            with open(path, "wb") as f:
                f.write(source)
        subprocess.run([self.tools.mcopy, "-o", "-i", self.path, path, "::" + name], check=True)

    def get(self, name: str) -> Optional[bytes]:
        out = os.path.join(self.workdir, "get.tmp")
        if os.path.exists(out):
            os.remove(out)
        r = subprocess.run([self.tools.mcopy, "-n", "-i", self.path, "::" + name, out],
                           capture_output=True)
        if r.returncode != 0:
            return None
        with open(out, "rb") as f:
            return f.read()

    def text(self, name: str) -> Optional[str]:
        """A file the shell wrote with `>a`, with the console's CR LF as LF."""
        data = self.get(name)
        return None if data is None else data.decode("ascii", "replace").replace("\r\n", "\n")


@dataclasses.dataclass
class CtrlC:
    """Ctrl-C typed on the serial line while the script runs: every 30 ms from
    the moment start appears on the console until stop does. A Ctrl-C that
    arrives after the program has ended makes the shell leave the script, so
    the script ends there and the lines of typed are typed at the shell's
    prompt instead, one at each prompt (the last must be `reset -s`)."""
    start: bytes
    stop: bytes
    typed: Sequence[str]


PROMPT = b"FS0:\\> "
CTRL_C_EVERY = 0.03  # seconds


@dataclasses.dataclass
class Result:
    console: str
    seconds: float  # the whole boot, on the host


def boot(tools: Tools, disk: Disk, script: Sequence[str], qemu_args: Sequence[str] = (),
         timeout: float = 240.0, trace: Optional[str] = None,
         ctrl_c: Optional[CtrlC] = None) -> Result:
    """Boots the firmware with disk as its only drive; its shell runs script
    from FS0: and powers the machine off. trace: a file for QEMU's log of every
    I/O port access."""
    lines = ["@echo -off", "fs0:"] + list(script) + ([] if ctrl_c else ["reset -s"])
    disk.put("startup.nsh", ("\r\n".join(lines) + "\r\n").encode("ascii"))
    vars_copy = os.path.join(disk.workdir, "vars.fd")
    shutil.copyfile(tools.ovmf_vars, vars_copy)
    cmd = [tools.qemu, "-accel", "tcg", "-machine", "pc", "-m", "256", "-nodefaults",
           "-nographic", "-no-reboot", "-serial", "stdio",
           "-drive", f"if=pflash,format=raw,readonly=on,file={tools.ovmf_code}",
           "-drive", f"if=pflash,format=raw,file={vars_copy}",
           "-drive", f"file={disk.path},format=raw,if=ide"]
    if trace:
        cmd += ["-trace", "enable=memory_region_ops_read", "-trace",
                "enable=memory_region_ops_write", "-D", trace]
    cmd += list(qemu_args)
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    console = bytearray()

    def send(data: bytes) -> None:
        try:
            proc.stdin.write(data)
            proc.stdin.flush()
        except OSError:
            pass

    def read() -> None:
        pressed = False
        state = "script"  # with ctrl_c: "typing Ctrl-C", "waiting for the prompt", "done"
        started_at = stopped_at = 0
        typed = 0
        while True:
            ready, _, _ = select.select([proc.stdout], [], [], CTRL_C_EVERY)
            if ready:
                chunk = proc.stdout.read1(4096)
                if not chunk:
                    return
                console.extend(chunk)
            if not pressed and COUNTDOWN in console:
                pressed = True
                send(b" ")
            if not ctrl_c:
                continue
            if state == "script" and ctrl_c.start in console:
                state, started_at = "typing Ctrl-C", console.index(ctrl_c.start)
            if state == "typing Ctrl-C":
                # The program said it stopped, or it ended without seeing a
                # Ctrl-C (the prompt is back): the typed lines follow.
                if ctrl_c.stop in console or PROMPT in console[started_at:]:
                    state, stopped_at = "waiting for the prompt", started_at
                else:
                    send(b"\x03")
            # One typed line at each prompt: keys typed ahead of the shell are
            # not all taken as a command line.
            if state == "waiting for the prompt" and PROMPT in console[stopped_at:]:
                stopped_at = console.index(PROMPT, stopped_at) + len(PROMPT)
                send(ctrl_c.typed[typed].encode("ascii") + b"\r")
                typed += 1
                if typed == len(ctrl_c.typed):
                    state = "done"

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        reader.join(5)
        raise BootFailed(f"no power-off within {timeout:.0f} s",
                         console.decode("utf-8", "replace"))
    reader.join(5)
    text = console.decode("utf-8", "replace")
    if proc.returncode != 0:
        raise BootFailed(f"QEMU exited with status {proc.returncode}", text)
    return Result(text, time.monotonic() - start)


def port_accesses(trace: str, ports: Sequence[int]) -> List[tuple]:
    """The accesses to ports in QEMU's trace, in order: ("R" or "W", port, value).
    The firmware itself never touches the KCS ports, so in a boot that runs the
    tool once they are the tool's."""
    found = []
    with open(trace, "r", errors="replace") as f:
        for line in f:
            m = vm._ACCESS.search(line)
            if not m:
                continue
            addr = int(m.group(2), 16)
            if addr in ports:
                found.append(("R" if m.group(1) == "read" else "W", addr, int(m.group(3), 16)))
    return found
