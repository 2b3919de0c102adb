#!/usr/bin/env python3
"""CTest lan.box: --list and --all over the network against the box
(box/box.py: ipmi_sim with two controllers, six FRU devices, an SDR
repository naming them), with `ipmitool -I lanplus fru print` on the same BMC
as the independent peer.

- --list names every device ipmitool prints, with the same names, and each
  readable device, on the BMC and on the satellite behind it, with the size
  of its file; the physical device is listed and not read;
- --all --json pipes into jq: a devices array holding every device, each one
  read with the field values ipmitool prints for it;
- --all -o DIR/: one file per device read, each equal to that device's file
  byte for byte, and nothing else in DIR; no FRU file of the box changed.

Against the tests' own responder (--responder), the repository's faults over
the network: none at all (0xC1: device 0 alone, said so), a chain that loops
(a reason, exit 1, the devices before it listed), a reservation cancelled
mid-record (reserved again, the list whole).

    run_box_test.py --tool build/vudarido --responder build/lan_responder_main --work DIR

Exit 0 when every case passed, 1 when one failed, 77 when ipmi_sim, ipmitool
or jq is missing."""

import argparse
import json
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "box"))
import box  # noqa: E402

USER, PASSWORD = "admin", "adminpw"

# ipmitool's labels and the keys of the tool's JSON document.
FIELDS = {
    "Board Mfg": ("board", "mfg"),
    "Board Product": ("board", "product"),
    "Board Serial": ("board", "serial"),
    "Board Part Number": ("board", "part"),
    "Product Manufacturer": ("product", "mfg"),
    "Product Name": ("product", "name"),
    "Product Part Number": ("product", "part"),
    "Product Version": ("product", "version"),
    "Product Serial": ("product", "serial"),
    "Product Asset Tag": ("product", "asset"),
}
# What ipmitool calls the BMC's own device 0.
BUILTIN = "Builtin FRU Device"


def ipmitool_devices(port: int) -> dict:
    """ipmitool fru print: {(name, id or None): {label: value}}."""
    out = subprocess.run(["ipmitool", "-I", "lanplus", "-C", "3", "-H", "127.0.0.1", "-p",
                          str(port), "-U", USER, "-P", PASSWORD, "fru", "print"],
                         capture_output=True, text=True, timeout=120).stdout
    devices, current = {}, None
    for line in out.splitlines():
        m = re.match(r"FRU Device Description : (.*?)\s*(?:\(ID (\d+)\))?\s*$", line)
        if m:
            current = devices.setdefault((m.group(1).strip(), m.group(2)), {})
        elif current is not None and " : " in line:
            label, value = line.split(" : ", 1)
            current[label.strip()] = value.strip()
    return devices


