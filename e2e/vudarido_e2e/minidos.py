"""Runs VUDARIDO.EXE under the small DOS of e2e/minidos/minidos.cpp in Bochs or QEMU.

The emulator boots a floppy whose boot sector loads the small DOS to
0800:0000; the emulator has put the RAM disk at 2 MB (Bochs: optramimage,
QEMU: its loader device): a header (the command tail, the directory), then
the files. What
the program prints, the files it leaves and its exit status come back as
"@@" lines on the debug port (E9h), which Bochs writes to its standard
output.
"""

import dataclasses
import os
import struct
import subprocess
from typing import Dict, List, Optional

DISK_BASE = 0x200000
DISK_FILES = 24
NAME_SIZE = 16
# Bochs loads a RAM image into its memory blocks of 128 KB, one at most each:
# the disk goes in as up to four images.
BLOCK = 0x20000
IMAGES = 4
TICKS_PER_DAY = 0x1800B0  # the BIOS's count of 65536 / 1193182 s

# The boot sector: read the small DOS from sectors 2 to 17 of the floppy
# (INT 13h) to 0800:0000 and jump there.
BOOT_CODE = bytes([
    0xB8, 0x00, 0x08,  # mov ax, 0800h
    0x8E, 0xC0,  # mov es, ax
    0x31, 0xDB,  # xor bx, bx
    0xB8, 0x10, 0x02,  # mov ax, 0210h: read 16 sectors
    0xB9, 0x02, 0x00,  # mov cx, 0002h: cylinder 0, sector 2
    0xB6, 0x00,  # mov dh, 0: head 0 (DL: the boot drive)
    0xCD, 0x13,  # int 13h
    0xEA, 0x00, 0x00, 0x00, 0x08,  # jmp 0800:0000
])
BOOT_SECTOR = BOOT_CODE + bytes(510 - len(BOOT_CODE)) + b"\x55\xaa"
KERNEL_MAX = 16 * 512


@dataclasses.dataclass
class Run:
    stdout: bytes
    stderr: bytes
    exit: Optional[int]
    files: Dict[str, bytes]
    fault: Optional[str]
    ticks: Optional[int] = None  # BIOS ticks from the program's start to its exit


def disk_image(args: List[str], files: Dict[str, bytes], console: bool = False,
               ticks: int = 0, break_at: int = 0) -> bytes:
    """The RAM disk: header, directory, then the files (minidos.cpp)."""
    tail = (" " + " ".join(args)).encode() if args else b""
    assert len(tail) <= 126
    header = b"VUDDISK1" + struct.pack("<I", len(files))
    header += (bytes([len(tail)]) + tail + b"\r").ljust(128, b"\0")
    header += bytes([1 if console else 0]) + struct.pack("<IH", ticks, break_at)
    header = header.ljust(256, b"\0")
    data = bytearray(header + bytes(24 * DISK_FILES))
    entries = b""
    for name, content in files.items():
        data.extend(bytes(-len(data) % 16))
        entries += name.upper().encode().ljust(NAME_SIZE, b"\0") + struct.pack(
            "<II", len(content), DISK_BASE + len(data))
        data.extend(content)
    data[256:256 + len(entries)] = entries
    assert len(data) <= IMAGES * BLOCK, "the RAM disk holds at most 512 KB"
    return bytes(data)


def parse(out: bytes) -> Run:
    stdout, stderr, files = b"", b"", {}
    code, fault, current, ticks = None, None, None, None
    for line in out.split(b"\n"):
        i = line.find(b"@@")
        if i < 0:
            continue
        tag, _, rest = line[i + 2:].partition(b" ")
        rest = rest.strip()
        if tag == b"O":
            stdout += bytes.fromhex(rest.decode())
        elif tag == b"E":
            stderr += bytes.fromhex(rest.decode())
        elif tag == b"F":
            name, size = rest.split(b" ")
            current = name.decode()
            files[current] = b""
        elif tag == b"D":
            files[current] += bytes.fromhex(rest.decode())
        elif tag == b"X":
            code = int(rest, 16)
        elif tag == b"T":
            fault = rest.decode("latin-1")
        elif tag == b"K":
            start, end = (int(t, 16) for t in rest.split(b" "))
            ticks = (end - start) % TICKS_PER_DAY  # the count starts again at midnight
    return Run(stdout, stderr, code, files, fault, ticks)


