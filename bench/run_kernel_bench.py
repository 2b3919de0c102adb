#!/usr/bin/env python3
"""Times the kernel-device path of vudarido against ipmitool on the same driver, in the same boots.

Each boot of the QEMU VM of the end-to-end test has the emulated BMC
(ipmi-bmc-sim with fruareasize=N, on isa-ipmi-kcs) and the kernel's IPMI
driver loaded (ipmi_msghandler, ipmi_devintf, ipmi_si), so both programs send
their requests through /dev/ipmi0 and the same driver does the KCS transfers:

  vudarido --kernel -o FILE     and  vudarido --kernel -i IMAGE
  ipmitool fru read 0 FILE      and  ipmitool fru write 0 IMAGE

The four steps run in turns, RUNS times in each boot, after one untimed round
that fills QEMU's translation cache; the saves of that round must hold the
area, and a save after the last update must hold the image. A boot without the
driver times the raw-port path (vudarido -o / -i) beside it, for the cost of
going through the kernel. Times are taken inside the guest by bench/run_timed
(the kernel's monotonic clock from fork to wait), as in run_vm_bench.py.

The requests of each program are counted in a boot of their own with QEMU's
trace of every I/O access: every WRITE_START (0x61 written to the command
port) is one KCS transfer the driver made while the command ran. The cost of
a request is a program's median time less that of its one-request query
(vudarido -d 0, ipmitool raw 0x0a 0x10 0x00: Get FRU Inventory Area Info, in
the same boots), divided by the requests it made beyond the query's.

bench/ipmi_dev_probe, run three times in each boot with the driver, times the
opening of the device, each request and the closing apart.

    PYTHONPATH=e2e python3 bench/run_kernel_bench.py --vudarido build-bench/vudarido \
        --timer build-bench/bench/run_timed [--probe build-bench/bench/ipmi_dev_probe]
        [--sizes 65535,1024] [--runs 7] [--boots 5] [--json FILE]

Needs what the end-to-end test needs (.ci/e2e-deps.sh) and ipmitool
(bench/install-ipmitool.sh, which run_vm_bench.py runs when ipmitool is missing).
"""

import argparse
import json
import os
import statistics
import sys
import tempfile
from typing import Dict, List

sys.dont_write_bytecode = True
try:
    from vudarido_e2e import vm
except ModuleNotFoundError:
    sys.exit("run_kernel_bench.py: the helpers are in e2e/: PYTHONPATH=e2e python3 bench/run_kernel_bench.py ...")
from vudarido_e2e.bench import fmt, ipmitool_files, timed_seconds  # noqa: E402
from vudarido_e2e.cases import IPMI_MODULES, pattern  # noqa: E402
from vudarido_e2e.kcs import PIECE, STATUS, WRITE_START  # noqa: E402

# (label, command line); {f} is replaced by a file name.
# query: a run of one Get FRU Inventory Area Info request (ipmitool's raw
# command sends the same request), for what a run costs beyond its transfer.
STEPS = {
    "kernel": {"save": "vudarido --kernel -o {f}", "update": "vudarido --kernel -i {f}",
               "query": "vudarido --kernel -d 0", "start": "vudarido --version"},
    "ipmitool": {"save": "ipmitool fru read 0 {f}", "update": "ipmitool fru write 0 {f}",
                 "query": "ipmitool raw 0x0a 0x10 0x00", "start": "ipmitool -V"},
    "ports": {"save": "vudarido -o {f}", "update": "vudarido -i {f}", "query": "vudarido -d 0",
              "start": "vudarido --version"},
}
TITLES = {"kernel": "vudarido --kernel", "ipmitool": "ipmitool", "ports": "vudarido, raw ports"}


def driver_files(tools: vm.Tools) -> Dict[str, str]:
    files = dict(ipmitool_files())
    for name in IPMI_MODULES:
        files[f"/modules/{name}.ko"] = tools.module(name)
    return files


