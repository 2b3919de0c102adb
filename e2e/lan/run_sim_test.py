#!/usr/bin/env python3
"""CTest lan.ipmi_sim: the network transport against ipmi_sim. Starts one BMC
on a free loopback port with a copy of the sample FRU, runs the module's test
program against it (VUDARIDO_LAN_SIM=PORT), stops the BMC. Exit 77 when
ipmi_sim is missing."""

import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import ipmisim  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    if ipmisim.ipmi_sim_path() is None:
        print("ipmi_sim is not installed (Debian: openipmi): skipped")
        return 77
    work = Path(a.work)
    work.mkdir(parents=True, exist_ok=True)
    fru = work / "fru.bin"
    shutil.copyfile(ROOT / "samples" / "sample-fru.bin", fru)
    before = fru.read_bytes()
    bmcs = ipmisim.start_bmcs([ipmisim.BmcSpec(port=ipmisim.free_udp_port(True), fru=str(fru))],
                              work)
    try:
        env = dict(os.environ, VUDARIDO_LAN_SIM=str(bmcs[0].port))
        rc = subprocess.run([a.driver], env=env, timeout=240).returncode
    finally:
        ipmisim.stop_bmcs(bmcs)
    # ipmi_sim writes each Write FRU Data into the file; the tests put back
    # what they changed.
    if fru.read_bytes() != before:
        print("the FRU file differs from the one the BMC started with")
        return rc or 1
    return rc


if __name__ == "__main__":
    sys.exit(main())
