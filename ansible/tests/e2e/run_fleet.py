#!/usr/bin/env python3
"""CTest fleet.e2e: the collection against a fleet of ipmi_sim BMCs on loopback, through
ansible-playbook with one fork per host. Each BMC serves its own copy of the sample FRU.

  1. back up every BMC: each backup equals its BMC's file, nothing changed;
  2. give each board its own serial through fields: every host changed, each BMC's file
     then decodes with its own serial;
  3. the same run again: changed=0 on every host of the recap, the files as they were;
  4. check mode with a new value: every host reports the change and its diff, no file changes;
  5. one host with a wrong password: it fails alone, the others write their new serial.

Exit 77 when ipmi_sim is missing or the tool was built without its network transport.
Needs e2e/lan and this directory on PYTHONPATH."""

import argparse
import subprocess
import sys

import ipmisim
from fleet_rig import HERE, Fleet

PLAYBOOK = HERE / "fleet.yml"


class Checks:
    def __init__(self):
        self.failed = 0
        self.runs = []  # the playbook's runs, shown whole when a check failed

    def expect(self, ok: bool, what: str) -> bool:
        if not ok:
            self.failed += 1
            print("FAILED: " + what)
        return ok


def step(fleet, checks, title, inventory, *options, status=0):
    """Runs the playbook and prints its recap."""
    # Five steps of at most 50 s end before CTest's 300 s, so the BMCs are always stopped.
    run = fleet.play(PLAYBOOK, inventory, *options, timeout=50)
    checks.runs.append(run)
    print("== %s: status %d in %.1f s" % (title, run.status, run.seconds))
    for host, counts in sorted(run.recap.items()):
        print("   %-6s %s" % (host, " ".join("%s=%d" % kv for kv in counts.items())))
    checks.expect(run.status == status, "%s: ansible-playbook exited %d, not %d"
                  % (title, run.status, status))
    return run


def expect_recap(checks, run, title, host, changed, failed=0):
    """The host's line of the recap: each play here is the module's task and its assert, so
    ok=2 on a host that did not fail, ok=0 on one that did."""
    want = {"ok": 0 if failed else 2, "changed": changed, "unreachable": 0, "failed": failed,
            "skipped": 0}
    counts = run.recap.get(host.name, {})
    got = {k: counts.get(k) for k in want}
    checks.expect(got == want, "%s: %s's recap is %s, not %s" % (title, host.name, got, want))


def expect_serial(checks, fleet, title, host, serial):
    doc = fleet.decode(host)
    got = doc.get("board", {}).get("serial", {}).get("value")
    checks.expect(doc.get("valid") is True and got == serial,
                  "%s: %s's FRU decodes with board serial %r (valid %r), not %r"
                  % (title, host.name, got, doc.get("valid"), serial))


def back_up(fleet, checks, inventory):
    title = "back up"
    run = step(fleet, checks, title, inventory, "--tags", "backup")
    for h in fleet.hosts:
        expect_recap(checks, run, title, h, changed=0)
        backup = fleet.work / "backups" / (h.name + ".bin")
        checks.expect(backup.is_file() and backup.read_bytes() == h.fru.read_bytes(),
                      "%s: %s is not the bytes of %s" % (title, backup, h.fru))


def set_serials(fleet, checks, inventory):
    title = "set the serials"
    run = step(fleet, checks, title, inventory, "--tags", "serial")
    for h in fleet.hosts:
        expect_recap(checks, run, title, h, changed=1)
        expect_serial(checks, fleet, title, h, h.serial)


def set_them_again(fleet, checks, inventory):
    title = "set them again"
    written = {h.name: h.fru.read_bytes() for h in fleet.hosts}
    run = step(fleet, checks, title, inventory, "--tags", "serial")
    for h in fleet.hosts:
        expect_recap(checks, run, title, h, changed=0)
        checks.expect(h.fru.read_bytes() == written[h.name],
                      "%s: %s's FRU was written" % (title, h.name))


def check_mode(fleet, checks, inventory):
    title = "check mode with a new value"
    written = {h.name: h.fru.read_bytes() for h in fleet.hosts}
    run = step(fleet, checks, title, inventory, "--tags", "serial", "--check", "--diff",
               "-e", "suffix=-NEW")
    for h in fleet.hosts:
        expect_recap(checks, run, title, h, changed=1)
        checks.expect(h.fru.read_bytes() == written[h.name],
                      "%s: %s's FRU was written" % (title, h.name))
        shown = '-board.serial: "%s"\n+board.serial: "%s-NEW"\n' % (h.serial, h.serial)
        checks.expect(shown in run.output, "%s: no diff %r" % (title, shown))


def wrong_password(fleet, checks, inventory):
    title = "a wrong password"
    wrong = fleet.hosts[-1]
    written = wrong.fru.read_bytes()
    run = step(fleet, checks, title, fleet.inventory(wrong_password=wrong.name),
               "--tags", "serial", "-e", "suffix=-B", status=2)
    for h in fleet.hosts:
        if h is wrong:
            expect_recap(checks, run, title, h, changed=0, failed=1)
            checks.expect(h.fru.read_bytes() == written,
                          "%s: %s's FRU was written" % (title, h.name))
        else:
            expect_recap(checks, run, title, h, changed=1)
            expect_serial(checks, fleet, title, h, h.serial + "-B")
    failed = [line for line in run.output.splitlines() if line.startswith("fatal: [")]
    checks.expect(len(failed) == 1 and failed[0].startswith("fatal: [%s]" % wrong.name),
                  "%s: the failed tasks are %r" % (title, failed))


STEPS = [back_up, set_serials, set_them_again, check_mode, wrong_password]


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--vudarido", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--hosts", type=int, default=4)
    a = ap.parse_args()
    if ipmisim.ipmi_sim_path() is None:
        print("ipmi_sim is not installed (Debian: openipmi): skipped")
        return 77
    refused = subprocess.run([a.vudarido, "--lan"], capture_output=True, text=True).stderr
    if "--lan: unknown option" in refused:
        print("%s is built without the network transport (--lan): skipped" % a.vudarido)
        return 77

    fleet = Fleet(a.work, a.hosts, a.vudarido)
    checks = Checks()
    inventory = fleet.inventory()
    print("%d BMCs answered in %.2f s" % (len(fleet.hosts), fleet.start()))
    try:
        for each in STEPS:
            each(fleet, checks, inventory)
            if checks.failed:
                break  # the later steps build on this one
    except BaseException:
        checks.failed += 1
        raise
    finally:
        if checks.failed:
            for run in checks.runs:
                print("---- ansible-playbook output ----\n" + run.output)
            for bmc in fleet.bmcs:
                print("---- ipmi_sim at %d ----\n%s" % (bmc.port, bmc.log()))
        fleet.stop()
    print("%d checks failed" % checks.failed if checks.failed else "all steps passed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
