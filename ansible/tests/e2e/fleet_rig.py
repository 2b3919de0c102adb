"""A fleet on loopback for the collection's end-to-end test and the fleet benchmark: ipmi_sim
BMCs on 127.0.0.1, each with its own copy of a FRU file, an inventory naming them, and
ansible-playbook run with the collection on its path.

    fleet = Fleet(work, hosts=4, vudarido="build/vudarido")
    fleet.start()
    try:
        run = fleet.play("fleet.yml", fleet.inventory(), "--tags", "backup")
        run.status, run.recap["node1"]["changed"]
    finally:
        fleet.stop()

Needs ipmisim (e2e/lan) on PYTHONPATH.
"""

import json
import os
import re
import shutil
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Dict, List, Optional

import ipmisim

HERE = Path(__file__).resolve().parent
COLLECTION = HERE.parents[1]  # ansible/: the collection vudarido.fru
SAMPLE_FRU = COLLECTION.parent / "samples" / "sample-fru.bin"
PASSWORD = ipmisim.DEFAULT_USERS["admin"][0]

RECAP_LINE = re.compile(r"^(\S+)\s+:\s+((?:\w+=\d+\s*)+)$")


@dataclass
class Host:
    name: str
    port: int
    serial: str
    fru: Path  # the file behind the BMC's FRU device 0


@dataclass
class Run:
    status: int
    output: str  # standard output and standard error of ansible-playbook
    seconds: float
    recap: Dict[str, Dict[str, int]]  # host -> {"ok": N, "changed": N, "failed": N, ...}


def parse_recap(output: str) -> Dict[str, Dict[str, int]]:
    """The PLAY RECAP's counts per host."""
    recap: Dict[str, Dict[str, int]] = {}
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("PLAY RECAP"):
            for entry in lines[i + 1:]:
                m = RECAP_LINE.match(entry.strip())
                if not m:
                    break
                recap[m.group(1)] = {k: int(v) for k, v in
                                     (kv.split("=") for kv in m.group(2).split())}
    return recap


def free_ports(count: int) -> List[int]:
    ports: List[int] = []
    while len(ports) < count:
        port = ipmisim.free_udp_port()
        if port not in ports:
            ports.append(port)
    return ports


class Fleet:
    def __init__(self, work, hosts: int, vudarido: str, fru: Path = SAMPLE_FRU):
        self.work = Path(work).resolve()
        if self.work.exists():
            shutil.rmtree(self.work)
        (self.work / "frus").mkdir(parents=True)
        (self.work / "backups").mkdir()
        self.vudarido = str(Path(vudarido).resolve())
        self.hosts = [Host("node%d" % n, port, "SN-FLEET-%04d" % n,
                           self.work / "frus" / ("node%d.fru" % n))
                      for n, port in enumerate(free_ports(hosts), start=1)]
        for host in self.hosts:
            shutil.copyfile(fru, host.fru)
        # The collection as vudarido.fru on a collections path of its own.
        link = self.work / "collections" / "ansible_collections" / "vudarido" / "fru"
        link.parent.mkdir(parents=True)
        os.symlink(COLLECTION, link)
        self.bmcs: List[ipmisim.Bmc] = []

    def start(self) -> float:
        """Starts every BMC at once; returns the seconds until all answered."""
        began = time.monotonic()
        self.bmcs = ipmisim.start_bmcs(
            [ipmisim.BmcSpec(port=h.port, fru=str(h.fru)) for h in self.hosts],
            self.work / "bmcs")
        return time.monotonic() - began

    def stop(self) -> None:
        ipmisim.stop_bmcs(self.bmcs)
        self.bmcs = []

    def inventory(self, hosts: Optional[List[Host]] = None,
                  wrong_password: Optional[str] = None) -> Path:
        """An inventory of HOSTS (default all), one line each; the host named WRONG_PASSWORD
        is given a password the BMC does not take."""
        hosts = self.hosts if hosts is None else hosts
        lines = ["[fleet]"]
        for h in hosts:
            line = "%s bmc_port=%d serial=%s" % (h.name, h.port, h.serial)
            if h.name == wrong_password:
                line += " bmc_password=not-%s" % PASSWORD
            lines.append(line)
        lines += ["", "[fleet:vars]", "ansible_connection=local",
                  "ansible_python_interpreter={{ ansible_playbook_python }}", "bmc=127.0.0.1",
                  "bmc_user=admin", "bmc_password=%s" % PASSWORD,
                  "vudarido=%s" % self.vudarido, "fleet_work=%s" % self.work, ""]
        path = self.work / ("inventory-%d%s.ini" % (len(hosts),
                                                    "-" + wrong_password if wrong_password else ""))
        path.write_text("\n".join(lines))
        return path

    def env(self) -> Dict[str, str]:
        tmp = self.work / "ansible-tmp"
        return dict(os.environ, ANSIBLE_CONFIG=str(HERE / "ansible.cfg"),
                    ANSIBLE_COLLECTIONS_PATH=str(self.work / "collections"),
                    ANSIBLE_HOME=str(self.work / "ansible-home"),
                    ANSIBLE_LOCAL_TEMP=str(tmp), ANSIBLE_REMOTE_TEMP=str(tmp),
                    ANSIBLE_NOCOLOR="1", ANSIBLE_FORCE_COLOR="0")

    def play(self, playbook, inventory: Path, *options: str, forks: Optional[int] = None,
             timeout: float = 120) -> Run:
        """Runs ansible-playbook with one fork per host of INVENTORY (FORKS if given)."""
        if forks is None:
            forks = sum(1 for line in inventory.read_text().splitlines()
                        if line.startswith("node"))
        argv = [shutil.which("ansible-playbook") or "ansible-playbook", "-i", str(inventory),
                "-f", str(forks), *options, str(playbook)]
        began = time.monotonic()
        ran = subprocess.run(argv, cwd=str(self.work), env=self.env(), stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=timeout)
        seconds = time.monotonic() - began
        output = ran.stdout + ran.stderr
        return Run(ran.returncode, output, seconds, parse_recap(output))

    def decode(self, host: Host) -> dict:
        """What the tool decodes from the host's FRU file (no BMC involved)."""
        ran = subprocess.run([self.vudarido, "--file", str(host.fru), "--json"],
                             capture_output=True, text=True, timeout=30)
        return json.loads(ran.stdout)
