#!/usr/bin/env python3
"""Times a full save and a full update of the FRU area inside the QEMU VM of the end-to-end test.

Each tool runs in a boot of its own, all with the same emulated BMC
(ipmi-bmc-sim with fruareasize=N and the same frudatafile, on isa-ipmi-kcs),
and all repetitions of one tool run in that one boot:

  vudarido      our static tool: -o FILE, then -i IMAGE
  probe-design  bench/kcs_probe design: the same requests with exactly the port
                accesses and clock readings of the tool's KCS sequence and
                nothing else: the floor
  probe-minimum bench/kcs_probe minimum: the same requests with the fewest
                accesses the KCS protocol allows
  ipmitool      Debian's ipmitool through the kernel's IPMI driver (ipmi_msghandler,
                ipmi_devintf and ipmi_si loaded in its boot only):
                `ipmitool fru read 0 FILE`, `ipmitool fru write 0 IMAGE`.
                Its IANA enterprise-number list (/usr/share/misc/enterprise-numbers*)
                is left out of the guest: ipmitool loads it at start when it is
                there, which would cost it far more than the transfer.

The time of a run is measured inside the guest by bench/run_timed (the
kernel's monotonic clock from fork to wait, so the program's own start and
end count, the shell around it does not). One run of each step before the
timed ones is left out of the times. Every run's exit status is checked,
and the first save, and the save after the first update, are brought back and
compared with the area and with the image.

With --port-check the script also boots the tool and the two probes with
QEMU's trace of every I/O access, does a save and an update of a 1024-byte
area in each and compares the accesses to the two KCS ports.

    PYTHONPATH=e2e python3 bench/run_vm_bench.py --vudarido build-bench/vudarido \
        --probe build-bench/bench/kcs_probe [--timer build-bench/bench/run_timed]
        [--sizes 65535,8192] [--runs 7] [--port-check] [--json FILE]

Needs what the end-to-end test needs (.ci/e2e-deps.sh) and ipmitool
(bench/install-ipmitool.sh, which this script runs when ipmitool is missing).
"""

import argparse
import json
import os
import shutil
import statistics
import sys
import tempfile
from typing import Dict, List

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
try:
    from vudarido_e2e import kcs, vm
except ModuleNotFoundError:
    sys.exit("run_vm_bench.py: the helpers are in e2e/: PYTHONPATH=e2e python3 bench/run_vm_bench.py ...")
from vudarido_e2e.bench import fmt, ipmitool_files, timed_seconds  # noqa: E402
from vudarido_e2e.cases import IPMI_MODULES, pattern  # noqa: E402
from vudarido_e2e.kcs import design_accesses, frames, minimum_accesses, qemu_drains  # noqa: E402

TOOLS = ("vudarido", "probe-design", "probe-minimum", "ipmitool", "probe-layered")
DEFAULT_TOOLS = TOOLS[:4]
TOOL_TITLES = {"vudarido": "vudarido", "probe-design": "floor: probe, design's sequence",
               "probe-minimum": "probe, protocol minimum", "ipmitool": "ipmitool",
               "probe-layered": "probe, design's sequence behind 3 calls per access"}


def tool_setup(tool: str, tools: vm.Tools, args) -> tuple:
    """(guest files, setup command lines, save line, update line, start-up line) of one tool."""
    files: Dict[str, str] = {}
    setup: List[str] = []
    if tool == "vudarido":
        files["/bin/vudarido"] = args.vudarido
        save, update, start = "vudarido -o saved.bin", "vudarido -i image.bin", "vudarido --version"
    elif tool == "probe-layered":
        files["/bin/kcs_probe_layered"] = args.layered
        save, update = "kcs_probe_layered design -o saved.bin", "kcs_probe_layered design -i image.bin"
        start = "kcs_probe_layered --help"
    elif tool.startswith("probe-"):
        mode = tool[len("probe-"):]
        files["/bin/kcs_probe"] = args.probe
        save, update = f"kcs_probe {mode} -o saved.bin", f"kcs_probe {mode} -i image.bin"
        start = "kcs_probe --help"
    else:
        files.update(ipmitool_files())
        for name in IPMI_MODULES:
            files[f"/modules/{name}.ko"] = tools.module(name)
        setup.append(" && ".join(f"insmod /modules/{n}.ko" for n in IPMI_MODULES))
        # devtmpfs makes /dev/ipmi0 once ipmi_si has found the BMC; make it
        # by hand where it did not.
        setup.append("i=0; while [ ! -e /sys/class/ipmi/ipmi0/dev ] && [ $i -lt 100 ]; do "
                     "sleep 0.1; i=$((i+1)); done; "
                     "[ -e /dev/ipmi0 ] || mknod /dev/ipmi0 c $(tr : ' ' </sys/class/ipmi/ipmi0/dev); "
                     "ls -l /dev/ipmi0 && "
                     "! ls /usr/share/misc/enterprise-numbers* 2>/dev/null")
        save, update, start = "ipmitool fru read 0 saved.bin", "ipmitool fru write 0 image.bin", "ipmitool -V"
    return files, setup, save, update, start


