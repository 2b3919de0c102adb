#!/usr/bin/env python3
"""Writes the seed corpora of two network fuzz targets (the files are checked
in; run it again only when a target's input layout changes):

fuzz/corpus/rmcp_packet/: a seed is one byte choosing the suite (odd: 17,
even: 3) and then a packet as a BMC sends it; the authenticated seeds carry
a valid AuthCode under the target's fixed K1 (0x22 bytes).

fuzz/corpus/rmcp_login/: three bytes choosing the account and the BMC's
ways, then one choice for every wait of the console (the layout at the top
of fuzz/rmcp_login_fuzz.cpp): logins that open in each suite and privilege,
with the default's fallback, with copies of Open Session and RAKP 1 and the
sessions and randoms a BMC gives them, past answers the login must drop;
and logins refused, stopped, silent or lost."""
import hashlib
import hmac
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"
OUT = CORPUS / "rmcp_packet"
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
    write_login_seeds()


# The login target's choices for one wait (low four bits; P the high four).
FRESH, SILENCE, PORT_REFUSED = [0x00], [0x0B], [0x0C]


def copy(p=0):
    return [p << 4 | 0x01]


def earlier(back=0):
    return [0x02, back]


def replay(back=0):
    return [0x03, back]


def other_session(p=0):
    return [p << 4 | 0x04]


def other_tag(p=0):
    return [p << 4 | 0x05]


def refusal(status_index, form=None):
    """form: 0 two bytes, 1 eight, 2 the answer's length (before the session
    only; without it a completion code)."""
    return [status_index << 4 | 0x06] + ([] if form is None else [form])


def wrong(p=0, far=None):
    """far: how far out of the window (in the session only)."""
    return [p << 4 | 0x07] + ([] if far is None else [far])


def cut(n=0):
    return [0x08, n]


def flip(bit):
    return [0x09, bit & 0xFF, bit >> 8]


def forged(data):
    return [0x0A, len(data)] + list(data)


def login(a=0, b=0, d=0, *waits):
    return bytes([a, b, d] + [x for w in waits for x in w])


# Byte 0: suite (0 default, 1 suite 3, 2 suite 17), 04h refuses 17, 08h a
# session per Open Session copy, 10h a random per RAKP 1 copy, privilege in
# bits 5-6 (0 operator, 20h user, 40h administrator), 80h a BMC key.
# Byte 1: 01h wrong password, 02h unknown user, 04h BMC keys differ, 08h a
# user-level account (10h: refused by Set Session Privilege), 20h no IPMI
# 2.0, 40h/80h/C0h one, two, nine transmissions. Byte 2: user, password,
# stop (bits 4-6), 80h traced.
SUITE3, SUITE17, REFUSE17, SESSION_PER_COPY, RANDOM_PER_COPY = 1, 2, 4, 8, 0x10
USER, ADMIN, KG = 0x20, 0x40, 0x80
WRONG_PASSWORD, UNKNOWN_USER, KG_MISMATCH, USER_ONLY, AT_SET, NO_RMCPP = 1, 2, 4, 8, 0x10, 0x20
NINE_TRIES = 0xC0
TRACED = 0x80
READS_AND_CLOSE = [FRESH] * 9  # eight Read FRU Data and Close Session


