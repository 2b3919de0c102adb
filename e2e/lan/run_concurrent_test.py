#!/usr/bin/env python3
"""CTest lan.concurrent: runs of the built tool side by side on one host
against one ipmi_sim, a BMC nobody here wrote.

Edits: each pair of runs starts together, one setting the product serial
number, the other the asset tag; both change the product area's checksum,
so their edits land in the same 64-byte piece. Every run must exit 0 and
the area must end with both values (no edit lost: the second run waited
for the first).

Saves: each pair is a save (-o, no --verify) and an update (-i) started
together, the image differing from the area in every 32 bytes of the free
space after the FRU's records (the save reads 32 bytes at a time from
ipmi_sim); the backup must equal the area before the update or after it,
never a mix, when the save reports success.

    run_concurrent_test.py --tool build/vudarido --work DIR [--pairs N]

CTest runs 10 pairs of each; bench/ measurements run 100 (docs/benchmarks.md).
Prints the counts; exit 0 when every pair passed, 1 when one failed, 77 when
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
BOUND = 60  # seconds a run may take before it counts as hung


def start(tool, port, *args):
    env = dict(os.environ, IPMI_PASSWORD="operpw")
    return subprocess.Popen([tool, "--lan", f"127.0.0.1:{port}", "--user", "operator", *args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            stdin=subprocess.DEVNULL, env=env)


def finish(p):
    out, err = p.communicate(timeout=BOUND)
    return p.returncode, out, err


def fields(tool, area: bytes, work: Path):
    """The product serial number and asset tag the area holds."""
    copy = work / "view.bin"
    copy.write_bytes(area)
    out = subprocess.run([tool, "--file", str(copy), "--print"], capture_output=True, text=True,
                         timeout=BOUND).stdout
    got = {}
    in_product = False
    for line in out.splitlines():
        if "Product info area" in line:
            in_product = True
        elif line.strip().endswith("area:") or "Multirecord" in line:
            in_product = False
        if in_product and ":" in line:
            name, _, value = line.partition(":")
            got[name.strip()] = value.strip()
    return got.get("Serial number"), got.get("Asset tag")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--pairs", type=int, default=10)
    a = ap.parse_args()
    if ipmisim.ipmi_sim_path() is None:
        print("ipmi_sim is missing (Debian: openipmi)")
        return 77
    work = Path(a.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    fru = work / "fru.bin"
    fru.write_bytes((ROOT / "samples" / "sample-fru.bin").read_bytes())
    bmcs = ipmisim.start_bmcs([ipmisim.BmcSpec(port=ipmisim.free_udp_port(), fru=str(fru))],
                              work)
    port = bmcs[0].port
    failures = []
    lost = nonzero = torn = 0
    try:
        for i in range(a.pairs):
            serial, asset = f"S{i:07d}", f"A{i:06d}"
            runs = [start(a.tool, port, "--set", f"product.serial={serial}"),
                    start(a.tool, port, "--set", f"product.asset={asset}")]
            results = [finish(p) for p in runs]
            for status, out, err in results:
                if status != 0:
                    nonzero += 1
                    failures.append(f"edit pair {i}: exit {status}: {err.strip()}")
            if fields(a.tool, fru.read_bytes(), work) != (serial, asset):
                lost += 1
                failures.append(f"edit pair {i}: the area holds {fields(a.tool, fru.read_bytes(), work)}")
        # Two images that differ in every 32-byte piece of the free space.
        images = [work / "x.bin", work / "y.bin"]
        x = bytearray(fru.read_bytes())
        images[0].write_bytes(bytes(x))
        for k in range(0xB0, len(x), 32):
            x[k] ^= 0x5A
        images[1].write_bytes(bytes(x))
        for i in range(a.pairs):
            before = fru.read_bytes()
            backup = work / f"backup{i}.bin"
            runs = [start(a.tool, port, "-o", str(backup)),
                    start(a.tool, port, "-i", str(images[1 - i % 2]))]
            results = [finish(p) for p in runs]
            after = fru.read_bytes()
            save_status = results[0][0]
            if results[1][0] != 0:
                nonzero += 1
                failures.append(f"save pair {i}: the update exited {results[1][0]}: {results[1][2]}")
            if save_status == 0 and backup.read_bytes() not in (before, after):
                torn += 1
                failures.append(f"save pair {i}: a backup that is neither area, reported saved")
            elif save_status != 0:
                nonzero += 1
                failures.append(f"save pair {i}: the save exited {save_status}: {results[0][2]}")
    finally:
        ipmisim.stop_bmcs(bmcs)
    print(f"{a.pairs} edit pairs: {lost} lost edits; {a.pairs} saves beside updates: {torn} torn "
          f"backups reported saved; {nonzero} runs of {4 * a.pairs} exited non-zero")
    for f in failures[:20]:
        print("  FAILED:", f.replace("\n", " | "))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
