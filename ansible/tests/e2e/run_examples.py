#!/usr/bin/env python3
"""CTest fleet.examples: the README's fleet example, run as it is printed, against ipmi_sim BMCs
on loopback, and the audit's HTML page opened in a headless Chromium.

  1. the shell blocks between the README's "fleet example" marks, in order, in one bash, from a
     scratch tree that looks like the top of the source tree after the first command (ansible/,
     e2e/, samples/, build/vudarido), with a HOME of its own (ansible-galaxy installs there);
  2. every BMC's FRU then decodes with its inventory serial (node4 with node3's, the example's
     typo), and the backups are kept: two per host, none replaced;
  3. the audit again with a fifth host whose BMC does not answer;
  4. audit.html in Chromium (--dump-dom after its script ran, sorted by #sort=board_serial):
     the two board serials marked duplicate are node3's and node4's, the dead host is a row
     naming its reason, and the rows are in the order the page's script sorted them.

Exit 77 when ipmi_sim, ansible-playbook or chromium is missing, or the tool has no --lan.
Needs e2e/lan on PYTHONPATH."""

import argparse
import html.parser
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

import ipmisim

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parents[2]
START, END = "<!-- fleet example: start -->", "<!-- fleet example: end -->"


def readme_blocks(readme: Path):
    """The ```sh blocks between the fleet example's marks, in order."""
    text = readme.read_text()
    part = text[text.index(START):text.index(END)]
    return re.findall(r"^```sh\n(.*?)^```$", part, flags=re.S | re.M)


def chromium_path():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def dump_dom(chromium: str, url: str, profile: Path) -> str:
    """The page's DOM after its scripts ran, from a headless Chromium with a profile of its own
    that reaches nothing (no network, no updates, no sync)."""
    argv = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=%s" % profile]
    if os.geteuid() == 0:
        argv.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    ran = subprocess.run(argv + ["--dump-dom", url], capture_output=True, text=True, timeout=120)
    if ran.returncode != 0 or "<table" not in ran.stdout:
        raise RuntimeError("chromium exited %d: %s" % (ran.returncode, ran.stderr[-2000:]))
    return ran.stdout


class Table(html.parser.HTMLParser):
    """The report's table: its data-sorted attribute, and each row's host, class and cells
    (text, mark)."""

    def __init__(self):
        super().__init__()
        self.sorted = None
        self.keys = []
        self.rows = []
        self._cell = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table" and a.get("id") == "fru":
            self.sorted = a.get("data-sorted")
        elif tag == "th":
            self.keys.append(a.get("data-key"))
        elif tag == "tr" and "data-host" in a:
            self.rows.append({"host": a["data-host"], "class": a.get("class", ""), "cells": []})
        elif tag == "td" and self.rows:
            self._cell = {"text": "", "mark": a.get("data-mark"), "why": a.get("title")}

    def handle_data(self, data):
        if self._cell is not None:
            self._cell["text"] += data

    def handle_endtag(self, tag):
        if tag == "td" and self._cell is not None:
            self.rows[-1]["cells"].append(self._cell)
            self._cell = None

    def column(self, row, key):
        return row["cells"][self.keys.index(key)]


class Checks:
    def __init__(self):
        self.failed = 0

    def expect(self, ok, what):
        if not ok:
            self.failed += 1
            print("FAILED: " + what)
        return ok


def scratch_tree(work: Path, vudarido: str) -> Path:
    """A tree that looks like the top of the source tree after the first command."""
    top = work / "top"
    (top / "build").mkdir(parents=True)
    for name in ("ansible", "e2e", "samples"):
        os.symlink(SOURCE / name, top / name)
    os.symlink(vudarido, top / "build" / "vudarido")
    return top


