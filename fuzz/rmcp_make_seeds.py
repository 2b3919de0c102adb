#!/usr/bin/env python3
"""Writes the seed corpus of the rmcp_packet fuzz target under
fuzz/corpus/rmcp_packet/ (the files are checked in; run it again only when
the target's input layout changes). A seed is one byte choosing the suite
(odd: 17, even: 3) and then a packet as a BMC sends it; the authenticated
seeds carry a valid AuthCode under the target's fixed K1 (0x22 bytes)."""
import hashlib
import hmac
import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parent / "corpus" / "rmcp_packet"
RMCP = bytes([0x06, 0x00, 0xFF, 0x07])


def ipmi_reply(netfn, cmd, cc, data, rqseq=1):
    head = bytes([0x81, (netfn | 1) << 2])
    head += bytes([-sum(head) & 0xFF])
    body = bytes([0x20, rqseq << 2, cmd, cc]) + bytes(data)
    return head + body + bytes([-sum(body) & 0xFF])


def v15(msg):
    return RMCP + bytes([0x00]) + struct.pack("<II", 0, 0) + bytes([len(msg)]) + msg


def v20(ptype, sid, seq, payload, suite=None):
    h = bytes([0x06, ptype | (0x40 if suite else 0)]) + struct.pack("<IIH", sid, seq, len(payload))
    h += payload
    if suite is None:
        return RMCP + h
    pad = (4 - (len(h) + 2) % 4) % 4
    h += b"\xff" * pad + bytes([pad, 0x07])
    digest, n = (hashlib.sha256, 16) if suite == 17 else (hashlib.sha1, 12)
    key = b"\x22" * (32 if suite == 17 else 20)
    return RMCP + h + hmac.new(key, h, digest).digest()[:n]


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    algs = b"".join(bytes([i, 0, 0, 8, a, 0, 0, 0]) for i, a in enumerate([3, 4, 1]))
    seeds = {
        "auth_cap": b"\x00" + v15(ipmi_reply(0x06, 0x38, 0, [1, 0x84, 0, 2, 0, 0, 0, 0])),
        "open_ok": b"\x01" + v20(0x11, 0, 0, bytes([1, 0, 3, 0]) + struct.pack("<II", 7, 9) + algs),
        "open_refused_short": b"\x01" + v20(0x11, 0, 0, bytes([2, 4])),
        "rakp2": b"\x01" + v20(0x13, 0, 0, bytes([3, 0, 0, 0]) + struct.pack("<I", 7) +
                               bytes(range(32)) + b"\xab" * 32),
        "rakp4": b"\x00" + v20(0x15, 0, 0, bytes([4, 0, 0, 0]) + struct.pack("<I", 7) + b"\xcd" * 12),
        "session_sha1": b"\x00" + v20(0x00, 7, 1, ipmi_reply(0x0A, 0x11, 0, [4, 1, 2, 3, 4]), 3),
        "session_sha256": b"\x01" + v20(0x00, 7, 2, ipmi_reply(0x0A, 0x10, 0, [0, 2, 0]), 17),
    }
    for name, data in seeds.items():
        (OUT / name).write_bytes(data)


if __name__ == "__main__":
    main()
