"""fru_info against the fake vudarido: --all, never a write, the devices as facts."""
import json

import pytest
from ansible.module_utils import basic
from ansible.module_utils.common.text.converters import to_bytes

from conftest import load_module

info = load_module("fru_info")


def run_info(capsys, args, check_mode=False):
    args = dict(args, _ansible_check_mode=check_mode)
    basic._ANSIBLE_ARGS = to_bytes(json.dumps({"ANSIBLE_MODULE_ARGS": args}))
    try:
        with pytest.raises(SystemExit):
            info.main()
    finally:
        basic._ANSIBLE_ARGS = None
    return json.loads(capsys.readouterr().out)


def test_reads_every_device_and_changes_nothing(capsys, tool):
    box = {"sdr": {"repository": True, "complete": True},
           "devices": [{"address": 32, "id": 0, "state": "read"},
                       {"address": 48, "id": 1, "state": "read"}],
           "run": {"exit_status": 0, "results": [], "reasons": [], "notes": []}}
    tool.reply(json.dumps(box))
    for check_mode in (False, True):
        result = run_info(capsys, {"bmc": "127.0.0.1:9623", "user": "admin", "password": "pw",
                                   "binary": tool.path}, check_mode=check_mode)
        assert result["changed"] is False and len(result["devices"]) == 2, result
    for call in tool.calls():
        assert call["argv"] == ["--lan", "127.0.0.1:9623", "--json", "--user", "admin",
                                "--password-file", "-", "--all"]


def test_target_is_refused(capsys, tool):
    result = run_info(capsys, {"bmc": "bmc7", "target": 0x30, "binary": tool.path})
    assert result["failed"] and "by itself" in result["msg"] and tool.calls() == []
