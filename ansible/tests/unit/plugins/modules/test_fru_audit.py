"""The audit's marks and rows, from results as fru_info and fru return them."""
import pytest

from conftest import load_module

audit = load_module("fru_audit")


def device(serial, asset="A-1", product_serial=None, state="read", **extra):
    d = {"address": 0x20, "id": 0, "state": state, "name": "",
         "board": {"serial": {"value": serial}}, "product": {"asset": {"value": asset}}}
    if product_serial is not None:
        d["product"]["serial"] = {"value": product_serial}
    d.update(extra)
    return d


def marks(results, **patterns):
    rows = []
    for host in sorted(results):
        rows += audit.host_rows(host, results[host])
    compiled = {k: audit.re.compile(v) for k, v in patterns.items()}
    audit.mark(rows, compiled.get("serial"), compiled.get("asset"))
    return {(r["host"], r["device"]): {k: m for k, (m, _) in r["marks"].items()} for r in rows}


@pytest.mark.parametrize("serial, pattern, mark", [
    ("SN-0001", None, None),
    ("", None, "blank"),
    ("   ", None, "blank"),
    ("To Be Filled By O.E.M.", None, "malformed"),
    ("SN-0001 ", None, "malformed"),
    ("SN\x1b[2J", None, "malformed"),
    ("SN\u202e1000", None, "malformed"),
    ("sn-1", r"SN-[0-9]{4}", "malformed"),
    ("SN-0001", r"SN-[0-9]{4}", None),
])
def test_one_serial(serial, pattern, mark):
    got = marks({"node1": {"devices": [device(serial)]}},
                **({"serial": pattern} if pattern else {}))
    assert got[("node1", "20h/0")].get("board_serial") == mark


def test_duplicates_across_hosts_and_devices_of_one_box():
    got = marks({
        "node1": {"devices": [device("SN-1", asset="R7"),
                              device("SN-9", address=0x30, id=1, asset="")]},
        "node2": {"devices": [device("SN-1", asset="R7")]},
        "node3": {"fru": {"board": {"serial": {"value": "SN-9"}}}},  # the fru module's result
    })
    assert got[("node1", "20h/0")] == {"board_serial": "duplicate", "asset_tag": "duplicate"}
    assert got[("node2", "20h/0")] == {"board_serial": "duplicate", "asset_tag": "duplicate"}
    assert got[("node1", "30h/1")] == {"board_serial": "duplicate", "asset_tag": "blank"}
    assert got[("node3", "20h/0")] == {"board_serial": "duplicate"}


def test_failed_hosts_and_devices():
    rows = audit.host_rows("node5", {"failed": True, "msg": "no answer from the BMC",
                                     "reasons": [{"kind": "lan.no_answer", "text": "..."}],
                                     "devices": [device("", state="failed", reason="no answer")]})
    assert [(r["host"], r["state"], r["reason"]) for r in rows] == [
        ("node5", "failed", "no answer from the BMC (lan.no_answer)")]
    # A box read in part: its devices, the one that failed with its reason.
    rows = audit.host_rows("node6", {"failed": True, "msg": "a device failed", "devices": [
        device("SN-6"), device("", state="failed", reason="C9", address=0x30)]})
    assert [(r["device"], r["state"], r["reason"]) for r in rows] == [
        ("20h/0", "read", ""), ("30h/0", "failed", "C9")]
    assert audit.host_rows("node7", None)[0]["state"] == "failed"