def write_login_seeds():
    out = CORPUS / "rmcp_login"
    out.mkdir(parents=True, exist_ok=True)
    ignorable_session = [other_session(3), wrong(0, 2), other_tag(1), replay(0), cut(3)]
    seeds = {
        # Opened: capabilities, Open Session, RAKP 2, RAKP 4 (and Set
        # Session Privilege above user level), then the reads and Close.
        "operator_default": login(0, 0, 0, *[FRESH] * 5, *READS_AND_CLOSE),
        "user_suite3": login(SUITE3 | USER, 0, 0, *[FRESH] * 4, *READS_AND_CLOSE),
        "admin_suite17_bmc_key": login(SUITE17 | ADMIN | KG, 0, 0, *[FRESH] * 5,
                                       *READS_AND_CLOSE),
        "null_user_long_password": login(USER, 0, 0x05, *[FRESH] * 4, *READS_AND_CLOSE),
        "falls_back_to_suite3": login(REFUSE17, 0, 0, *[FRESH] * 6, *READS_AND_CLOSE),
        # Open Session sent twice, a session for each copy: the second one's
        # grant taken, the first one's dropped again.
        "session_per_copy": login(SESSION_PER_COPY, 0, 0, FRESH, SILENCE, FRESH, copy(0),
                                  *[FRESH] * 3, *READS_AND_CLOSE),
        # RAKP 1 sent twice, a random for each: the first copy's answer taken,
        # the second one's (the random the BMC holds) after it.
        "random_per_copy": login(RANDOM_PER_COPY, 0, 0, FRESH, FRESH, SILENCE, copy(0), FRESH,
                                 FRESH, FRESH, *READS_AND_CLOSE),
        # Nine transmissions of Open Session, nine sessions: eight to drop.
        "nine_sessions": login(SESSION_PER_COPY | USER, NINE_TRIES, 0, FRESH, *[SILENCE] * 8, FRESH,
                               *[copy(p) for p in range(8)], FRESH, FRESH, *READS_AND_CLOSE),
        # Answers the login must drop, before each step's own.
        "drops_what_is_not_its_answer": login(
            0, 0, 0,
            other_tag(0), cut(3), FRESH,
            other_session(0), other_tag(1), earlier(0), cut(5), FRESH,
            replay(0), other_session(2), other_tag(0), wrong(3), FRESH,
            earlier(1), other_tag(0), replay(1), FRESH,
            *ignorable_session, FRESH,
            *ignorable_session, FRESH, replay(0), copy(0), FRESH, *[FRESH] * 7),
        # Past a wrong code after a copy of RAKP 1: not taken, the BMC's is.
        "rakp2_other_random_then_genuine": login(0, 0, 0, FRESH, FRESH, SILENCE, wrong(1), FRESH,
                                                 FRESH, FRESH, *READS_AND_CLOSE),
        "open_other_algorithms_falls_back": login(0, 0, 0, FRESH, wrong(0), *[FRESH] * 4,
                                                  *READS_AND_CLOSE),
        # Refused.
        "wrong_password": login(0, WRONG_PASSWORD, 0, *[FRESH] * 3),
        "unknown_user": login(0, UNKNOWN_USER, 0, *[FRESH] * 3),
        "bmc_key_differs": login(KG, KG_MISMATCH, 0, *[FRESH] * 5),
        "privilege_in_rakp2": login(0, USER_ONLY, 0, *[FRESH] * 3),
        "privilege_at_set": login(0, USER_ONLY | AT_SET, 0, *[FRESH] * 6),
        "no_ipmi20": login(0, NO_RMCPP, 0, FRESH),
        "suite17_refused": login(SUITE17 | REFUSE17, 0, 0, FRESH, FRESH),
        "rakp2_wrong_code": login(0, 0, 0, FRESH, FRESH, wrong(0)),
        "rakp4_wrong_value": login(0, 0, 0, FRESH, FRESH, FRESH, wrong(0), FRESH),
        "open_refused_unknown_user": login(0, 0, 0, FRESH, refusal(12, 1)),
        "rakp4_refused_busy": login(0, 0, 0, FRESH, FRESH, FRESH, refusal(0, 0)),
        "set_privilege_busy": login(0, 0, 0, *[FRESH] * 4, refusal(0), FRESH),
        "forged_and_flipped": login(0, 0, 0, forged(b"\x06\x00\xff\x07\x06\x11"), flip(100),
                                    FRESH, flip(200), FRESH, flip(300), *[FRESH] * 3),
        # Stopped, silent, unreachable, lost after the login.
        "stopped": login(0, 0, 0x10, *[FRESH] * 14),
        "silent": login(0, 0, 0),
        "port_unreachable": login(0, 0, 0, PORT_REFUSED, PORT_REFUSED),
        "session_lost": login(USER, 0, 0, *[FRESH] * 4, *[SILENCE] * 4, FRESH),
    }
    # The same, traced.
    for name in ("session_per_copy", "drops_what_is_not_its_answer", "rakp2_other_random_then_genuine",
                 "rakp4_wrong_value", "session_lost"):
        data = bytearray(seeds[name])
        data[2] |= TRACED
        seeds["traced_" + name] = bytes(data)
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
