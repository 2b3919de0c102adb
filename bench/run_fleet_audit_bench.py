#!/usr/bin/env python3
"""Times the shipped fleet playbooks against 1, 16 and 64 ipmi_sim BMCs on loopback, with as
many forks as hosts: ansible/playbooks/audit.yml (fru_info on every box, then the CSV and HTML
report) and ansible/playbooks/backup.yml (one dated backup per BMC); beside them a shell loop of
ipmitool over the same BMCs (`ipmitool -I lanplus ... fru print 0`, one after the other, and the
same loop with every ipmitool started at once, `&` and `wait`).

    PYTHONPATH=e2e/lan python3 bench/run_fleet_audit_bench.py --vudarido build/vudarido \
        [--hosts 1,16,64] [--runs 3] [--work DIR]

Every audit must report every host read, and every backup run must add one backup per host, or
the benchmark stops. Prints one Markdown table (median, min, max seconds). Needs ipmi_sim and
ipmitool (.ci/lan-deps.sh) and ansible-core (.ci/fleet-deps.sh).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True
try:
    import ipmisim
except ModuleNotFoundError:
    sys.exit("run_fleet_audit_bench.py: PYTHONPATH=e2e/lan python3 bench/run_fleet_audit_bench.py")

SOURCE = Path(__file__).resolve().parents[1]
PASSWORD = ipmisim.DEFAULT_USERS["admin"][0]


def timed(argv, cwd, env, timeout=600):
    began = time.monotonic()
    ran = subprocess.run(argv, cwd=str(cwd), env=env, capture_output=True, text=True,
                         timeout=timeout)
    return time.monotonic() - began, ran


def shell_loop(ports, parallel):
    cmd = "ipmitool -I lanplus -H 127.0.0.1 -p %d -U admin -P " + PASSWORD + " -C 3 fru print 0"
    body = "\n".join((cmd % p) + (" >/dev/null &" if parallel else " >/dev/null")
                     for p in ports)
    return "set -e\n" + body + ("\nwait\n" if parallel else "\n")


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--vudarido", required=True)
    ap.add_argument("--hosts", default="1,16,64")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--work", default=None)
    a = ap.parse_args()
    sizes = [int(n) for n in a.hosts.split(",")]
    work = Path(a.work or tempfile.mkdtemp(prefix="fleet-audit-bench-")).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    collections = work / "collections" / "ansible_collections" / "vudarido"
    collections.mkdir(parents=True)
    os.symlink(SOURCE / "ansible", collections / "fru")
    rack = work / "rack7"
    shutil.copytree(SOURCE / "ansible" / "playbooks", rack)
    vudarido = Path(a.vudarido).resolve()
    env = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=str(work / "collections"),
               ANSIBLE_NOCOLOR="1", IPMI_PASSWORD=PASSWORD,
               PATH=str(vudarido.parent) + os.pathsep + os.environ.get("PATH", ""))

    most = max(sizes)
    ports = []
    while len(ports) < most:
        port = ipmisim.free_udp_port()
        if port not in ports:
            ports.append(port)
    specs = []
    for n, port in enumerate(ports, start=1):
        fru = work / ("node%d.fru" % n)
        shutil.copyfile(SOURCE / "samples" / "sample-fru.bin", fru)
        specs.append(ipmisim.BmcSpec(port=port, fru=str(fru)))
    bmcs = ipmisim.start_bmcs(specs, work / "bmcs", ready_seconds=60)
    rows = []
    try:
        for size in sizes:
            inventory = rack / ("rack-%d.ini" % size)
            inventory.write_text("[rack7]\n" + "".join(
                "node%d bmc=127.0.0.1:%d serial=SN-%04d\n" % (n, p, n)
                for n, p in enumerate(ports[:size], start=1)) + "\n[rack7:vars]\nbmc_user=admin\n")
            times = {"audit": [], "backup": [], "loop": [], "parallel": []}
            for run in range(a.runs):
                seconds, ran = timed(["ansible-playbook", "-i", inventory.name, "-f", str(size),
                                      "audit.yml", "-e", "audit_dir=%s" % work], rack, env)
                if ran.returncode != 0 or "failed hosts: []" not in ran.stdout:
                    sys.exit("audit of %d: status %d\n%s" % (size, ran.returncode,
                                                              ran.stdout[-3000:]))
                times["audit"].append(seconds)
                before = len(list((rack / "backups").glob("*.bin"))) if (rack / "backups").exists() else 0
                seconds, ran = timed(["ansible-playbook", "-i", inventory.name, "-f", str(size),
                                      "backup.yml"], rack, env)
                after = len(list((rack / "backups").glob("*.bin")))
                if ran.returncode != 0 or after != before + size:
                    sys.exit("backup of %d: status %d, %d new backups\n%s"
                             % (size, ran.returncode, after - before, ran.stdout[-3000:]))
                times["backup"].append(seconds)
                for key, parallel in (("loop", False), ("parallel", True)):
                    seconds, ran = timed(["bash", "-c", shell_loop(ports[:size], parallel)],
                                         work, env)
                    if ran.returncode != 0:
                        sys.exit("ipmitool loop of %d: %s" % (size, ran.stderr[-2000:]))
                    times[key].append(seconds)
            for key, name in (("audit", "audit.yml (fru_info, fru_audit)"),
                              ("backup", "backup.yml (fru, -o)"),
                              ("loop", "ipmitool fru print, a shell loop"),
                              ("parallel", "ipmitool fru print, all at once (& wait)")):
                t = times[key]
                rows.append("| %d | %s | %.2f | %.2f | %.2f |" % (
                    size, name, statistics.median(t), min(t), max(t)))
            print("\n".join(rows[-4:]), flush=True)
    finally:
        ipmisim.stop_bmcs(bmcs)
    print("\n| BMCs | run | median s | min s | max s |\n|---|---|---|---|---|")
    print("\n".join(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