def run_readme(top: Path, work: Path, checks: Checks) -> None:
    blocks = readme_blocks(SOURCE / "README.md")
    checks.expect(len(blocks) == 2, "the README's fleet example has %d shell blocks" % len(blocks))
    script = "set -euo pipefail\n" + "\n".join(blocks)
    (work / "example.sh").write_text(script)
    env = dict(os.environ, HOME=str(work / "home"), ANSIBLE_NOCOLOR="1",
               ANSIBLE_LOCAL_TEMP=str(work / "ansible-tmp"))
    for name in ("ANSIBLE_COLLECTIONS_PATH", "ANSIBLE_COLLECTIONS_PATHS", "ANSIBLE_CONFIG"):
        env.pop(name, None)
    (work / "home").mkdir()
    proc = subprocess.Popen(["bash", str(work / "example.sh")], cwd=str(top), env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            start_new_session=True)
    try:
        out, _ = proc.communicate(timeout=240)
    except subprocess.TimeoutExpired:
        out = "(timed out)"
    finally:
        try:
            os.killpg(proc.pid, signal.SIGTERM)  # the BMCs, if the script stopped early
        except ProcessLookupError:
            pass
    (work / "example.log").write_text(out)
    if not checks.expect(proc.returncode == 0, "the README's example exited %s" % proc.returncode):
        print(out[-6000:])


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--vudarido", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    chromium = chromium_path()
    missing = [name for name, there in (("ipmi_sim", ipmisim.ipmi_sim_path()),
                                        ("ansible-playbook", shutil.which("ansible-playbook")),
                                        ("chromium", chromium)) if not there]
    if missing:
        print("%s not installed (.ci/lan-deps.sh, .ci/fleet-deps.sh): skipped" % ", ".join(missing))
        return 77
    refused = subprocess.run([a.vudarido, "--lan"], capture_output=True, text=True).stderr
    if "--lan: unknown option" in refused or "not available" in refused:
        print("%s is built without the network transport (--lan): skipped" % a.vudarido)
        return 77

    work = Path(a.work).resolve()
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    vudarido = str(Path(a.vudarido).resolve())
    top = scratch_tree(work, vudarido)
    checks = Checks()

    print("== the README's fleet example")
    run_readme(top, work, checks)
    rack = top / "build" / "rack7"
    inventory = (rack / "rack7.ini").read_text() if (rack / "rack7.ini").exists() else ""
    hosts = re.findall(r"^(node\d) bmc=(\S+) serial=(\S+)$", inventory, flags=re.M)
    checks.expect(len(hosts) == 4, "rack7.ini names %d hosts" % len(hosts))
    if checks.failed:
        return 1

    print("== the BMCs' areas and the backups")
    for name, _, serial in hosts:
        fru = rack / "bmcs" / ("%s.fru" % name)
        decoded = subprocess.run([vudarido, "--file", str(fru), "--json"], capture_output=True,
                                 text=True)
        doc = json.loads(decoded.stdout)
        checks.expect(doc["board"]["serial"]["value"] == serial
                      and doc["product"]["asset"]["value"] == "RACK7",
                      "%s holds board serial %r, asset %r" % (name, doc["board"]["serial"],
                                                              doc["product"]["asset"]))
        backups = sorted((rack / "backups").glob(name + "-*.bin"))
        # backup.yml, reserialise.yml three times, apply.yml: five backups, none replaced; the
        # first is the sample as it was.
        checks.expect(len(backups) == 5, "%s has %d backups" % (name, len(backups)))
        if backups:
            checks.expect(backups[0].read_bytes() == (SOURCE / "samples" / "sample-fru.bin")
                          .read_bytes(), "%s's first backup is not the area as it was" % name)

    print("== the audit with a BMC that does not answer")
    dead = ipmisim.free_udp_port()
    with_dead = inventory.replace("\n\n[rack7:vars]",
                                  "\nnode5 bmc=127.0.0.1:%d serial=SN-0005\n\n[rack7:vars]" % dead)
    (rack / "rack7-dead.ini").write_text(with_dead)
    report = work / "report"
    report.mkdir()
    env = dict(os.environ, HOME=str(work / "home"), ANSIBLE_NOCOLOR="1",
               IPMI_PASSWORD=ipmisim.DEFAULT_USERS["admin"][0],
               PATH=str(top / "build") + os.pathsep + os.environ.get("PATH", ""))
    bmcs = None
    try:
        # The README's BMCs were stopped; the same four again, on their ports and files.
        specs = [ipmisim.BmcSpec(port=int(where.rsplit(":", 1)[1]),
                                 fru=str(rack / "bmcs" / ("%s.fru" % name)))
                 for name, where, _ in hosts]
        bmcs = ipmisim.start_bmcs(specs, work / "bmcs-again")
        ran = subprocess.run(["ansible-playbook", "-i", "rack7-dead.ini", "-f", "5", "audit.yml",
                              "-e", "audit_dir=%s" % report], cwd=str(rack), env=env,
                             capture_output=True, text=True, timeout=180)
        checks.expect(ran.returncode == 0, "audit.yml exited %d:\n%s" % (ran.returncode,
                                                                        ran.stdout[-4000:]))
    finally:
        if bmcs:
            ipmisim.stop_bmcs(bmcs)

    print("== audit.html in Chromium")
    page = report / "audit.html"
    if not checks.expect(page.exists(), "no %s" % page):
        return 1
    dom = dump_dom(chromium, page.as_uri() + "#sort=board_serial", work / "chromium-profile")
    (work / "audit-dom.html").write_text(dom)
    table = Table()
    table.feed(dom)
    checks.expect(table.sorted == "board_serial",
                  "the page's script did not sort it (data-sorted %r)" % table.sorted)
    devices = [r for r in table.rows if "failed" not in r["class"]]
    marked = sorted(r["host"] for r in devices
                    if table.column(r, "board_serial")["mark"] == "duplicate")
    checks.expect(marked == ["node3", "node4"], "board serials marked duplicate: %r" % marked)
    unmarked = [r["host"] for r in devices if table.column(r, "board_serial")["mark"] is None]
    checks.expect(sorted(unmarked) == ["node1", "node2"], "unmarked board serials: %r" % unmarked)
    serials = [table.column(r, "board_serial")["text"] for r in table.rows]
    checks.expect(serials == sorted(serials), "rows not in board serial order: %r" % serials)
    failed = [r for r in table.rows if "failed" in r["class"]]
    checks.expect([r["host"] for r in failed] == ["node5"]
                  and "no answer" in table.column(failed[0], "reason")["text"]
                  and "lan.no_answer" in table.column(failed[0], "reason")["text"],
                  "failed rows: %r" % [(r["host"], r["cells"][-1]["text"]) for r in failed])
    csv_text = (report / "audit.csv").read_text()
    checks.expect(csv_text.count("board_serial duplicate") == 2, "audit.csv:\n" + csv_text)

    print("%d checks failed" % checks.failed if checks.failed else "all steps passed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
