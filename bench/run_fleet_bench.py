#!/usr/bin/env python3
"""Times a fleet run: the wall time of ansible-playbook re-serialising 1 and 16 BMCs.

Sixteen ipmi_sim BMCs on 127.0.0.1, each with its own copy of the sample FRU, are started
once. Each round runs bench/fleet_bench.yml (the README's playbook: one task per host that
backs up the FRU area, then sets the board's serial number) against the first BMC alone,
against all of them with one fork per host, and against all of them with a single fork (host
after host, what the forks save), in alternating order; every run writes a new serial.
Beside it, once per round: the tool alone (the command the module runs, against the first
BMC) and bench/fleet_floor.yml, one ansible.builtin.ping for one host (what Ansible costs
before the module does any work). Every run must end with changed=1 on every host, and the
tool alone must report pieces written, or the benchmark stops.

    PYTHONPATH=e2e/lan:ansible/tests/e2e python3 bench/run_fleet_bench.py \
        --vudarido build-bench/vudarido [--hosts 1,16] [--runs 7] [--work DIR]

Needs ipmi_sim (.ci/lan-deps.sh) and ansible-core (.ci/fleet-deps.sh).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True
try:
    from fleet_rig import PASSWORD, Fleet
except ModuleNotFoundError:
    sys.exit("run_fleet_bench.py: the helpers are in e2e/lan and ansible/tests/e2e: "
             "PYTHONPATH=e2e/lan:ansible/tests/e2e python3 bench/run_fleet_bench.py ...")

PLAYBOOK = Path(__file__).resolve().parent / "fleet_bench.yml"
FLOOR = Path(__file__).resolve().parent / "fleet_floor.yml"


def tool_alone(fleet, host, serial):
    """The module's command for one host, run directly; its wall time in seconds."""
    argv = [fleet.vudarido, "--lan", "127.0.0.1:%d" % host.port, "--json", "--user", "admin",
            "--password-file", "-", "-d", "0", "-o", str(fleet.work / "tool-alone.bin"),
            "--check", "--verify", "--set", "board.serial=%s" % serial]
    began = time.monotonic()
    ran = subprocess.run(argv, input=PASSWORD + "\n", capture_output=True, text=True,
                         timeout=120)
    seconds = time.monotonic() - began
    run = json.loads(ran.stdout)["run"]
    if ran.returncode != 0 or not run["pieces"]:
        sys.exit("the tool alone: status %d, %s" % (ran.returncode, run))
    return seconds


def row(name, times):
    return "| %s | %.3f | %.3f | %.3f |" % (name, statistics.median(times), min(times), max(times))


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--vudarido", required=True)
    ap.add_argument("--hosts", default="1,16")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--work")
    a = ap.parse_args()
    sizes = [int(n) for n in a.hosts.split(",")]
    work = a.work or tempfile.mkdtemp(prefix="fleet-bench-")
    fleet = Fleet(work, max(sizes), a.vudarido)
    inventories = {n: fleet.inventory(fleet.hosts[:n]) for n in sizes}
    load_before = os.getloadavg()
    started = fleet.start()
    # (hosts, forks): one fork per host, and the largest fleet with one fork, host after host.
    rows = [(n, n) for n in sizes] + [(max(sizes), 1)]
    times = {row: [] for row in rows}
    alone = []
    floor = []
    try:
        for r in range(a.runs):
            alone.append(tool_alone(fleet, fleet.hosts[0], "ALONE-%d" % r))
            run = fleet.play(FLOOR, inventories[sizes[0]], forks=1)
            if run.status != 0:
                sys.exit("the floor playbook: status %d\n%s" % (run.status, run.output))
            floor.append(run.seconds)
            for n, forks in (rows if r % 2 == 0 else rows[::-1]):
                run = fleet.play(PLAYBOOK, inventories[n], "-e", "round=%d-%d-%d" % (r, n, forks),
                                 forks=forks)
                hosts = fleet.hosts[:n]
                if run.status != 0 or any(run.recap.get(h.name, {}).get("changed") != 1
                                          for h in hosts):
                    sys.exit("%d hosts, %d forks, round %d: status %d, recap %s\n%s"
                             % (n, forks, r, run.status, run.recap, run.output))
                times[(n, forks)].append(run.seconds)
    finally:
        fleet.stop()
    load_after = os.getloadavg()

    print("Fleet: ansible-playbook re-serialising N ipmi_sim BMCs on loopback, %d runs per row; "
          "wall time in seconds." % a.runs)
    print()
    print("| run | median | min | max |")
    print("|---|---|---|---|")
    print(row("the tool alone, 1 BMC", alone))
    print(row("Ansible alone: a playbook of one ping, 1 host", floor))
    for n, forks in rows:
        print(row("playbook, %d BMC%s, %d fork%s" % (n, "" if n == 1 else "s",
                                                    forks, "" if forks == 1 else "s"),
                  times[(n, forks)]))
    if len(sizes) == 2:
        small, large = sizes
        print()
        print("%d BMCs take %.2f times as long as %d (%.1f times the hosts); with one fork %.2f "
              "times." % (large, statistics.median(times[(large, large)])
                          / statistics.median(times[(small, small)]), small, large / small,
                          statistics.median(times[(large, 1)])
                          / statistics.median(times[(small, small)])))
    print("%d BMCs answered %.2f s after they were started." % (max(sizes), started))
    print("Load average (1, 5, 15 min): %.2f %.2f %.2f before, %.2f %.2f %.2f after; %d CPUs."
          % (*load_before, *load_after, os.cpu_count()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
