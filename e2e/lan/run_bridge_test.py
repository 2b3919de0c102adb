#!/usr/bin/env python3
"""CTest lan.bridge: -t/-b over the network, against ipmi_sim's box (a BMC at
20h and a satellite controller at 30h on its primary IPMB, each FRU device a
file of its own), with ipmitool as the independent peer.

- `-t 30 -o sat.bin` equals the file behind controller 30h's device 0 byte
  for byte, and `-t 30 -d 1` its device 1; ipmitool's `-t 0x30 fru read`
  gives the same bytes;
- `-t 30 --set board.serial=...` changes that file and no other, and
  ipmitool's `fru print` then shows the new serial and the rest unchanged;
- `-t 30 -b 1`, a channel on which nothing answers, fails with the query's
  line, a reason, no file, within the bound.

    run_bridge_test.py --tool build/vudarido --work DIR

Exit 0 when every case passed, 1 when one failed, 77 when ipmi_sim or
ipmitool is missing."""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent / "box"))
import box  # noqa: E402

BOUND = 60  # seconds any one run may take before the test calls it hung
SAVED = "  FRU Repository File Created Successfully!\n"
QUERY_FAILED = "  ERROR: Get FRU Inventory Area Info Command FAILED!\n"


def digests(files):
    return {key: hashlib.sha256(path.read_bytes()).hexdigest() for key, path in files.items()}


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    a.tool = str(Path(a.tool).resolve())
    if shutil.which("ipmi_sim") is None or shutil.which("ipmitool") is None:
        print("ipmi_sim or ipmitool is missing (Debian: openipmi, ipmitool)")
        return 77
    work = Path(a.work).resolve()
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    failed = []

    def check(cond, what):
        if not cond:
            failed.append(what)
            print(f"   FAILED: {what}", flush=True)

    b = box.start_box(work / "box")
    lan = ["--lan", f"127.0.0.1:{b.lan_port}"]
    env = dict(os.environ, IPMI_PASSWORD="operpw")

    def tool(*args):
        start = time.monotonic()
        p = subprocess.run([a.tool, *lan, "--user", "operator", *args], cwd=work, env=env,
                           capture_output=True, text=True, timeout=BOUND)
        return p, time.monotonic() - start

    def ipmitool(*args):
        return subprocess.run(["ipmitool", "-I", "lanplus", "-C", "3", "-H", "127.0.0.1", "-p",
                               str(b.lan_port), "-U", "operator", "-P", "operpw", "-t", "0x30",
                               *args], cwd=work, capture_output=True, text=True, timeout=BOUND)

    try:
        print("-- saves of the satellite's devices, byte for byte", flush=True)
        for device in (0, 1):
            name = f"sat{device}.bin"
            p, _ = tool("-t", "30", "-d", str(device), "-o", name)
            check(p.returncode == 0 and p.stdout.endswith(SAVED),
                  f"-t 30 -d {device}: exit {p.returncode}\n{p.stdout}{p.stderr}")
            saved = (work / name).read_bytes() if (work / name).exists() else b""
            check(saved == b.fru_file(0x30, device).read_bytes(),
                  f"-t 30 -d {device}: the saved bytes differ from the controller's FRU file")
            q = ipmitool("fru", "read", str(device), str(work / f"peer{device}.bin"))
            check(q.returncode == 0 and (work / f"peer{device}.bin").read_bytes() == saved,
                  f"ipmitool -t 0x30 fru read {device} differs: {q.stdout}{q.stderr}")

        print("-- --set through the bridge changes that file and no other", flush=True)
        before = digests(b.files)
        p, _ = tool("-t", "30", "--set", "board.serial=BP-7777")
        check(p.returncode == 0, f"--set: exit {p.returncode}\n{p.stdout}{p.stderr}")
        after = digests(b.files)
        changed = sorted(k for k in before if before[k] != after[k])
        check(changed == [(0x30, 0)], f"--set changed {changed}, not only (0x30, 0)")
        q = ipmitool("fru", "print", "0")
        check("Board Serial          : BP-7777" in q.stdout,
              f"ipmitool does not see the new serial:\n{q.stdout}{q.stderr}")
        check("Product Serial        : DC-0003" in q.stdout,
              f"ipmitool sees another product serial:\n{q.stdout}")
        p, _ = tool("-t", "30", "-o", "sat-after.bin")
        check((work / "sat-after.bin").read_bytes() == b.fru_file(0x30, 0).read_bytes(),
              "the save after --set differs from the controller's FRU file")

        print("-- a channel with no controller: bounded failure, no file", flush=True)
        p, took = tool("-t", "30", "-b", "1", "-o", "none.bin")
        check(p.returncode == 1 and p.stdout.endswith(QUERY_FAILED),
              f"-b 1: exit {p.returncode}\n{p.stdout}{p.stderr}")
        check("controller at 0x30 on channel 1" in p.stderr, f"-b 1: reason {p.stderr!r}")
        check(not (work / "none.bin").exists(), "-b 1 wrote a file")
        check(took < 12, f"-b 1 took {took:.1f} s")
    finally:
        b.stop()
    if failed:
        print(f"{len(failed)} case(s) failed; ipmi_sim's log:\n{b.log()}")
        return 1
    print("all cases passed")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
