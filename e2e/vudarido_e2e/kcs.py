"""The KCS ports of the emulated BMC and what the runners count of their accesses.

An access is a tuple ("R" or "W", port, value), as vm and uefi read them from QEMU's trace.
"""

from typing import Dict, List, Sequence

DATA, STATUS = 0xCA2, 0xCA3  # the default KCS ports; QEMU's isa-ipmi-kcs puts data at its base
ALT_BASE = 0xCA8  # the second KCS interface of the "alternative ports" machines
WRITE_START = 0x61  # the control code that starts every request's write phase
PIECE = 64  # the bytes of a FRU read or write request in a whole run


def accesses(log: Sequence[tuple], ports: Sequence[int] = (DATA, STATUS)) -> List[tuple]:
    """The accesses of LOG to PORTS, in order."""
    return [a for a in log if a[1] in ports]


def access_counts(kcs: Sequence[tuple]) -> Dict[str, int]:
    """Status reads, data reads, data writes and control-code writes among accesses to DATA and STATUS."""
    return {"status_reads": sum(1 for a in kcs if a[:2] == ("R", STATUS)),
            "data_reads": sum(1 for a in kcs if a[:2] == ("R", DATA)),
            "data_writes": sum(1 for a in kcs if a[:2] == ("W", DATA)),
            "command_writes": sum(1 for a in kcs if a[:2] == ("W", STATUS))}


def fmt_access(a: tuple) -> str:
    return f"{a[0]}{a[1]:#x}={a[2]:#04x}"


# --- the KCS exchange worked out from frame lengths (as in sim_bench.cpp) ---

def frames(size: int, save: bool) -> List[tuple]:
    """(request frame length, answer frame length) of each request of a whole run."""
    out = [(3, 6)]  # Get FRU Inventory Area Info
    for offset in range(0, size, PIECE):
        n = min(PIECE, size - offset)
        out.append((6, 4 + n) if save else (5 + n, 4))
    return out


def design_accesses(L: int, A: int, drains: int = 0) -> int:
    """Status reads, control codes, data writes, data reads; DRAINS: write-phase OBF clears that find a byte."""
    return (3 * L + 5) + 3 * (A + 1) + 2 + (L + A) + (A + 1) + drains  # = 4L + 5A + 11 (+ drains)


def minimum_accesses(L: int, A: int, drains: int = 0) -> int:
    return (L + 2) + (A + 1) + 2 + (L + A) + (A + 1) + drains  # = 2L + 3A + 6 (+ drains)


# QEMU's BMC puts a byte into the output register at each of the L + 1 steps
# of the write phase (after WRITE_START, after each of the first L - 1 bytes,
# after WRITE_END); the clear of OBF that follows each step reads it.
def qemu_drains(L: int) -> int:
    return L + 1
