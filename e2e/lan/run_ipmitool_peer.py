#!/usr/bin/env python3
"""CTest lan.ipmitool_peer: ipmitool -I lanplus as an independent client of
the tests' RMCP+ responder, so that the responder's suite 17 and 3, which the
module's tests rely on, are held against someone else's. Exit 77 when
ipmitool is missing."""

import argparse
import shutil
import subprocess
import sys


def run(responder, args, ipmitool):
    r = subprocess.Popen([responder, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         text=True)
    port = r.stdout.readline().strip()
    try:
        out = []
        for suite, raw in [("17", ["0x0a", "0x10", "0x00"]),
                           ("17", ["0x0a", "0x11", "0x00", "0x04", "0x00", "0x08"]),
                           ("3", ["0x0a", "0x10", "0x00"])]:
            p = subprocess.run([ipmitool, "-I", "lanplus", "-H", "127.0.0.1", "-p", port, "-U",
                                "admin", "-P", "secret", "-C", suite, "-L", "OPERATOR", "raw",
                                *raw], capture_output=True, text=True, timeout=60)
            out.append((suite, raw, p.returncode, p.stdout.split(), p.stderr.strip()))
    finally:
        r.stdin.close()
        seen = r.stdout.read()
        r.wait(timeout=10)
    return out, seen


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--responder", required=True)
    a = ap.parse_args()
    ipmitool = shutil.which("ipmitool")
    if ipmitool is None:
        print("ipmitool is not installed: skipped")
        return 77
    want = [["00", "01", "00"], ["08", "04", "05", "06", "07", "08", "09", "0a", "0b"],
            ["00", "01", "00"]]
    out, seen = run(a.responder, [], ipmitool)
    ok = True
    for (suite, raw, rc, words, err), w in zip(out, want):
        print(f"ipmitool -C {suite} raw {' '.join(raw)}: exit {rc}, {' '.join(words)} {err}")
        ok &= rc == 0 and words == w
    print("responder:", seen.strip())
    ok &= seen.startswith("closed 3 ")
    # A responder that refuses suite 17: ipmitool's -C 17 fails, -C 3 works.
    out, _ = run(a.responder, ["--refuse-17"], ipmitool)
    print(f"refusing 17: -C 17 exit {out[0][2]} ({out[0][4]}), -C 3 exit {out[2][2]}")
    ok &= out[0][2] != 0 and out[2][2] == 0
    # A wrong password: ipmitool's login fails.
    out, _ = run(a.responder, ["--password", "other"], ipmitool)
    print(f"other password: -C 17 exit {out[0][2]} ({out[0][4]})")
    ok &= all(o[2] != 0 for o in out)
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
