"""BMCs on loopback for the network transport's tests: OpenIPMI's ipmi_sim,
run as a black box with config files written here.

    from ipmisim import BmcSpec, start_bmcs, stop_bmcs, free_udp_port

    bmcs = start_bmcs([BmcSpec(port=free_udp_port(), fru="a.bin")], workdir)
    ... talk to 127.0.0.1:bmcs[0].port as admin/adminpw, operator/operpw
        or viewer/userpw ...
    stop_bmcs(bmcs)

Each BMC serves one LAN channel (IPMI 1.5 and 2.0, suites up to 3) on
127.0.0.1 at its port, and FRU device 0 backed by its file. start_bmcs returns
once every BMC answers Get Channel Authentication Capabilities, or raises
BmcError (and stops those it started).
"""

import os
import shutil
import socket
import struct
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional, Tuple

# name -> (password, privilege), as ipmi_sim takes them.
DEFAULT_USERS: Dict[str, Tuple[str, str]] = {
    "admin": ("adminpw", "admin"),
    "operator": ("operpw", "operator"),
    "viewer": ("userpw", "user"),
}


class BmcError(RuntimeError):
    pass


@dataclass
class BmcSpec:
    port: int
    fru: str  # the file behind FRU device 0; its size is the FRU's size
    users: Dict[str, Tuple[str, str]] = field(default_factory=lambda: dict(DEFAULT_USERS))
    # When set, the simulator commands that make the controllers (mc_add,
    # mc_add_fru_data, main_sdr_add, mc_enable, ...) in place of one BMC at
    # 0x20 with fru as its device 0 (see box/box.py).
    commands: Optional[List[str]] = None
    # More lines for the configuration file, e.g. a "serial kcs ..." line
    # that serves a VM's ipmi-bmc-extern.
    config_lines: List[str] = field(default_factory=list)


@dataclass
class Bmc:
    spec: BmcSpec
    workdir: Path
    proc: subprocess.Popen

    @property
    def port(self) -> int:
        return self.spec.port

    def log(self) -> str:
        """What ipmi_sim printed so far."""
        return (self.workdir / "ipmi_sim.log").read_text(errors="replace")

    def stop(self) -> None:
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def ipmi_sim_path() -> Optional[str]:
    return shutil.which("ipmi_sim")


def free_udp_port(also_free_above: bool = False) -> int:
    """A UDP port on 127.0.0.1 that nothing holds now (and, when asked, whose
    next port is free too, for a 'nothing listens there' case)."""
    for _ in range(50):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        if port >= 65535:
            continue
        if not also_free_above:
            return port
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
                s.bind(("127.0.0.1", port + 1))
            return port
        except OSError:
            continue
    raise BmcError("no free UDP port pair on 127.0.0.1")


def _write_config(spec: BmcSpec, d: Path) -> Tuple[Path, Path]:
    users = []
    for num, (name, (password, priv)) in enumerate(spec.users.items(), start=2):
        users.append(f'  user {num} true "{name}" "{password}" {priv} 10 none md5 straight')
    auths = "none md5 straight"
    conf = d / "lan.conf"
    conf.write_text(
        "\n".join(
            [
                'name "vbmc"',
                "set_working_mc 0x20",
                "  startlan 1",
                f"    addr 127.0.0.1 {spec.port}",
                "    priv_limit admin",
                f"    allowed_auths_callback {auths}",
                f"    allowed_auths_user {auths}",
                f"    allowed_auths_operator {auths}",
                f"    allowed_auths_admin {auths}",
                "    guid a123456789abcdefa123456789abcdef",
                "  endlan",
                *spec.config_lines,
                *users,
                "",
            ]
        )
    )
    cmds = d / "commands"
    if spec.commands is not None:
        cmds.write_text("\n".join(spec.commands + [""]))
        return conf, cmds
    fru = Path(spec.fru).resolve()
    cmds.write_text(
        "\n".join(
            [
                "mc_setbmc 0x20",
                "mc_add 0x20 0 no-device-sdrs 0x23 9 8 0x9f 0x1291 0xf02",
                f'mc_add_fru_data 0x20 0 {fru.stat().st_size} file 0 "{fru}"',
                "mc_enable 0x20",
                "",
            ]
        )
    )
    return conf, cmds


# Get Channel Authentication Capabilities, IPMI 1.5 framing, no session.
def _capabilities_request() -> bytes:
    msg = bytearray([0x20, 0x06 << 2])
    msg.append(-sum(msg) & 0xFF)
    body = bytearray([0x81, 0x04, 0x38, 0x8E, 0x04])
    body.append(-sum(body) & 0xFF)
    msg += body
    return bytes([0x06, 0x00, 0xFF, 0x07, 0x00]) + struct.pack("<II", 0, 0) + bytes([len(msg)]) + msg


def answers(port: int, timeout: float = 0.2) -> bool:
    """True when something on 127.0.0.1:port answers the capabilities query."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(timeout)
        try:
            s.sendto(_capabilities_request(), ("127.0.0.1", port))
            data, _ = s.recvfrom(512)
            return len(data) > 4 and data[3] == 0x07
        except OSError:
            return False


def port_in_use(port: int) -> Optional[str]:
    """Why 127.0.0.1:PORT (UDP) cannot serve a new BMC, or None when it can: a BMC that
    already answers there would take the requests meant for the new one."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError as err:
            return f"UDP port {port} on 127.0.0.1 is in use ({err.strerror})"
    return None