def time_tool(tool: str, size: int, runs: int, tools: vm.Tools, args, work: str) -> dict:
    area, image = pattern(size, 1), pattern(size, 2)
    fru = os.path.join(work, f"fru{size}.bin")
    with open(fru, "wb") as f:
        f.write(area)
    files, setup, save, update, start = tool_setup(tool, tools, args)
    files = dict(files)
    files["/bin/run_timed"] = args.timer
    files["image.bin"] = image
    # The cost of starting and ending a program (busybox's true, then the
    # tool without any port access), three times each, after the setup.
    commands = [vm.Command(line) for line in setup]
    commands += [vm.Command("run_timed true") for _ in range(3)]
    commands += [vm.Command(f"run_timed {start}") for _ in range(3)]
    nsetup = len(setup)
    # A run of each step that is not timed: it brings the programs' code into
    # QEMU's translation cache, as any repeated run has it. Its save must hold
    # the area; the first timed save, after that update, the image.
    commands.append(vm.Command(f"rm -f saved.bin; {save}", fetch=["saved.bin"]))
    commands.append(vm.Command(update))
    first = len(commands)
    for r in range(runs):
        fetch = ["saved.bin"] if r == 0 else []
        commands.append(vm.Command(f"rm -f saved.bin; run_timed {save}", fetch=fetch))
        commands.append(vm.Command(f"run_timed {update}"))
    # Every clock reading goes through the guest's clock source: a boot whose
    # kernel left the TSC would make them far dearer.
    commands.append(vm.Command("cat /sys/devices/system/clocksource/clocksource0/current_clocksource"))
    result = vm.boot(tools, files, commands,
                     qemu_args=vm.kcs_bmc_args(fruareasize=size, frudatafile=fru),
                     timeout=args.timeout)
    recs = result.records
    problems = []
    for rec in recs:
        if rec.status != 0:
            problems.append(f"{rec.line!r} exited {rec.status}: "
                            f"{(rec.stdout + rec.stderr).decode(errors='replace').strip()[-300:]}")
    if problems:
        return {"tool": tool, "size": size, "save": [], "update": [], "empty_command": [],
                "startup": [], "problems": problems}
    clocksource = recs[-1].stdout.decode(errors="replace").strip()
    timed = recs[first:-1]
    saved_area = recs[first - 2].files.get("saved.bin")
    saved_image = timed[0].files.get("saved.bin")
    if saved_area != area:
        problems.append(f"the first save does not hold the area "
                        f"({None if saved_area is None else len(saved_area)} bytes)")
    if saved_image != image:
        problems.append(f"the save after the first update does not hold the image "
                        f"({None if saved_image is None else len(saved_image)} bytes)")
    return {"tool": tool, "size": size,
            "save": [timed_seconds(rec) for rec in timed[0::2]],
            "update": [timed_seconds(rec) for rec in timed[1::2]],
            "empty_command": [timed_seconds(rec) for rec in recs[nsetup:nsetup + 3]],
            "startup": [timed_seconds(rec) for rec in recs[nsetup + 3:nsetup + 6]],
            "boot_seconds": result.seconds, "problems": problems, "clocksource": clocksource,
            "setup_output": [r.stdout.decode(errors="replace") for r in recs[:nsetup]]}