def driver_setup() -> List[str]:
    """Loads the driver and waits for /dev/ipmi0 (run_vm_bench.py's ipmitool boot does the same)."""
    return [" && ".join(f"insmod /modules/{n}.ko" for n in IPMI_MODULES),
            "i=0; while [ ! -e /sys/class/ipmi/ipmi0/dev ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; "
            "[ -e /dev/ipmi0 ] || mknod /dev/ipmi0 c $(tr : ' ' </sys/class/ipmi/ipmi0/dev); "
            "ls -l /dev/ipmi0 && grep -q ipmi_si /proc/ioports && "
            "! ls /usr/share/misc/enterprise-numbers* 2>/dev/null"]


def timed_boot(programs: List[str], size: int, runs: int, tools: vm.Tools, args, work: str) -> dict:
    """One boot: each program's save and update RUNS times, in turns, and their start-ups."""
    area, image = pattern(size, 1), pattern(size, 2)
    fru = os.path.join(work, f"fru{size}.bin")
    with open(fru, "wb") as f:
        f.write(area)
    driver = "ports" not in programs
    files: Dict[str, vm.FileSource] = {"/bin/vudarido": args.vudarido, "/bin/run_timed": args.timer,
                                       "image.bin": image, "area.bin": area}
    setup: List[str] = []
    if driver:
        files.update(driver_files(tools))
        files["/bin/ipmi_dev_probe"] = args.probe
        setup = driver_setup()
    commands = [vm.Command(line) for line in setup]
    probes = []
    if driver:
        probes = list(range(len(commands), len(commands) + 3))
        commands += [vm.Command("ipmi_dev_probe 5") for _ in probes]
    starts = {}
    for p in programs:
        starts[p] = len(commands)
        commands += [vm.Command(f"run_timed {STEPS[p]['start']}") for _ in range(3)]
    # Untimed round: each save must hold the area. Every update is followed by
    # one that writes the area back, so that each save reads the same bytes.
    checks = []
    for p in programs:
        checks.append((len(commands), p, area))
        commands.append(vm.Command("rm -f s.bin; " + STEPS[p]["save"].format(f="s.bin"), fetch=["s.bin"]))
        commands.append(vm.Command(STEPS[p]["update"].format(f="image.bin")))
        commands.append(vm.Command(STEPS[p]["update"].format(f="area.bin")))
    where = []
    for _ in range(runs):
        for p in programs:
            where.append((len(commands), p, "query"))
            commands.append(vm.Command("run_timed " + STEPS[p]["query"]))
            where.append((len(commands), p, "save"))
            commands.append(vm.Command("rm -f s.bin; run_timed " + STEPS[p]["save"].format(f="s.bin")))
            where.append((len(commands), p, "update"))
            commands.append(vm.Command("run_timed " + STEPS[p]["update"].format(f="image.bin")))
            commands.append(vm.Command(STEPS[p]["update"].format(f="area.bin")))
    # After the last timed update of each program the area holds the image.
    for p in programs:
        commands.append(vm.Command(STEPS[p]["update"].format(f="image.bin")))
        checks.append((len(commands), p, image))
        commands.append(vm.Command("rm -f s.bin; " + STEPS[p]["save"].format(f="s.bin"), fetch=["s.bin"]))
    result = vm.boot(tools, files, commands, qemu_args=vm.kcs_bmc_args(fruareasize=size, frudatafile=fru),
                     timeout=args.timeout)
    recs = result.records
    problems = [f"{r.line!r} exited {r.status}: {(r.stdout + r.stderr).decode(errors='replace').strip()[-300:]}"
                for r in recs if r.status != 0]
    notes = []
    for i, p, expected in checks:
        got = recs[i].files.get("s.bin")
        if (p == "ipmitool" and got is not None and len(got) == len(expected) and got != expected
                and got[:-1] == expected[:-1]):
            # QEMU's BMC refuses Read/Write FRU Data at the area's last offset (e2e/README.md);
            # ipmitool's pieces of a 1024-byte area end with a 1-byte request there.
            notes.append(f"ipmitool, {size} bytes: the last byte is refused by QEMU's BMC")
            continue
        if got != expected:
            problems.append(f"{p}: {recs[i].line!r} does not hold the expected {len(expected)} bytes "
                            f"({None if got is None else len(got)} bytes)")
    out = {"size": size, "problems": problems, "notes": sorted(set(notes)),
           "boot_seconds": result.seconds, "programs": {}}
    if problems:
        return out
    for p in programs:
        out["programs"][p] = {"save": [], "update": [], "query": [],
                              "startup": [timed_seconds(recs[starts[p] + k]) for k in range(3)]}
    for i, p, step in where:
        out["programs"][p][step].append(timed_seconds(recs[i]))
    out["probe"] = {"open": [], "first": [], "later": [], "close": []}
    for i in probes:
        for line in recs[i].stdout.decode().splitlines():
            words = line.split()
            if words[0] in ("open", "close"):
                out["probe"][words[0]].append(float(words[1]))
            elif words[0] == "request":
                out["probe"]["first" if words[1] == "1" else "later"].append(float(words[2]))
    return out


