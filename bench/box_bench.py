#!/usr/bin/env python3
"""The whole box over the network: `vudarido --all --print` beside
`ipmitool -I lanplus -C 3 fru print`, both against the box of
e2e/lan/box/box.py (one ipmi_sim: the BMC at 20h with three FRU devices, a
satellite controller at 30h with two, an SDR repository of six records) on
loopback, in turns.

    bench/box_bench.py --tool build/vudarido [--reps 10] [--work DIR]

Per repetition one run of each, the order of the two swapped every
repetition; each run timed from start to exit (session set-up, the SDR
repository, every device's FRU requests, the close) and checked: exit 0,
and every readable device's board serial number in its output. A second
pass sends one run of each through a UDP relay that counts the datagrams
each client sends (requests, session set-up and retransmissions included)
and the BMC's answers; the tool's own count of SDR repository requests comes
from its --json document.

Prints a Markdown table. No timed test: run it by hand."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "e2e" / "lan" / "box"))
sys.path.insert(0, str(ROOT / "bench"))
import box  # noqa: E402
from lan_bench import Relay  # noqa: E402

USER, PASSWORD = "admin", "adminpw"


def tool_cmd(tool, port, *extra):
    return [tool, "--lan", f"127.0.0.1:{port}", "--user", USER, "--all", *extra]


def ipmitool_cmd(port):
    return ["ipmitool", "-I", "lanplus", "-C", "3", "-H", "127.0.0.1", "-p", str(port), "-U",
            USER, "-E", "fru", "print"]


def run(cmd):
    env = dict(os.environ, IPMI_PASSWORD=PASSWORD)
    t0 = time.perf_counter()
    p = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=300)
    took = time.perf_counter() - t0
    if p.returncode != 0:
        raise RuntimeError(f"{cmd}: exit {p.returncode}: {p.stdout} {p.stderr}")
    return took, p.stdout


def serials_present(out):
    return all(d.board["serial"] in out for d in box.DEVICES if box.readable(d))


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--reps", type=int, default=10)
    ap.add_argument("--work", default=None)
    a = ap.parse_args()
    for program in ("ipmi_sim", "ipmitool"):
        if shutil.which(program) is None:
            print(f"{program} is not installed", file=sys.stderr)
            return 77
    work = Path(a.work or tempfile.mkdtemp(prefix="box-bench-"))
    b = box.start_box(work / "box")
    try:
        clients = {
            "vudarido --all --print": tool_cmd(a.tool, b.lan_port, "--print"),
            "ipmitool -I lanplus -C 3 fru print": ipmitool_cmd(b.lan_port),
        }
        times = {name: [] for name in clients}
        names = list(clients)
        for rep in range(a.reps):
            for name in (names if rep % 2 == 0 else names[::-1]):
                took, out = run(clients[name])
                if not serials_present(out):
                    raise RuntimeError(f"{name}: a device's serial number is missing:\n{out}")
                times[name].append(took)
        counts = {}
        for name, cmd in clients.items():
            relay = Relay(b.lan_port)
            try:
                relayed = [c if c != str(b.lan_port) else str(relay.port) for c in cmd]
                relayed = [c.replace(f":{b.lan_port}", f":{relay.port}") for c in relayed]
                run(relayed)
            finally:
                relay.close()
            counts[name] = relay.counts()
        _, doc = run(tool_cmd(a.tool, b.lan_port, "--json"))
        sdr = json.loads(doc)["sdr"]
    finally:
        b.stop()

    readable = sum(box.readable(d) for d in box.DEVICES)
    print(f"Box: {len(box.DEVICES)} FRU devices on 2 controllers ({readable} readable, "
          f"{sum(d.size for d in box.DEVICES)} bytes in all), an SDR repository of "
          f"{sdr['records']} records; {a.reps} runs of each, in turns.\n")
    print("| client | median ms | min–max ms | datagrams sent | answers | vs ipmitool |")
    print("|---|---|---|---|---|---|")
    base = statistics.median(times[names[1]])
    for name in names:
        t = times[name]
        sent, got, _ = counts[name]
        print(f"| `{name}` | {statistics.median(t) * 1000:.1f} | {min(t) * 1000:.1f}–"
              f"{max(t) * 1000:.1f} | {sent} | {got} | {statistics.median(t) / base:.3f} |")
    print(f"\nThe tool's SDR repository requests: {sdr['requests']} for {sdr['records']} records "
          "(Get SDR Repository Info, Reserve SDR Repository, each record's header, and the body "
          "of each device locator).")
    return 0


if __name__ == "__main__":
    sys.exit(main())