def prepare(kernel: str, exe: str, args: List[str], files: Dict[str, bytes], work: str,
            console: bool = False, ticks: int = 0, break_at: int = 0) -> bytes:
    """The floppy (the boot sector, then the small DOS) and the RAM disk."""
    with open(kernel, "rb") as f:
        dos = f.read()
    assert len(dos) <= KERNEL_MAX
    with open(exe, "rb") as f:
        disk = {"VUDARIDO.EXE": f.read()}
    disk.update(files)
    with open(os.path.join(work, "floppy.img"), "wb") as f:
        f.write((BOOT_SECTOR + dos).ljust(1474560, b"\0"))
    return disk_image(args, disk, console, ticks, break_at)


def run_qemu(kernel: str, exe: str, args: List[str], files: Dict[str, bytes], work: str,
             machine: List[str], timeout: int = 300) -> Run:
    """The same in QEMU (software emulation), with the devices of machine (an
    emulated BMC): QEMU's loader puts the small DOS and the RAM disk in place,
    its debug console is port E9h, and isa-debug-exit ends it."""
    with open(os.path.join(work, "disk.bin"), "wb") as f:
        f.write(prepare(kernel, exe, args, files, work))
    out = os.path.join(work, "debugcon.txt")
    cmd = ["qemu-system-x86_64", "-accel", "tcg", "-nodefaults", "-display", "none", "-no-reboot",
           "-m", "32", "-drive", "file=floppy.img,if=floppy,format=raw", "-boot", "a",
           "-device", "loader,file=disk.bin,addr=0x%x,force-raw=on" % DISK_BASE,
           "-chardev", "file,id=debugcon,path=%s" % out,
           "-device", "isa-debugcon,iobase=0xe9,chardev=debugcon",
           "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"] + machine
    subprocess.run(cmd, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=timeout)
    with open(out, "rb") as f:
        return parse(f.read())


def run_bochs(kernel: str, exe: str, args: List[str], files: Dict[str, bytes], work: str,
              timeout: int = 300, console: bool = False, ticks: int = 0,
              break_at: int = 0) -> Run:
    """console: standard error is a device (the console), not a file; ticks:
    the BIOS tick count the program starts at (0: as the BIOS has it);
    break_at: the INT 21h call (1, 2, ...) during which Ctrl-C is seen."""
    image = prepare(kernel, exe, args, files, work, console, ticks, break_at)
    ram = ""
    for i in range(0, len(image), BLOCK):
        name = "disk%d.bin" % (i // BLOCK)
        with open(os.path.join(work, name), "wb") as f:
            f.write(image[i:i + BLOCK])
        ram += "optramimage%d: file=%s, address=0x%x\n" % (1 + i // BLOCK, name, DISK_BASE + i)
    with open(os.path.join(work, "continue.rc"), "w") as f:
        f.write("c\n")
    with open(os.path.join(work, "bochsrc"), "w") as f:
        f.write("megs: 32\n"
                "romimage: file=/usr/share/bochs/BIOS-bochs-latest\n"
                "vgaromimage: file=/usr/share/vgabios/vgabios.bin\n"
                "floppya: 1_44=floppy.img, status=inserted\n"
                "boot: floppy\n"
                'display_library: rfb, options="timeout=0"\n'
                "%s"
                "port_e9_hack: enabled=1\n"
                "cpu: ips=50000000\n"
                "clock: sync=none\n"
                "speaker: enabled=0\n"
                "log: bochs.log\n"
                "panic: action=fatal\nerror: action=report\ninfo: action=ignore\n"
                % ram)
    done = subprocess.run(["bochs", "-q", "-f", "bochsrc", "-rc", "continue.rc"], cwd=work,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=timeout)
    with open(os.path.join(work, "bochs.out"), "wb") as f:
        f.write(done.stdout)
    return parse(done.stdout)