def responder_cases(tool, responder, work, check) -> None:
    """--list against the responder's repository, and its faults."""
    (work / "secret").write_text("secret")
    (work / "secret").chmod(0o600)  # a password file others may read is warned of
    cases = [
        ([], 0, "  FRU Devices: 1 (the BMC has no SDR repository: its FRU device 0 only)", None),
        (["--sdr"], 0, "  FRU Devices: 2 (SDR repository: 2 records)", None),
        (["--sdr", "--sdr-loop"], 1, "  FRU Devices: 2 (the SDR repository was read up to",
         "SDR record 0x0002 names record 0x0001 as the next, which was read already"),
        # Get SDR number 1 is record 1's body: its reservation is cancelled
        # there, and the record is read again from its header.
        (["--sdr", "--sdr-cancel", "1"], 0, "  FRU Devices: 2 (SDR repository: 2 records)", None),
    ]
    for args, status, line, reason in cases:
        p = subprocess.Popen([responder, "--password", "secret", *args], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
        port = int(p.stdout.readline())
        try:
            r = subprocess.run([tool, "--lan", f"127.0.0.1:{port}", "--user", "admin",
                                "--password-file", str(work / "secret"), "--list"],
                               capture_output=True, text=True, timeout=60)
        finally:
            p.stdin.close()
            seen = p.stdout.read()
            p.wait(timeout=10)
        what = f"responder {' '.join(args) or '(no repository)'}: --list"
        check(r.returncode == status and line in r.stdout,
              f"{what} exits {status} with {line!r}", r.stdout + r.stderr)
        if reason:
            check(reason in r.stderr, f"{what}: {reason!r}", r.stderr)
        else:
            check("vudarido:" not in r.stderr, f"{what}: no reason", r.stderr)
        reserves = seen.split().count("22")
        if "--sdr-cancel" in args:
            check(reserves == 2, f"{what}: reserved again after the cancel ({seen.strip()})")


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--responder", help="the tests' RMCP+ responder (lan_responder_main)")
    a = ap.parse_args()
    for program in ("ipmi_sim", "ipmitool", "jq"):
        if shutil.which(program) is None:
            print(f"{program} is not installed: skipped")
            return 77
    work = Path(a.work)
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    (work / "pw").write_text(PASSWORD)
    failures = []

    def check(ok: bool, what: str, detail: str = "") -> None:
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)
            if detail:
                print("     " + detail.replace("\n", "\n     "))

    b = box.start_box(work / "box")
    before = {key: path.read_bytes() for key, path in b.files.items()}
    tool = [a.tool, "--lan", f"127.0.0.1:{b.lan_port}", "--user", USER, "--password-file",
            str(work / "pw")]
    try:
        peer = ipmitool_devices(b.lan_port)
        check(len(peer) == 5, f"ipmitool prints the five readable devices: {sorted(peer)}")

        # --list, as people read it and as the document gives it
        r = subprocess.run(tool + ["--list"], capture_output=True, text=True, timeout=60)
        check(r.returncode == 0, f"--list exits 0 ({r.returncode}): {r.stderr}")
        rows = r.stdout.split("  ADDR  CH  ID  ENTITY  NAME              AREA\n", 1)[-1]
        rows = rows.splitlines()
        check(len(rows) == len(box.DEVICES), f"--list has one line per device: {rows}")
        check(rows[0].startswith("  20h   0   0 "), f"the BMC's device 0 comes first: {rows[0]}")
        for name, _ in peer:
            shown = box.DEVICES[0].name if name == BUILTIN else name
            check(any(f"  {shown}  " in row for row in rows), f"--list names {name!r}")
        r = subprocess.run(tool + ["--list", "--json"], capture_output=True, timeout=60)
        listed = {(d["address"], d["id"] if d["logical"] else ("slave", d["slave_address"])): d
                  for d in json.loads(r.stdout)["devices"]}
        for d in box.DEVICES:
            key = (d.controller, d.device_id if box.readable(d) else ("slave", d.physical_address))
            got = listed.get(key)
            check(got is not None and got["name"] == d.name, f"--list --json names {d.name}")
            if got is None:
                continue
            if not box.readable(d):
                check(got["state"] == "not_readable", f"{d.name} listed, not read")
            else:
                check(got["state"] == "listed" and got["area_size"] == d.size,
                      f"{d.name}: {d.size} bytes ({got['state']}, {got['area_size']})")

        # --all --json through jq
        r = subprocess.run(tool + ["--all", "--json"], capture_output=True, timeout=120)
        check(r.returncode == 0, f"--all --json exits 0 ({r.returncode}): {r.stderr!r}")
        jq = subprocess.run(["jq", "-c", ".devices | length"], input=r.stdout,
                            capture_output=True, timeout=30)
        check(jq.returncode == 0 and jq.stdout.strip() == str(len(box.DEVICES)).encode(),
              f"jq reads the document and finds {len(box.DEVICES)} devices: {jq.stdout!r}")
        doc = json.loads(r.stdout)
        read = 0
        for got in doc["devices"]:
            if got["state"] != "read":
                check(got["state"] == "not_readable" and "reason" in got,
                      f"{got['name']}: not read, and why: {got.get('reason')}")
                continue
            read += 1
            if (got["address"], got["id"]) == (box.BMC_ADDRESS, 0):
                key = (BUILTIN, "0")
            else:
                key = (got["name"], None if got["id"] == 0 else str(got["id"]))
            fields = peer.get(key)
            check(fields is not None, f"ipmitool prints {got['name']} too")
            for label, (area, field) in FIELDS.items():
                if fields and label in fields:
                    value = (got.get(area) or {}).get(field, {}).get("value")
                    check(value == fields[label],
                          f"{got['name']} {area}.{field} = {fields[label]!r} as ipmitool prints it")
        readable = sum(box.readable(d) for d in box.DEVICES)
        check(read == readable, f"every readable device is read, on both controllers ({read})")

        # --all -o DIR/
        out = work / "backups"
        out.mkdir()
        r = subprocess.run(tool + ["--all", "-o", str(out) + "/"], capture_output=True,
                           text=True, timeout=120)
        check(r.returncode == 0, f"--all -o exits 0 ({r.returncode}): {r.stderr}")
        saved = sorted(p.name for p in out.iterdir())
        expected = []
        for got in doc["devices"]:
            if got["state"] == "read":
                name = f"fru-{got['address']:02x}-{got['id']:02x}.bin"
                expected.append(name)
                check((out / name).read_bytes() == before[(got["address"], got["id"])],
                      f"{name} equals the device's file")
        check(saved == sorted(expected), f"the directory holds the backups alone: {saved}")
        check(all(path.read_bytes() == before[key] for key, path in b.files.items()),
              "no FRU file of the box changed")
    finally:
        b.stop()
    if a.responder:
        responder_cases(a.tool, a.responder, work, check)
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
