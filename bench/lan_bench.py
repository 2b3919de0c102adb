#!/usr/bin/env python3
"""The network transport's benchmark: the tool and ipmitool side by side,
saving and updating the FRU of one ipmi_sim on loopback, in turns.

    bench/lan_bench.py --tool build/vudarido [--session-bench build/lan_session_bench]
                       [--reps 10] [--work DIR]

For each FRU size (1 KiB, and 8 KiB: the largest FRU ipmi_sim 1.0.13 will
serve; 8193 bytes and more and it does not start), one BMC; then, per
repetition, a save by each client and an update by each, the order of the
two clients swapped every repetition. Each run is timed from start to exit
(the whole process: session set-up, the FRU requests, the close). Every run
is checked: a save equals the BMC's area, an update leaves the image in the
BMC's file.

A second pass sends one run of each through a UDP relay that counts the
datagrams: requests sent (round trips, retransmissions included) and the
session set-up time, from the client's first datagram to the BMC's answer to
its first authenticated request (Set Session Privilege Level where a client
sends it; the tool sends it only to go above the user privilege, so for its
save that is the area's size). The
relay adds its own delay to each datagram, so the set-up times of this pass
are for comparison between the clients only. With --session-bench, the
module's own counts as well (LanSessionForCounts): the time LanOpen takes
without a relay, and the packets of a bare save.

Prints a Markdown table. No timed test: run it by hand."""

import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "e2e" / "lan"))
import ipmisim  # noqa: E402

SIZES = [1024, 8192]
USER, PASSWORD = "admin", "adminpw"


def area_image(size, mark):
    """A valid FRU image of the sample, padded to size, with one byte of
    padding varied so that two images differ."""
    data = bytearray((ROOT / "samples" / "sample-fru.bin").read_bytes()[:size])
    data += bytes(size - len(data))
    data[-1] = mark
    return bytes(data)


def tool_cmd(tool, port, op, path):
    base = [tool, "--lan", f"127.0.0.1:{port}", "--user", USER]
    return base + (["-o", path] if op == "save" else ["-i", path])


def ipmitool_cmd(port, op, path):
    return ["ipmitool", "-I", "lanplus", "-C", "3", "-H", "127.0.0.1", "-p", str(port), "-U",
            USER, "-E", "fru", "read" if op == "save" else "write", "0", path]


def timed(cmd, cwd):
    env = dict(os.environ, IPMI_PASSWORD=PASSWORD)
    t0 = time.perf_counter()
    p = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True, timeout=300)
    took = time.perf_counter() - t0
    if p.returncode != 0:
        raise RuntimeError(f"{cmd}: exit {p.returncode}: {p.stdout} {p.stderr}")
    return took


class Relay:
    """A UDP relay between one client and the BMC that logs each datagram:
    (time, 'c' from the client or 'b' from the BMC, bytes)."""

    def __init__(self, bmc_port):
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", 0))
        self.port = self.front.getsockname()[1]
        self.back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.back.connect(("127.0.0.1", bmc_port))
        self.log = []
        self.client = None
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        import select
        while not self.stop:
            r, _, _ = select.select([self.front, self.back], [], [], 0.05)
            for s in r:
                try:
                    data, addr = s.recvfrom(2048)
                except OSError:
                    continue
                now = time.perf_counter()
                if s is self.front:
                    self.client = addr
                    self.log.append((now, "c", data))
                    self.back.send(data)
                elif self.client is not None:
                    self.log.append((now, "b", data))
                    self.front.sendto(data, self.client)

    def close(self):
        self.stop = True
        self.thread.join()
        self.front.close()
        self.back.close()

    def counts(self):
        """Requests sent, answers had, and the set-up time in seconds."""
        sent = sum(1 for _, d, _ in self.log if d == "c")
        got = sum(1 for _, d, _ in self.log if d == "b")
        first = self.log[0][0] if self.log else 0.0
        setup = None
        asked = False
        for t, d, data in self.log:
            # RMCP+ (auth type 06h), payload type IPMI (0) with the
            # authenticated bit (40h): the session's first own request.
            authed = len(data) > 5 and data[4] == 0x06 and data[5] & 0x7F == 0x40
            if d == "c" and authed:
                asked = True
            elif d == "b" and authed and asked:
                setup = t - first
                break
        return sent, got, setup


def session_counts(bench, port, reps):
    """Medians of lan_session_bench's columns over reps sessions."""
    env = dict(os.environ, IPMI_PASSWORD=PASSWORD)
    p = subprocess.run([bench, "127.0.0.1", str(port), USER, str(reps)], env=env,
                       capture_output=True, text=True, timeout=300, check=True)
    rows = [[float(x) for x in line.split()] for line in p.stdout.splitlines()[1:]]
    return [statistics.median(col) for col in zip(*rows)]