def port_check(tools: vm.Tools, args, work: str) -> dict:
    """Accesses to the two KCS ports of a save and an update of 1024 bytes, per tool."""
    size = 1024
    area, image = pattern(size, 1), pattern(size, 2)
    fru = os.path.join(work, "fru-portcheck.bin")
    with open(fru, "wb") as f:
        f.write(area)
    out = {}
    for tool in ("vudarido", "probe-design", "probe-minimum"):
        files, _, save, update, _ = tool_setup(tool, tools, args)
        files = dict(files)
        files["image.bin"] = image
        result = vm.boot(tools, files, [vm.Command(save), vm.Command(update)],
                         qemu_args=vm.kcs_bmc_args(fruareasize=size, frudatafile=fru),
                         timeout=args.timeout, port_log=True)
        for rec in result.records:
            if rec.status != 0:
                raise RuntimeError(f"port check: {tool}: {rec.line!r} exited {rec.status}")
        out[tool] = []
        for log in result.port_logs:
            acc = kcs.accesses(log)
            out[tool].append({"sequence": acc, **kcs.access_counts(acc), "other": len(log) - len(acc)})
    return out


def report(results: List[dict], checks: dict) -> str:
    lines = []
    by = {(r["tool"], r["size"]): r for r in results}
    sizes = sorted({r["size"] for r in results}, reverse=True)
    boots = results[0].get("boots", 1)
    lines.append("Times in ms inside the guest: median (min–max) of "
                 f"{len(results[0]['save'])} runs in {boots} boots of each program; ratios of medians.\n")
    present = [t for t in TOOLS if any(r["tool"] == t for r in results)]
    lines.append("| area | step | " + " | ".join(TOOL_TITLES[t] for t in present)
                 + " | vudarido / floor | vudarido / minimum | vudarido / ipmitool | goal met |")
    lines.append("|---:|---|" + "---:|" * len(present) + "---:|---:|---:|---|")
    for size in sizes:
        for step, label in (("save", "save -o / fru read"), ("update", "update -i / fru write")):
            cells, med = [], {}
            for tool in present:
                r = by.get((tool, size))
                if r is None or r["problems"]:
                    cells.append("failed" if r else "–")
                    continue
                cells.append(fmt(r[step]))
                med[tool] = statistics.median(r[step])

            def ratio(a, b):
                return f"{med[a] / med[b]:.3f}" if a in med and b in med else "–"
            goal = "–"
            if all(t in med for t in ("vudarido", "probe-design", "ipmitool")):
                ok = (med["vudarido"] <= 1.10 * med["probe-design"]
                      and med["vudarido"] <= med["ipmitool"] / 3)
                goal = "yes" if ok else "no"
            lines.append(f"| {size} | {label} | " + " | ".join(cells) + " | "
                         f"{ratio('vudarido', 'probe-design')} | {ratio('vudarido', 'probe-minimum')} | "
                         f"{ratio('vudarido', 'ipmitool')} | {goal} |")
    lines.append("\nStart-up and end of each program without any port access, and of busybox's `true`, "
                 "in the same boots (ms, median of 3 in each boot, pooled); part of every time above:\n")
    lines.append("| area | program | its start-up line | start-up | `true` |")
    lines.append("|---:|---|---|---:|---:|")
    starts = {"vudarido": "vudarido --version", "probe-design": "kcs_probe --help",
              "probe-minimum": "kcs_probe --help", "ipmitool": "ipmitool -V",
              "probe-layered": "kcs_probe_layered --help"}
    for size in sizes:
        for tool in TOOLS:
            r = by.get((tool, size))
            if r is None or not r["startup"]:
                continue
            lines.append(f"| {size} | {tool} | `{starts[tool]}` | {statistics.median(r['startup']) * 1000:.2f} | "
                         f"{statistics.median(r['empty_command']) * 1000:.2f} |")
    sources = sorted({r.get("clocksource", "?") for r in results if not r["problems"]})
    lines.append(f"\nGuest clock source at the end of every boot: {', '.join(sources)}.")
    for r in results:
        for p in r["problems"]:
            lines.append(f"\nProblem: {r['tool']}, {r['size']} bytes: {p}")
    if checks:
        lines.append("\nPort accesses in the VM, area of 1024 bytes (17 requests), from QEMU's trace:\n")
        lines.append("| step | program | status reads | data reads | data writes | control-code writes | total | "
                     "per FRU byte | count from frame lengths | same sequence as the floor probe |")
        lines.append("|---|---|---:|---:|---:|---:|---:|---:|---:|---|")
        for i, (step, save) in enumerate((("save -o", True), ("update -i", False))):
            design = sum(design_accesses(L, A, qemu_drains(L)) for L, A in frames(1024, save))
            minimum = sum(minimum_accesses(L, A, qemu_drains(L)) for L, A in frames(1024, save))
            for tool in ("vudarido", "probe-design", "probe-minimum"):
                c = checks[tool][i]
                total = c["status_reads"] + c["data_reads"] + c["data_writes"] + c["command_writes"]
                same = c["sequence"] == checks["probe-design"][i]["sequence"]
                expect = minimum if tool == "probe-minimum" else design
                lines.append(f"| {step} | {tool} | {c['status_reads']} | {c['data_reads']} | {c['data_writes']} | "
                             f"{c['command_writes']} | {total} | {total / 1024:.3f} | {expect} | "
                             f"{'yes' if same else 'no'} |")
    return "\n".join(lines)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--vudarido", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--timer", help="the static run_timed (default: beside the probe)")
    ap.add_argument("--sizes", default="65535,8192")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--layered", help="the static kcs_probe_layered (default: beside the probe)")
    ap.add_argument("--tools", default=",".join(DEFAULT_TOOLS),
                    help=f"comma-separated, of {','.join(TOOLS)} (default: the first four)")
    ap.add_argument("--boots", type=int, default=3,
                    help="boots of each program, taken in turns so that a slow spell of the host "
                         "falls on all programs alike (default 3)")
    ap.add_argument("--port-check", action="store_true")
    ap.add_argument("--json", help="also write every measured time to this file")
    ap.add_argument("--timeout", type=float, default=900.0)
    args = ap.parse_args()
    args.timer = args.timer or os.path.join(os.path.dirname(args.probe), "run_timed")
    args.layered = args.layered or os.path.join(os.path.dirname(args.probe), "kcs_probe_layered")
    for path in (args.vudarido, args.probe, args.timer, args.layered):
        if not vm.is_static_elf(path):
            print(f"{path}: not a statically linked x86-64 program", file=sys.stderr)
            return 2
    tools = vm.find_tools()
    work = tempfile.mkdtemp(prefix="vudarido-bench-")
    try:
        # A boot as a whole can come out slower than the next (the host's
        # neighbours, the emulator's caches), so each program gets several
        # boots, in turns with the others, and its runs are pooled.
        pooled: Dict[tuple, dict] = {}
        for boot in range(args.boots):
            for size in (int(s) for s in args.sizes.split(",")):
                for tool in args.tools.split(","):
                    print(f"booting ({boot + 1}/{args.boots}): {tool}, area of {size} bytes, "
                          f"{args.runs} runs", file=sys.stderr, flush=True)
                    r = time_tool(tool, size, args.runs, tools, args, work)
                    print((f"  save {fmt(r['save'])} ms, update {fmt(r['update'])} ms" if r["save"] else "")
                          + "".join(f"\n  PROBLEM: {p}" for p in r["problems"]), file=sys.stderr, flush=True)
                    key = (tool, size)
                    if key not in pooled:
                        r["boots"] = 1
                        pooled[key] = r
                        continue
                    into = pooled[key]
                    into["boots"] += 1
                    for field in ("save", "update", "empty_command", "startup"):
                        into[field] = into[field] + r[field]
                    into["problems"] = into["problems"] + r["problems"]
        results = list(pooled.values())
        checks = port_check(tools, args, work) if args.port_check else {}
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"results": results,
                       "port_check": {t: [{k: v for k, v in c.items() if k != "sequence"} for c in cs]
                                      for t, cs in checks.items()}}, f, indent=1)
    print(report(results, checks))
    return 1 if any(r["problems"] for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
