"""The records the VM runners describe their machines and cases with, and the test data they use.

A Machine is one boot: its emulated BMCs, the files put into it and its cases, run one after
another. A Case is one command line of the tool with what its run must give. run_e2e.py (Linux
VM) and run_uefi.py (UEFI shell) read the fields their machine can have; the comments say
which runner alone reads a field.
"""

import dataclasses
import os
from typing import Callable, Dict, List, Optional, Sequence

SKIP = 77  # the exit status CTest counts as skipped (SKIP_RETURN_CODE): something the runner needs is missing
SAMPLE_FRU = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples", "sample-fru.bin")
# The kernel's IPMI driver with its device: ipmi_si finds the interface through ACPI (IPI0001)
# and SMBIOS type 38 by itself, ipmi_devintf makes /dev/ipmi0.
IPMI_MODULES = ("ipmi_msghandler", "ipmi_devintf", "ipmi_si")


def pattern(size: int, seed: int) -> bytes:
    """Reproducible bytes that differ at every offset from those of another seed (of 0 to 255)."""
    return bytes((i * 7 + seed * 13 + (i >> 8)) & 0xFF for i in range(size))


def sample_fru() -> bytes:
    """The sample FRU image of samples/."""
    with open(SAMPLE_FRU, "rb") as f:
        return f.read()


@dataclasses.dataclass
class Case:
    name: str
    what: str
    args: str  # the tool's command line after the program name
    status: int
    stdout: str
    files: Dict[str, Optional[bytes]] = dataclasses.field(default_factory=dict)  # None: must not exist
    stderr_has: Sequence[str] = ()  # words the reason on stderr must contain
    stderr_is: Optional[str] = None  # the whole of stderr, where it is known exactly (Linux VM)
    seconds: Optional[tuple] = None  # (min, max) for the run: the guest's clock, or the shell's whole seconds
    ports: Optional[Callable[[List[tuple]], Optional[str]]] = None  # port log check: error or None (Linux VM)
    shell: Optional[str] = None  # a whole shell line run instead of "vudarido " + args (Linux VM)
    # The area at this point: stdout and status are then those of the Linux
    # build run with --sim on these bytes and the same arguments (UEFI).
    like_linux_sim: Optional[bytes] = None
    cwd: Optional[str] = None  # a directory made and made current for the run (UEFI)
    # Options the build does not serve: the Linux build's stdout of like_linux_sim
    # without their lines (lines.without_options), as the build's --help lists them (UEFI).
    lacks: Sequence[str] = ()


@dataclasses.dataclass
class Machine:
    name: str
    what: str
    bmcs: Sequence[dict]  # each: fruareasize, frudata (bytes, or None for no file), ioport
    cases: Sequence[Case]
    inputs: Dict[str, bytes] = dataclasses.field(default_factory=dict)  # files put into the guest or disk
    setup: Sequence[str] = ()  # guest command lines run first; each must exit 0 (Linux VM)
    modules: Sequence[str] = ()  # kernel modules put into /lib/modules of the guest (Linux VM)
    port_log: bool = False  # QEMU's trace of every I/O access, split up by case (Linux VM)
    append: str = ""  # more of the kernel's command line (Linux VM)
    # Its first case gets Ctrl-C on the serial line from the banner on until
    # the tool says it stopped; its output stays on the console, where both
    # are seen. The rest are typed at the shell's prompt, since a late Ctrl-C
    # ends the script (UEFI).
    ctrl_c: bool = False
    # The BMC is ipmi_sim's box (e2e/lan/box/box.py: a BMC at 20h and a
    # satellite controller at 30h) behind QEMU's ipmi-bmc-extern, in place
    # of bmcs (Linux VM).
    box: bool = False
