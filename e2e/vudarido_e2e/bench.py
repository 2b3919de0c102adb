"""What the VM benchmarks of bench/ share."""

import os
import shutil
import statistics
import subprocess
from typing import Dict, List

from . import vm

INSTALL_IPMITOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench",
                                "install-ipmitool.sh")


def ipmitool_files() -> Dict[str, str]:
    """ipmitool and the shared libraries ldd lists, at the same paths in the guest."""
    exe = shutil.which("ipmitool")
    if exe is None:
        subprocess.run(["sh", INSTALL_IPMITOOL], check=True)
        exe = shutil.which("ipmitool")
    if exe is None:
        raise vm.Missing("ipmitool is not installed (bench/install-ipmitool.sh)")
    files = {"/usr/bin/ipmitool": exe}
    out = subprocess.run(["ldd", exe], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if "=>" in parts:
            path = parts[parts.index("=>") + 1]
        elif parts and parts[0].startswith("/"):
            path = parts[0]  # the program interpreter
        else:
            continue  # linux-vdso
        if path.startswith("/"):
            files[path] = os.path.realpath(path)
    return files


def timed_seconds(rec: vm.Record) -> float:
    """The time run_timed wrote as the last line of the command's standard error."""
    for line in reversed(rec.stderr.decode(errors="replace").splitlines()):
        if line.startswith("run_timed: ") and line.endswith(" ns"):
            return int(line.split()[1]) / 1e9
    raise RuntimeError(f"{rec.line!r}: no time from run_timed")


def fmt(values: List[float]) -> str:
    """Seconds as milliseconds: median (min–max)."""
    med = statistics.median(values)
    return f"{med * 1000:.1f} ({min(values) * 1000:.1f}–{max(values) * 1000:.1f})"
