"""The box: one ipmi_sim serving a server's worth of FRU devices on two
management controllers, found through the BMC's SDR repository. The tests
(network on loopback, the VM's KCS ports and kernel device) and the
benchmarks start it from here.

    import box                      # with e2e/lan/box on the path
    b = box.start_box(workdir, lan_port=box.free_udp_port(),
                      vm_port=box.free_tcp_port())  # vm_port only for a VM
    ... 127.0.0.1:b.lan_port, users as ipmisim.DEFAULT_USERS ...
    b.fru_file(0x30, 0)             # the file behind controller 30h, device 0
    b.stop()

What it holds (DEVICES, RECORDS):

- the BMC at 20h (SDR repository, FRU inventory device): device 0, the
  board; devices 1 and 2, two power supplies;
- a satellite controller at 30h on the primary IPMB (channel 0): device 0,
  the drive backplane; device 1, a fan tray;
- one physical, non-intelligent FRU device (an SPD EEPROM at slave address
  A0h on the BMC's private bus 1): listed in the SDR repository, not readable
  through FRU commands;
- in the BMC's SDR repository, in this order: an MC Device Locator (12h) for
  each controller and a FRU Device Locator (11h) for every other device.

Each readable device is a file of its own (ipmi_sim writes Write FRU Data
into it at once), made fresh by start_box from the fields in DEVICES, so a
test knows every value a reader must print. ipmi_sim routes Send Message on
its IPMB to the satellite, over the network and over the VM's interface.

Run as a program it serves the box until interrupted, for trying the tool by
hand or for a benchmark:

    python3 e2e/lan/box/box.py --port 9623 --work /tmp/box &
    vudarido --lan 127.0.0.1:9623 -U admin -P adminpw --list
"""

import socket
import sys
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional, Tuple

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import ipmisim  # noqa: E402
from ipmisim import free_udp_port  # noqa: E402,F401  (for the box's users)

BMC_ADDRESS = 0x20
SATELLITE_ADDRESS = 0x30

SDR_VERSION = 0x51
FRU_DEVICE_LOCATOR = 0x11
MC_DEVICE_LOCATOR = 0x12
DEVICE_TYPE_FRU_INVENTORY = 0x10  # IPMI FRU inventory, behind a controller
DEVICE_TYPE_DIMM = 0x01  # its modifier for a DIMM's SPD EEPROM

# Get Device ID's Device Support: sensor, SDR repository, SEL, FRU inventory,
# event receiver, chassis for the BMC (the repository bit is what lets
# main_sdr_add fill it); sensor, FRU inventory, event generator for the
# satellite.
BMC_DEVICE_SUPPORT = 0x9F
SATELLITE_DEVICE_SUPPORT = 0x29
FRU_INVENTORY_SUPPORT = 0x08


@dataclass
class Device:
    controller: int  # IPMB slave address
    device_id: int  # FRU device ID (logical devices)
    name: str  # the SDR's ID string
    entity: Tuple[int, int]  # entity ID, instance
    size: int = 0  # FRU size in bytes; 0 for a device that is not readable
    board: Dict[str, str] = field(default_factory=dict)
    product: Dict[str, str] = field(default_factory=dict)
    physical_address: Optional[int] = None  # a physical device's slave address
    private_bus: int = 0


DEVICES: List[Device] = [
    Device(BMC_ADDRESS, 0, "BMC", (0x07, 1), 1024,
           board={"manufacturer": "Box Works", "product": "Mainboard X1",
                  "serial": "MB-000101", "part": "MB-X1-A"},
           product={"manufacturer": "Box Works", "name": "Server X1", "part": "SRV-X1",
                    "version": "2.1", "serial": "SRV-0042", "asset": "ASSET-7"}),
    Device(BMC_ADDRESS, 1, "PSU 1", (0x0A, 1), 256,
           board={"manufacturer": "Volt Co", "product": "PSU 800W",
                  "serial": "PSU-11111", "part": "PS-800"}),
    Device(BMC_ADDRESS, 2, "PSU 2", (0x0A, 2), 256,
           board={"manufacturer": "Volt Co", "product": "PSU 800W",
                  "serial": "PSU-22222", "part": "PS-800"}),
    Device(SATELLITE_ADDRESS, 0, "Backplane MC", (0x0F, 1), 512,
           board={"manufacturer": "Disk Frame", "product": "Backplane 12",
                  "serial": "BP-3030", "part": "BP-12-LFF"},
           product={"manufacturer": "Disk Frame", "name": "Drive Cage", "part": "DC-12",
                    "version": "Rev B", "serial": "DC-0003", "asset": ""}),
    Device(SATELLITE_ADDRESS, 1, "Fan Tray", (0x1E, 1), 128,
           board={"manufacturer": "Air Flow", "product": "Fan Tray 6",
                  "serial": "FT-0606", "part": "FT-6"}),
    Device(BMC_ADDRESS, 0, "DIMM A1", (0x20, 1), physical_address=0xA0, private_bus=1),
]