def bench_size(tool, work, size, reps, bench=None):
    d = work / f"fru-{size}"
    d.mkdir(parents=True, exist_ok=True)
    images = [area_image(size, 0x11), area_image(size, 0x22)]
    for k, img in enumerate(images):
        (d / f"img{k}.bin").write_bytes(img)
    fru = d / "bmc.bin"
    fru.write_bytes(images[0])
    bmcs = ipmisim.start_bmcs([ipmisim.BmcSpec(port=ipmisim.free_udp_port(), fru=str(fru))],
                              d / "bmc")
    port = bmcs[0].port
    times = {(c, op): [] for c in ("tool", "ipmitool") for op in ("save", "update")}
    counts = {}
    module = None
    try:
        if bench:
            module = session_counts(bench, port, reps)
        clients = {"tool": lambda op, p, port=port: tool_cmd(tool, port, op, p),
                   "ipmitool": lambda op, p, port=port: ipmitool_cmd(port, op, p)}
        for rep in range(reps):
            order = ["tool", "ipmitool"] if rep % 2 == 0 else ["ipmitool", "tool"]
            for op in ("save", "update"):
                for c in order:
                    if op == "save":
                        out = d / f"save-{c}.bin"
                        out.unlink(missing_ok=True)
                        times[(c, op)].append(timed(clients[c](op, str(out)), d))
                        if out.read_bytes() != fru.read_bytes():
                            raise RuntimeError(f"{c} saved other bytes than the area")
                    else:
                        k = (len(times[(c, op)]) + (c == "ipmitool")) % 2
                        times[(c, op)].append(timed(clients[c](op, f"img{k}.bin"), d))
                        if fru.read_bytes() != images[k]:
                            raise RuntimeError(f"{c} left other bytes in the area")
        for c in ("tool", "ipmitool"):
            for op in ("save", "update"):
                relay = Relay(port)
                try:
                    cmd = (tool_cmd(tool, relay.port, op, str(d / "relay.bin")) if c == "tool"
                           else ipmitool_cmd(relay.port, op, str(d / "relay.bin")))
                    if op == "update":
                        cmd[-1] = "img0.bin"
                    timed(cmd, d)
                finally:
                    relay.close()
                counts[(c, op)] = relay.counts()
    finally:
        ipmisim.stop_bmcs(bmcs)
    return times, counts, module


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--reps", type=int, default=10)
    ap.add_argument("--session-bench")
    ap.add_argument("--work", default="build/lan-bench")
    a = ap.parse_args()
    if ipmisim.ipmi_sim_path() is None or shutil.which("ipmitool") is None:
        print("ipmi_sim or ipmitool is missing (.ci/lan-deps.sh)")
        return 77
    tool = str(Path(a.tool).resolve())
    work = Path(a.work).resolve()
    if work.exists():
        shutil.rmtree(work)
    rows = []
    modules = []
    for size in SIZES:
        times, counts, module = bench_size(tool, work, size, a.reps, a.session_bench)
        if module:
            modules.append((size, module))
        for op in ("save", "update"):
            t = {c: times[(c, op)] for c in ("tool", "ipmitool")}
            med = {c: statistics.median(v) for c, v in t.items()}
            rows.append((size, op, med, {c: (min(v), max(v)) for c, v in t.items()},
                         {c: counts[(c, op)] for c in t}))
    print(f"{a.reps} runs of each, in turns; median (min-max) per run in ms\n")
    print("| area | step | vudarido | ipmitool -C 3 | ratio | requests (vudarido / ipmitool) "
          "| set-up via relay, ms (vudarido / ipmitool) |")
    print("|---|---|---|---|---|---|---|")
    for size, op, med, rng, cnt in rows:
        def ms(c):
            return f"{med[c] * 1000:.1f} ({rng[c][0] * 1000:.1f}-{rng[c][1] * 1000:.1f})"

        def setup(c):
            s = cnt[c][2]
            return "-" if s is None else f"{s * 1000:.1f}"
        print(f"| {size} B | {op} | {ms('tool')} | {ms('ipmitool')} | "
              f"{med['ipmitool'] / med['tool']:.1f}x | {cnt['tool'][0]} / {cnt['ipmitool'][0]} | "
              f"{setup('tool')} / {setup('ipmitool')} |")
    if modules:
        print("\nThe module alone (lan_session_bench, no relay), median of the sessions:\n")
        print("| area | LanOpen, ms | bare save, ms | packets of LanOpen | packets in all | "
              "retransmitted |")
        print("|---|---|---|---|---|---|")
        for size, m in modules:
            print(f"| {size} B | {m[0]:.2f} | {m[1]:.2f} | {m[2]:.0f} | {m[3]:.0f} | {m[4]:.0f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