def count_requests(size: int, tools: vm.Tools, args, work: str) -> Dict[str, Dict[str, int]]:
    """KCS transfers (WRITE_STARTs) made while each program's save and update ran."""
    area, image = pattern(size, 1), pattern(size, 2)
    fru = os.path.join(work, f"fru-count{size}.bin")
    with open(fru, "wb") as f:
        f.write(area)
    files: Dict[str, vm.FileSource] = {"/bin/vudarido": args.vudarido, "image.bin": image}
    files.update(driver_files(tools))
    setup = driver_setup()
    lines = []
    for p in ("kernel", "ipmitool"):
        lines += [(p, "query", STEPS[p]["query"]), (p, "save", STEPS[p]["save"].format(f="s.bin")),
                  (p, "update", STEPS[p]["update"].format(f="image.bin"))]
    commands = [vm.Command(s) for s in setup] + [vm.Command(line) for _, _, line in lines]
    result = vm.boot(tools, files, commands, qemu_args=vm.kcs_bmc_args(fruareasize=size, frudatafile=fru),
                     timeout=args.timeout, port_log=True)
    counts: Dict[str, Dict[str, int]] = {"kernel": {}, "ipmitool": {}}
    for n, (p, step, line) in enumerate(lines):
        rec = result.records[len(setup) + n]
        if rec.status != 0:
            raise RuntimeError(f"{line!r} exited {rec.status}")
        log = result.port_logs[len(setup) + n]
        counts[p][step] = sum(1 for a in log if a == ("W", STATUS, WRITE_START))
    return counts


def own_requests(size: int, step: str) -> int:
    return 1 if step == "query" else 1 + (size + PIECE - 1) // PIECE