CONTROLLERS = [
    # address, device support, its MC locator's name and entity
    (BMC_ADDRESS, BMC_DEVICE_SUPPORT, "BMC", (0x07, 1)),
    (SATELLITE_ADDRESS, SATELLITE_DEVICE_SUPPORT, "Backplane MC", (0x0F, 1)),
]


def readable(device: Device) -> bool:
    return device.physical_address is None


# --- FRU images -----------------------------------------------------------


def _field(text: str) -> bytes:
    data = text.encode("latin-1")
    # C1h, a one-byte text, is the end marker: no field may be one byte long.
    assert len(data) <= 63 and len(data) != 1, text
    return bytes([0xC0 | len(data)]) + data


def _area(body: bytes) -> bytes:
    """An info area: body (from its version byte on) with the end marker,
    padded to a multiple of 8 with the checksum last."""
    body = bytearray(body) + b"\xC1"
    body[1] = (len(body) + 1 + 7) // 8
    body += bytes(body[1] * 8 - len(body) - 1)
    return bytes(body) + bytes([-sum(body) & 0xFF])


# Minutes from 1996-01-01 to 2024-03-01 00:00 UTC.
MFG_MINUTES = 10287 * 24 * 60


def fru_image(device: Device) -> bytes:
    areas = []
    if device.board:
        b = device.board
        minutes = MFG_MINUTES.to_bytes(3, "little")
        areas.append(_area(b"\x01\x00\x19" + minutes + _field(b["manufacturer"]) +
                           _field(b["product"]) + _field(b["serial"]) + _field(b["part"]) +
                           _field("")))
    if device.product:
        p = device.product
        areas.append(_area(b"\x01\x00\x19" + _field(p["manufacturer"]) + _field(p["name"]) +
                           _field(p["part"]) + _field(p["version"]) + _field(p["serial"]) +
                           _field(p["asset"]) + _field("")))
    offset = 1  # in 8-byte units, after the common header
    board_offset = product_offset = 0
    if device.board:
        board_offset, offset = offset, offset + len(areas[0]) // 8
    if device.product:
        product_offset = offset
    header = bytearray([1, 0, 0, board_offset, product_offset, 0, 0])
    header.append(-sum(header) & 0xFF)
    image = bytes(header) + b"".join(areas)
    assert len(image) <= device.size, device.name
    return image + b"\xFF" * (device.size - len(image))


# --- SDR records ----------------------------------------------------------


def _id_string(name: str) -> bytes:
    data = name.encode("latin-1")
    assert len(data) <= 16
    return bytes([0xC0 | len(data)]) + data


def _record(record_type: int, body: bytes) -> bytes:
    # The record ID is the repository's to give (ipmi_sim numbers them).
    return bytes([0, 0, SDR_VERSION, record_type, len(body)]) + body


def mc_locator(address: int, support: int, name: str, entity: Tuple[int, int]) -> bytes:
    return _record(MC_DEVICE_LOCATOR,
                   bytes([address, 0x00, 0x00, support, 0, 0, 0, entity[0], entity[1], 0]) +
                   _id_string(name))


def fru_locator(device: Device) -> bytes:
    if device.physical_address is None:
        access, device_byte, flags = device.controller, device.device_id, 0x80  # logical
        modifier = 0x00
    else:
        access, device_byte, flags = device.controller, device.physical_address, device.private_bus
        modifier = DEVICE_TYPE_DIMM
    return _record(FRU_DEVICE_LOCATOR,
                   bytes([access, device_byte, flags, 0x00, 0, DEVICE_TYPE_FRU_INVENTORY,
                          modifier, device.entity[0], device.entity[1], 0]) +
                   _id_string(device.name))


