#!/usr/bin/env python3
"""Benchmark of vudarido.efi inside QEMU's UEFI firmware: a full save and a
full update of a 65535-byte FRU area, timed by the tool's own clock, and the
KCS port accesses of a 1024-byte save and update from QEMU's trace.

    PYTHONPATH=e2e python3 bench/run_uefi_bench.py --bench build/uefi/vudarido-bench.efi \
        --efi build/uefi/vudarido.efi [--boots 5] [--rounds 7] [--linux build-bench/vudarido]

Timing: each boot runs vudarido-bench.efi (the tool's own objects, timing each
whole run of VudaridoMain with the calibrated time-stamp counter the tool's
waits use): one untimed save and update, then ROUNDS timed pairs of a save
followed by an update, as the Linux VM benchmark does. The saves after an
update must equal the image; every exit status must be 0.

Port accesses: one boot per step with QEMU's trace of every I/O access; the
firmware itself never touches the KCS ports. The counts are set beside the
count worked out from the frame lengths (bench/run_vm_bench.py) and, with
--linux, beside the Linux build's accesses in the Linux VM (also one boot
per step), value for value.
"""

import argparse
import os
import sys
from typing import Dict, List

sys.dont_write_bytecode = True
try:
    from vudarido_e2e import kcs, uefi, vm
except ModuleNotFoundError:
    sys.exit("run_uefi_bench.py: the helpers are in e2e/: PYTHONPATH=e2e python3 bench/run_uefi_bench.py ...")
from vudarido_e2e.bench import fmt  # noqa: E402
from vudarido_e2e.cases import pattern  # noqa: E402
from vudarido_e2e.kcs import DATA, STATUS, design_accesses, frames, qemu_drains  # noqa: E402


def timed(args, tools: uefi.Tools, work: str) -> Dict[str, List[float]]:
    size = 65535
    times: Dict[str, List[float]] = {"save": [], "update": [], "file": []}
    for boot in range(args.boots):
        area, image = pattern(size, 3), pattern(size, 4 + boot)
        bdir = os.path.join(work, f"boot{boot}")
        os.makedirs(bdir, exist_ok=True)
        fru = os.path.join(bdir, "fru.bin")
        with open(fru, "wb") as f:
            f.write(area)
        with uefi.Disk(tools, bdir) as disk:
            disk.put("vudarido-bench.efi", args.bench)
            disk.put("image.bin", image)
            line = (f'vudarido-bench.efi times.txt {args.rounds} "-o saved.bin" "-i image.bin" '
                    ">a bench.out 2>a bench.err")
            result = uefi.boot(tools, disk, [line], vm.kcs_bmc_args(size, fru), timeout=600)
            text = disk.text("times.txt")
            if not text:
                raise RuntimeError(f"boot {boot}: no times.txt; console:\n{result.console[-2000:]}")
            if disk.get("saved.bin") != image:
                raise RuntimeError(f"boot {boot}: the last save does not equal the image")
            for row in text.split("\n"):
                if not row.strip():
                    continue
                rnd, which, us, status = (int(x) for x in row.split())
                if status != 0:
                    raise RuntimeError(f"boot {boot}: round {rnd} exited {status}")
                if rnd > 0:
                    times[{0: "save", 1: "update"}.get(which, "file")].append(us / 1e6)
        print(f"boot {boot + 1} of {args.boots}: {result.seconds:.1f} s on the host", file=sys.stderr)
    return times


def count(acc: List[tuple]) -> Dict[str, int]:
    return {**kcs.access_counts(acc), "total": len(acc)}


def ports(args, tools: uefi.Tools, work: str) -> Dict[str, dict]:
    size = 1024
    area, image = pattern(size, 1), pattern(size, 2)
    steps = {"save": "-o saved.bin", "update": "-i image.bin"}
    out: Dict[str, dict] = {}
    for step, line in steps.items():
        pdir = os.path.join(work, f"ports-{step}")
        os.makedirs(pdir, exist_ok=True)
        fru = os.path.join(pdir, "fru.bin")
        with open(fru, "wb") as f:
            f.write(area)
        trace = os.path.join(pdir, "trace.log")
        with uefi.Disk(tools, pdir) as disk:
            disk.put("vudarido.efi", args.efi)
            disk.put("image.bin", image)
            uefi.boot(tools, disk, [f"vudarido.efi {line} >a out.txt"], vm.kcs_bmc_args(size, fru),
                      timeout=600, trace=trace)
        seq = uefi.port_accesses(trace, (DATA, STATUS))
        os.remove(trace)
        expected = sum(design_accesses(L, A, qemu_drains(L))
                       for L, A in frames(size, step == "save"))
        out[step] = {"sequence": seq, "expected": expected, **count(seq)}
    if args.linux:
        # One boot per step here too: what a step leaves in the BMC's registers
        # would change the next step's first status reads.
        vtools = vm.find_tools()
        fru = os.path.join(work, "fru-linux.bin")
        with open(fru, "wb") as f:
            f.write(area)
        for step, line in steps.items():
            result = vm.boot(vtools, {"/bin/vudarido": args.linux, "image.bin": image},
                             [vm.Command("vudarido " + line)],
                             qemu_args=vm.kcs_bmc_args(fruareasize=size, frudatafile=fru), port_log=True)
            acc = kcs.accesses(result.port_logs[0])
            out[step]["linux_total"] = len(acc)
            out[step]["same_as_linux"] = acc == out[step]["sequence"]
    return out


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", required=True, help="vudarido-bench.efi")
    ap.add_argument("--efi", required=True, help="vudarido.efi")
    ap.add_argument("--boots", type=int, default=5)
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--linux", help="the static Linux vudarido, to compare its accesses in the Linux VM")
    ap.add_argument("--work", default="build-bench/uefi-bench")
    args = ap.parse_args()
    tools = uefi.find_tools()
    work = os.path.abspath(args.work)
    times = timed(args, tools, work)
    counts = ports(args, tools, work)
    n = len(times["save"])
    print(f"vudarido.efi in OVMF, 65535-byte area: ms by the tool's own clock, median (min–max) of {n} runs "
          f"in {args.boots} boots\n")
    print("| area | step | vudarido.efi |")
    print("|---:|---|---:|")
    print(f"| 65535 | save -o | {fmt(times['save'])} |")
    print(f"| 65535 | update -i | {fmt(times['update'])} |")
    print(f"| 65535 | the save's file replacement alone | {fmt(times['file'])} |")
    print("\nPort accesses, area of 1024 bytes (17 requests), from QEMU's trace:\n")
    print("| step | status reads | data reads | data writes | control-code writes | total | per FRU byte "
          "| count from frame lengths |" + (" Linux build in the VM | same sequence |" if args.linux else ""))
    print("|---|---:|---:|---:|---:|---:|---:|---:|" + ("---:|---|" if args.linux else ""))
    for step, c in counts.items():
        row = (f"| {step} | {c['status_reads']} | {c['data_reads']} | {c['data_writes']} | "
               f"{c['command_writes']} | {c['total']} | {c['total'] / 1024:.3f} | {c['expected']} |")
        if args.linux:
            row += f" {c['linux_total']} | {'yes' if c['same_as_linux'] else 'no'} |"
        print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
