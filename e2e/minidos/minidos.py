"""Runs VUDARIDO.EXE under the small DOS of minidos.cpp in Bochs.

The emulator boots a floppy whose boot sector jumps to 0800:0000, where
Bochs has loaded the small DOS (optramimage), with the RAM disk at 2 MB: a
header (the command tail, the directory), then the files. What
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
# the disk goes in as up to three images (the small DOS takes the fourth).
BLOCK = 0x20000
IMAGES = 3

# ljmp $0x0800, $0x0000, then the boot signature.
BOOT_SECTOR = bytes([0xEA, 0x00, 0x00, 0x00, 0x08]) + bytes(505) + b"\x55\xaa"


@dataclasses.dataclass
class Run:
    stdout: bytes
    stderr: bytes
    exit: Optional[int]
    files: Dict[str, bytes]
    fault: Optional[str]


def disk_image(args: List[str], files: Dict[str, bytes]) -> bytes:
    """The RAM disk: header, directory, then the files (minidos.cpp)."""
    tail = (" " + " ".join(args)).encode() if args else b""
    assert len(tail) <= 126
    header = b"VUDDISK1" + struct.pack("<I", len(files))
    header += (bytes([len(tail)]) + tail + b"\r").ljust(128, b"\0")
    header = header.ljust(256, b"\0")
    data = bytearray(header + bytes(24 * DISK_FILES))
    entries = b""
    for name, content in files.items():
        data.extend(bytes(-len(data) % 16))
        entries += name.upper().encode().ljust(NAME_SIZE, b"\0") + struct.pack(
            "<II", len(content), DISK_BASE + len(data))
        data.extend(content)
    data[256:256 + len(entries)] = entries
    assert len(data) <= IMAGES * BLOCK, "the RAM disk holds at most 384 KB"
    return bytes(data)


def parse(out: bytes) -> Run:
    stdout, stderr, files = b"", b"", {}
    code, fault, current = None, None, None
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
    return Run(stdout, stderr, code, files, fault)


def run_bochs(kernel: str, exe: str, args: List[str], files: Dict[str, bytes], work: str,
              timeout: int = 300) -> Run:
    with open(exe, "rb") as f:
        disk = {"VUDARIDO.EXE": f.read()}
    disk.update(files)
    image = disk_image(args, disk)
    ram = ""
    for i in range(0, len(image), BLOCK):
        name = "disk%d.bin" % (i // BLOCK)
        with open(os.path.join(work, name), "wb") as f:
            f.write(image[i:i + BLOCK])
        ram += "optramimage%d: file=%s, address=0x%x\n" % (2 + i // BLOCK, name, DISK_BASE + i)
    with open(os.path.join(work, "floppy.img"), "wb") as f:
        f.write(BOOT_SECTOR + bytes(1474560 - 512))
    with open(os.path.join(work, "continue.rc"), "w") as f:
        f.write("c\n")
    with open(os.path.join(work, "bochsrc"), "w") as f:
        f.write("megs: 32\n"
                "romimage: file=/usr/share/bochs/BIOS-bochs-latest\n"
                "vgaromimage: file=/usr/share/vgabios/vgabios.bin\n"
                "floppya: 1_44=floppy.img, status=inserted\n"
                "boot: floppy\n"
                'display_library: rfb, options="timeout=0"\n'
                "optramimage1: file=%s, address=0x8000\n"
                "%s"
                "port_e9_hack: enabled=1\n"
                "cpu: ips=50000000\n"
                "clock: sync=none\n"
                "speaker: enabled=0\n"
                "log: bochs.log\n"
                "panic: action=fatal\nerror: action=report\ninfo: action=ignore\n"
                % (os.path.abspath(kernel), ram))
    done = subprocess.run(["bochs", "-q", "-f", "bochsrc", "-rc", "continue.rc"], cwd=work,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=timeout)
    with open(os.path.join(work, "bochs.out"), "wb") as f:
        f.write(done.stdout)
    return parse(done.stdout)