def records() -> List[bytes]:
    """The BMC's SDR repository in order: MC locators, then FRU locators for
    every device that is not a controller's device 0."""
    out = [mc_locator(*c) for c in CONTROLLERS]
    out += [fru_locator(d) for d in DEVICES
            if not (readable(d) and d.device_id == 0)]
    return out


# --- the simulator --------------------------------------------------------


def _hex(data: bytes) -> str:
    return " ".join(f"0x{b:02x}" for b in data)


def commands(files: Dict[Tuple[int, int], Path]) -> List[str]:
    lines = [f"mc_setbmc 0x{BMC_ADDRESS:02x}"]
    for address, support, _, _ in CONTROLLERS:
        lines.append(f"mc_add 0x{address:02x} 0 no-device-sdrs 0x23 9 8 0x{support:02x} "
                     f"0x1291 0x{0xF00 + address:x}")
        for d in DEVICES:
            if d.controller == address and readable(d):
                path = files[(address, d.device_id)]
                lines.append(f'mc_add_fru_data 0x{address:02x} {d.device_id} {d.size} '
                             f'file 0 "{path}"')
        if address == BMC_ADDRESS:
            lines += [f"main_sdr_add 0x{BMC_ADDRESS:02x} {_hex(r)}" for r in records()]
        lines.append(f"mc_enable 0x{address:02x}")
    return lines


@dataclass
class Box:
    workdir: Path
    files: Dict[Tuple[int, int], Path]
    bmc: ipmisim.Bmc
    lan_port: Optional[int]
    vm_port: Optional[int]

    def fru_file(self, controller: int, device_id: int) -> Path:
        return self.files[(controller, device_id)]

    def log(self) -> str:
        return self.bmc.log()

    def stop(self) -> None:
        self.bmc.stop()


def write_fru_files(workdir: Path) -> Dict[Tuple[int, int], Path]:
    files = {}
    for d in DEVICES:
        if readable(d):
            path = workdir / f"fru-{d.controller:02x}-{d.device_id}.bin"
            path.write_bytes(fru_image(d))
            files[(d.controller, d.device_id)] = path
    return files


def free_tcp_port() -> int:
    """A TCP port on 127.0.0.1 that nothing holds now, for vm_port."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_box(workdir, lan_port: Optional[int] = None, vm_port: Optional[int] = None,
              ready_seconds: float = 10.0) -> Box:
    """Starts the box with fresh FRU files in workdir. lan_port: its network
    channel on 127.0.0.1 (a free port when None). vm_port: also serve the
    system interface on 127.0.0.1:vm_port (TCP) for QEMU's ipmi-bmc-extern
    (QEMU connects as the client and reconnects; see vm_args)."""
    work = Path(workdir).resolve()
    work.mkdir(parents=True, exist_ok=True)
    files = write_fru_files(work)
    port = lan_port or ipmisim.free_udp_port()
    config = []
    if vm_port is not None:
        config.append(f"  serial kcs 127.0.0.1 {vm_port} codec VM")
    spec = ipmisim.BmcSpec(port=port, fru="", commands=commands(files), config_lines=config)
    bmc = ipmisim.start_bmcs([spec], work / "sim", ready_seconds)[0]
    return Box(work, files, bmc, port, vm_port)


def vm_args(vm_port: int) -> List[str]:
    """QEMU arguments for a KCS interface whose BMC is the box."""
    return ["-chardev", f"socket,id=ipmichr0,host=127.0.0.1,port={vm_port},reconnect=2",
            "-device", "ipmi-bmc-extern,chardev=ipmichr0,id=bmc0",
            "-device", "isa-ipmi-kcs,bmc=bmc0"]


def main() -> int:
    import argparse
    import signal
    import time
    ap = argparse.ArgumentParser(description="the box (two controllers, six FRU devices) "
                                             "on 127.0.0.1")
    ap.add_argument("--port", type=int, required=True, help="its network channel's UDP port")
    ap.add_argument("--work", required=True, help="its FRU files, config and log")
    ap.add_argument("--vm-port", type=int, help="also serve QEMU's ipmi-bmc-extern here")
    a = ap.parse_args()
    b = start_box(a.work, a.port, a.vm_port)
    print(f"box on 127.0.0.1:{a.port}: admin/adminpw, operator/operpw, viewer/userpw; "
          f"FRU files in {b.workdir}", file=sys.stderr, flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        while b.bmc.proc.poll() is None:
            time.sleep(0.2)
    except KeyboardInterrupt:
        pass
    finally:
        b.stop()
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
