#!/usr/bin/env python3
"""The whole box in the QEMU VM: `vudarido --all --print` over the KCS ports
and through the kernel's IPMI device, beside `ipmitool fru print` on the
kernel driver, against the box of e2e/lan/box/box.py (ipmi_sim behind QEMU's
ipmi-bmc-extern: the BMC at 20h with three FRU devices, a satellite at 30h
with two, an SDR repository of six records).

    PYTHONPATH=e2e bench/run_box_vm_bench.py --vudarido build/vudarido \\
        --timer build/bench/run_timed [--runs 7]

One boot: first the tool over the raw KCS ports, RUNS times (no driver
loaded: the ports are free); then ipmi_si and ipmi_devintf loaded, and in
turns (the order swapped every round) ipmitool and `vudarido --kernel`, RUNS
times each. Every time is taken inside the guest by run_timed (the whole
process, start to exit) and every run is checked: exit 0 and every readable
device's board serial number in its output. The tool's SDR repository
requests come from its --json document.

Prints a Markdown table. No timed test: run it by hand."""

import argparse
import json
import statistics
import sys
from pathlib import Path

from vudarido_e2e import bench, vm
from vudarido_e2e.cases import IPMI_MODULES

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e" / "lan" / "box"))
import box  # noqa: E402

CLIENTS = {
    "ports": "vudarido --all --print",
    "kernel": "vudarido --kernel --all --print",
    "ipmitool": "ipmitool fru print",
}


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--vudarido", required=True)
    ap.add_argument("--timer", required=True, help="the static run_timed")
    ap.add_argument("--runs", type=int, default=7)
    a = ap.parse_args()
    tools = vm.find_tools()
    files = bench.ipmitool_files()
    files["/bin/vudarido"] = a.vudarido
    files["/bin/run_timed"] = a.timer
    for m in IPMI_MODULES:
        files[f"/lib/modules/{m}.ko"] = tools.module(m)
    plan = [("ports", None)] * a.runs
    plan.append(("json", None))
    load = " && ".join(f"insmod /lib/modules/{m}.ko" for m in IPMI_MODULES)
    plan.append(("load", None))
    for k in range(a.runs):
        plan += [("ipmitool", None), ("kernel", None)] if k % 2 == 0 else \
                [("kernel", None), ("ipmitool", None)]
    commands = []
    for what, _ in plan:
        if what == "json":
            commands.append(vm.Command("vudarido --all --json"))
        elif what == "load":
            commands.append(vm.Command(load + " && i=0; until [ -e /dev/ipmi0 ]; do i=$((i+1));"
                                       " [ $i -gt 50 ] && exit 1; sleep 0.1; done"))
        else:
            commands.append(vm.Command("run_timed " + CLIENTS[what]))
    work = Path("/tmp") / "box-vm-bench"
    b = box.start_box(work, vm_port=box.free_tcp_port())
    try:
        result = vm.boot(tools, files, commands, box.vm_args(b.vm_port), timeout=600)
    finally:
        b.stop()
    times = {name: [] for name in CLIENTS}
    sdr = None
    serials = [d.board["serial"] for d in box.DEVICES if box.readable(d)]
    for (what, _), rec in zip(plan, result.records):
        if rec.status != 0:
            raise RuntimeError(f"{rec.line}: exit {rec.status}: {rec.stderr.decode()}")
        if what == "json":
            sdr = json.loads(rec.stdout)["sdr"]
        elif what in CLIENTS:
            out = rec.stdout.decode(errors="replace")
            missing = [s for s in serials if s not in out]
            if missing:
                raise RuntimeError(f"{rec.line}: {missing} missing from its output")
            times[what].append(bench.timed_seconds(rec))
    print(f"Box in the VM: {len(box.DEVICES)} FRU devices on 2 controllers, an SDR repository of "
          f"{sdr['records']} records; {a.runs} runs of each, times inside the guest.\n")
    print("| client | median ms | min–max ms | vs ipmitool |")
    print("|---|---|---|---|")
    base = statistics.median(times["ipmitool"])
    for name, line in CLIENTS.items():
        t = times[name]
        print(f"| `{line}`{' (KCS ports)' if name == 'ports' else ''} | "
              f"{statistics.median(t) * 1000:.1f} | {min(t) * 1000:.1f}–{max(t) * 1000:.1f} | "
              f"{statistics.median(t) / base:.3f} |")
    print(f"\nThe tool's SDR repository requests: {sdr['requests']} for {sdr['records']} records.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