def start_bmcs(specs: List[BmcSpec], workdir, ready_seconds: float = 10.0) -> List[Bmc]:
    sim = ipmi_sim_path()
    if sim is None:
        raise BmcError("ipmi_sim is not installed (Debian: openipmi)")
    for spec in specs:
        busy = port_in_use(spec.port)
        if busy:
            raise BmcError(busy + ": another program (another BMC?) holds it; give another "
                           "port, or none to have a free one picked")
    started: List[Bmc] = []
    try:
        for i, spec in enumerate(specs):
            d = Path(workdir).resolve() / f"bmc{i}-{spec.port}"
            if d.exists():
                shutil.rmtree(d)
            (d / "state").mkdir(parents=True)
            conf, cmds = _write_config(spec, d)
            log = open(d / "ipmi_sim.log", "wb")
            proc = subprocess.Popen(
                [sim, "-c", str(conf), "-f", str(cmds), "-s", str(d / "state"), "-n"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, cwd=d,
                start_new_session=True)
            log.close()
            started.append(Bmc(spec, d, proc))
        deadline = time.monotonic() + ready_seconds
        for bmc in started:
            while not answers(bmc.port):
                if bmc.proc.poll() is not None:
                    raise BmcError(f"ipmi_sim at port {bmc.port} exited: {bmc.log()}")
                if time.monotonic() > deadline:
                    raise BmcError(f"ipmi_sim at port {bmc.port} does not answer")
                time.sleep(0.05)
        return started
    except BaseException:
        stop_bmcs(started)
        raise


def stop_bmcs(bmcs: List[Bmc]) -> None:
    for bmc in bmcs:
        bmc.stop()


def write_inventory(path: Path, bmcs: List[Bmc]) -> None:
    """An Ansible inventory of BMCS: host nodeN with bmc=127.0.0.1:PORT and a serial of its
    own, the admin account in the group's variables."""
    lines = ["[rack7]"]
    for n, bmc in enumerate(bmcs, start=1):
        lines.append(f"node{n} bmc=127.0.0.1:{bmc.port} serial=SN-{n:04d}")
    lines += ["", "[rack7:vars]", "bmc_user=admin", ""]
    path.write_text("\n".join(lines))


def main() -> int:
    """BMCs on loopback until SIGINT or SIGTERM, for trying the tool by hand:

        python3 e2e/lan/ipmisim.py --port 9623 --fru build/bmc-fru.bin &
        python3 e2e/lan/ipmisim.py --bmcs 4 --fru samples/sample-fru.bin --inventory rack7.ini &

    A port already in use is refused; without --port free ports are picked. With --bmcs N
    each BMC serves its own copy of --fru (in --work); with one BMC, --fru itself.
    """
    import argparse
    import signal
    import sys
    ap = argparse.ArgumentParser(description="ipmi_sim BMCs on 127.0.0.1")
    ap.add_argument("--port", type=int, default=None,
                    help="the (first) BMC's UDP port; default: a free one")
    ap.add_argument("--bmcs", type=int, default=1, help="how many BMCs (default 1)")
    ap.add_argument("--fru", required=True,
                    help="the file behind FRU device 0 (one BMC: it is written; more: copied)")
    ap.add_argument("--work", default=None,
                    help="their configs, logs and FRU copies (default: beside --fru)")
    ap.add_argument("--inventory", default=None,
                    help="write an Ansible inventory of the BMCs to this file")
    a = ap.parse_args()
    if not 1 <= a.bmcs <= 64:
        print("ipmisim: --bmcs takes 1 to 64", file=sys.stderr)
        return 2
    fru = Path(a.fru).resolve()
    work = Path(a.work or fru.parent / f"ipmisim-{os.getpid()}").resolve()
    work.mkdir(parents=True, exist_ok=True)
    if a.port is not None:
        ports = [a.port + k for k in range(a.bmcs)]
    else:
        ports = []
        while len(ports) < a.bmcs:
            port = free_udp_port()
            if port not in ports:
                ports.append(port)
    specs = []
    for n, port in enumerate(ports, start=1):
        if a.bmcs == 1:
            specs.append(BmcSpec(port=port, fru=str(fru)))
        else:
            copy = work / f"node{n}.fru"
            shutil.copyfile(fru, copy)
            specs.append(BmcSpec(port=port, fru=str(copy)))
    try:
        bmcs = start_bmcs(specs, work)
    except BmcError as err:
        print(f"ipmisim: {err}", file=sys.stderr)
        return 1
    if a.inventory:
        write_inventory(Path(a.inventory), bmcs)
    for bmc in bmcs:
        print(f"BMC on 127.0.0.1:{bmc.port} (FRU {bmc.spec.fru}): admin/adminpw, "
              "operator/operpw, viewer/userpw", file=sys.stderr, flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        while all(b.proc.poll() is None for b in bmcs):
            time.sleep(0.2)
    except KeyboardInterrupt:
        pass
    finally:
        stop_bmcs(bmcs)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