def report(pooled: Dict[tuple, dict], counts: Dict[int, dict], probe: Dict[str, list], boots: int,
           runs: int) -> str:
    lines = [f"Times in ms inside the guest: median (min–max) of {runs * boots} runs in {boots} boots. "
             "The kernel path and ipmitool ran in turns in the same boots, the raw-port path in boots "
             "of its own without the driver. Requests: the KCS transfers the driver made while the "
             "command ran (QEMU's trace of the boot that counts them), or the tool's own count on the "
             "raw ports. Per request: (median − median of the same program's one-request query) / "
             "(requests − the query's requests), the cost of one more request once a run is going.\n"]
    lines.append("| area | step | program | time | requests | per request | vudarido --kernel / ipmitool |")
    lines.append("|---:|---|---|---:|---:|---:|---:|")

    def requests(p: str, size: int, step: str):
        return own_requests(size, step) if p == "ports" else counts.get(size, {}).get(p, {}).get(step)

    for size in sorted({k[1] for k in pooled}, reverse=True):
        for step, label in (("save", "save -o / fru read"), ("update", "update -i / fru write")):
            med = {p: statistics.median(pooled[(p, size)][step]) for p in TITLES if (p, size) in pooled}
            for p in ("kernel", "ipmitool", "ports"):
                r = pooled.get((p, size))
                if not r:
                    continue
                req, q = requests(p, size, step), requests(p, size, "query")
                per = "–"
                if req and q is not None and req > q:
                    per = f"{(med[p] - statistics.median(r['query'])) / (req - q) * 1000:.3f}"
                ratio = f"{med['kernel'] / med['ipmitool']:.3f}" if p == "kernel" and "ipmitool" in med else ""
                lines.append(f"| {size} | {label} | {TITLES[p]} | {fmt(r[step])} | {req if req else '–'} | "
                             f"{per} | {ratio} |")
    if probe["open"]:
        lines.append("\nThe kernel's device timed apart by bench/ipmi_dev_probe in the boots with the driver "
                     f"(ms, median (min–max) of {len(probe['open'])} runs; all sizes pooled):\n")
        lines.append("| open | first request | each later request | close |")
        lines.append("|---:|---:|---:|---:|")
        lines.append("| " + " | ".join(f"{statistics.median(probe[k]):.3f} ({min(probe[k]):.3f}–{max(probe[k]):.3f})"
                                        for k in ("open", "first", "later", "close")) + " |")
    lines.append("\nWhat a run costs besides its transfer, in the same boots (ms, median):\n")
    lines.append("| area | program | start-up (`--version`, `-V`) | one-request query | its requests |")
    lines.append("|---:|---|---:|---:|---:|")
    for size in sorted({k[1] for k in pooled}, reverse=True):
        for p in ("kernel", "ipmitool", "ports"):
            r = pooled.get((p, size))
            if r:
                q = requests(p, size, "query")
                lines.append(f"| {size} | {TITLES[p]} | {statistics.median(r['startup']) * 1000:.1f} | "
                             f"{statistics.median(r['query']) * 1000:.1f} | {q if q is not None else '–'} |")
    return "\n".join(lines)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--vudarido", required=True)
    ap.add_argument("--timer", required=True, help="the static run_timed")
    ap.add_argument("--probe", help="the static ipmi_dev_probe (default: beside the timer)")
    ap.add_argument("--sizes", default="65535,1024")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--boots", type=int, default=5)
    ap.add_argument("--json")
    ap.add_argument("--timeout", type=float, default=900.0)
    args = ap.parse_args()
    args.probe = args.probe or os.path.join(os.path.dirname(args.timer), "ipmi_dev_probe")
    for path in (args.vudarido, args.timer, args.probe):
        if not vm.is_static_elf(path):
            print(f"{path}: not a statically linked x86-64 program", file=sys.stderr)
            return 2
    tools = vm.find_tools()
    sizes = [int(s) for s in args.sizes.split(",")]
    pooled: Dict[tuple, dict] = {}
    problems: List[str] = []
    notes = set()
    probe: Dict[str, list] = {"open": [], "first": [], "later": [], "close": []}
    counts: Dict[int, dict] = {}
    with tempfile.TemporaryDirectory(prefix="vudarido-kbench-") as work:
        for boot in range(args.boots):
            for size in sizes:
                for programs in (["kernel", "ipmitool"], ["ports"]):
                    print(f"boot {boot + 1}/{args.boots}: {' and '.join(programs)}, {size} bytes",
                          file=sys.stderr, flush=True)
                    r = timed_boot(programs, size, args.runs, tools, args, work)
                    problems += [f"{size}: {p}" for p in r["problems"]]
                    notes.update(r["notes"])
                    for k, v in r.get("probe", {}).items():
                        probe[k] += v
                    for p, t in r["programs"].items():
                        print(f"  {p}: save {fmt(t['save'])} ms, update {fmt(t['update'])} ms",
                              file=sys.stderr, flush=True)
                        into = pooled.setdefault((p, size), {"save": [], "update": [], "query": [],
                                                             "startup": []})
                        for k in into:
                            into[k] += t[k]
        for size in sizes:
            print(f"counting requests: {size} bytes", file=sys.stderr, flush=True)
            counts[size] = count_requests(size, tools, args, work)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"times": {f"{p}/{s}": v for (p, s), v in pooled.items()}, "requests": counts,
                       "probe": probe, "problems": problems}, f, indent=1)
    print(report(pooled, counts, probe, args.boots, args.runs))
    for n in sorted(notes):
        print(f"\nNote: {n}")
    for p in problems:
        print(f"\nProblem: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
