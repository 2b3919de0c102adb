"""The fru module against a fake vudarido: what it runs, what it hands over, what it reports."""
import json
import os
import subprocess
import textwrap

import pytest

from conftest import SAMPLE_FRU, document, fru, require

PASSWORD = "s3cr3t pass"
# What the tool says of a wrong password (its reason line, without "vudarido: ").
REFUSED_LOGIN = ('Get FRU Inventory Area Info for FRU device 0: 127.0.0.1:6232 as "admin": '
                 "the BMC refused the login: wrong password (or not the BMC asked for)")


@pytest.mark.parametrize("args, expected", [
    ({"bmc": "10.0.7.11"},
     ["--lan", "10.0.7.11:623", "--json", "-d", "0"]),
    ({"bmc": "::1", "port": 1623, "device": 0x1f},
     ["--lan", "[::1]:1623", "--json", "-d", "1F"]),
    ({"bmc": "[fd00::7:11]", "user": "admin", "password": PASSWORD, "cipher": 3},
     ["--lan", "[fd00::7:11]:623", "--json", "--user", "admin", "--password-file", "-",
      "--cipher", "3", "-d", "0"]),
    # A backup alone is read twice (--verify) and checks nothing.
    ({"bmc": "bmc7", "backup": "/b/node01.bin"},
     ["--lan", "bmc7:623", "--json", "-d", "0", "-o", "/b/node01.bin", "--verify"]),
    ({"bmc": "bmc7", "backup": "/b/n.bin", "image": "/t.bin", "write_size": "32",
      "fields": {"board.serial": "SN-0001", "product.asset": "$HOME ~ `id` ;x"}},
     ["--lan", "bmc7:623", "--json", "-d", "0", "-o", "/b/n.bin", "-i", "/t.bin",
      "--skip-unchanged", "--check", "--verify", "--write-size", "32",
      "--set", "board.serial=SN-0001", "--set", "product.asset=$HOME ~ `id` ;x"]),
    ({"bmc": "bmc7", "image": "/t.bin", "check_image": False, "verify": False},
     ["--lan", "bmc7:623", "--json", "-d", "0", "-i", "/t.bin", "--skip-unchanged",
      "--write-size", "auto"]),
    # HOST:PORT and [IPv6]:PORT as the command line takes them; a controller behind the BMC.
    ({"bmc": "127.0.0.1:9623", "target": 0x30, "channel": 7},
     ["--lan", "127.0.0.1:9623", "--json", "-t", "30", "-b", "7", "-d", "0"]),
    ({"bmc": "[fd00::5]:6230", "port": 6230},
     ["--lan", "[fd00::5]:6230", "--json", "-d", "0"]),
])
def test_argument_vector(run_module, tool, args, expected):
    result = run_module(args)
    assert not result.get("failed"), result
    (call,) = tool.calls()
    assert call["argv"] == expected
    assert result["cmd"] == [tool.path] + expected


@pytest.mark.parametrize("password", [PASSWORD, ""])
def test_password_goes_on_stdin_only(run_module, tool, password):
    result = run_module({"bmc": "bmc7", "user": "admin", "password": password})
    (call,) = tool.calls()
    assert call["stdin"] == password + "\n"
    assert "--password-file" in call["argv"]
    if password:
        assert not any(password in a for a in call["argv"])
        # (pytest names the running test, and so the password, in PYTEST_CURRENT_TEST)
        env = {k: v for k, v in call["env"].items() if k != "PYTEST_CURRENT_TEST"}
        assert not any(password in v for v in env.values())
        assert password not in json.dumps(result)


def test_no_password_reads_no_stdin(run_module, tool):
    run_module({"bmc": "bmc7"})
    (call,) = tool.calls()
    assert "--password-file" not in call["argv"] and call["stdin"] is None


def test_binary_found_on_path(run_module, tool, monkeypatch):
    monkeypatch.setenv("PATH", tool.dir + os.pathsep + os.environ["PATH"])
    result = run_module({"bmc": "bmc7", "binary": None})
    assert not result.get("failed"), result
    assert result["cmd"][0] == tool.path and len(tool.calls()) == 1


@pytest.mark.parametrize("check_mode, args, pieces, dry_run, changed", [
    (False, {"fields": {"board.serial": "SN-1"}}, [(0, 64), (64, 8)], False, True),
    (False, {"image": "/t.bin"}, [], False, False),  # the image equals the area
    (False, {"image": "/t.bin"}, [(0, 64)], True, False),  # the program says it wrote nothing
    (True, {"fields": {"board.serial": "SN-1"}}, [(64, 8)], True, True),
    (True, {"image": "/t.bin"}, [], True, False),
    (True, {"backup": "/b.bin"}, [], False, False),  # nothing to write: an ordinary read
])
def test_changed_only_when_pieces_are_written(run_module, tool, check_mode, args, pieces, dry_run,
                                              changed):
    tool.reply(document(pieces=pieces, dry_run=dry_run))
    result = run_module(dict(args, bmc="bmc7"), check_mode=check_mode)
    assert not result.get("failed"), result
    (call,) = tool.calls()
    assert ("--dry-run" in call["argv"]) == (check_mode and "backup" not in args)
    assert result["changed"] is changed
    assert result["dry_run"] is dry_run
    assert result["pieces"] == [{"offset": o, "length": n} for o, n in pieces]


def test_returns_the_document_without_its_run(run_module, tool):
    warning = {"offset": 34, "text": "chassis info area pad byte is 0x55, expected 0"}
    fru_doc = dict(SAMPLE_FRU, warning_count=1, warnings=[warning])
    tool.reply(document(fru_doc=fru_doc, notes=["FRU device 0: 1024 bytes, byte access"],
                        results=["FRU Repository File Created Successfully!",
                                 "FRU Repository Updated Successfully!"],
                        pieces=[(0, 64)]))
    result = run_module({"bmc": "bmc7", "image": "/t.bin"})
    assert result["fru"] == fru_doc
    assert result["results"] == ["FRU Repository File Created Successfully!",
                                 "FRU Repository Updated Successfully!"]
    assert result["reasons"] == []
    assert result["notes"] == ["FRU device 0: 1024 bytes, byte access"]
    assert result["exit_status"] == 0
    assert result["warnings"] == ["FRU offset 34: chassis info area pad byte is 0x55, expected 0"]


def test_diff_shows_the_fields_that_change(run_module, tool):
    # A custom field added by AREA.custom.add is named by its number and had no old value.
    tool.reply(document(pieces=[(64, 64)], dry_run=True,
                        changes=[("board.serial", "SN-0000", "SN-0001"),
                                 ("product.asset", "", 'RACK "7"'),
                                 ("product.custom.1", None, "R7-U12")]))
    args = {"bmc": "bmc7", "fields": {"board.serial": "SN-0001", "product.asset": 'RACK "7"',
                                      "product.custom.add": "R7-U12"}}
    result = run_module(args, check_mode=True, diff=True)
    assert result["diff"]["before"] == 'board.serial: "SN-0000"\nproduct.asset: ""\n'
    assert result["diff"]["after"] == ('board.serial: "SN-0001"\nproduct.asset: "RACK \\"7\\""\n'
                                       'product.custom.1: "R7-U12"\n')
    assert result["diff"]["before_header"] == "bmc7:623 FRU device 0"
    assert "diff" not in run_module(args, check_mode=True, diff=False)


@pytest.mark.parametrize("stdout, rc, stderr, msg, changed", [
    (document(exit_status=1, results=["ERROR: Get FRU Inventory Area Info Command FAILED!"],
              reasons=[REFUSED_LOGIN], fru_doc=None),
     1, "", REFUSED_LOGIN, False),
    # Bytes were written before the failure: the host is changed and failed.
    (document(exit_status=1, pieces=[(0, 64)], results=["ERROR: Verifying FRU data!"]),
     1, "", "ERROR: Verifying FRU data!", True),
    ("  FRU Repository File Created Successfully!\n", 0, "", "printed no JSON document", False),
    ('{"size": 1024}\n', 0, "", "printed no JSON document", False),  # no run
    ("VUDARIDO FRU Inventory Area Utility, Version 1.0\n\n  Usage: VUDARIDO [-i INFILE]\n", 2,
     "vudarido: --lan: unknown option; --help lists the options\n",
     "status 2 and printed no JSON document: vudarido: --lan: unknown option", False),
])
def test_failures_fail_the_host_with_the_reason(run_module, tool, stdout, rc, stderr, msg,
                                                changed):
    tool.reply(stdout, rc=rc, stderr=stderr)
    result = run_module({"bmc": "bmc7", "image": "/t.bin"})
    assert result["failed"] is True
    assert msg in result["msg"]
    assert result.get("changed", False) is changed


@pytest.mark.parametrize("args, msg", [
    ({"binary": "/nonexistent/vudarido"}, "/nonexistent/vudarido: no such program"),
    ({"binary": None}, "vudarido"),  # not on PATH either
    ({"fields": {"board.serial": 42}}, "board.serial: the value must be a string, not int"),
    ({"fields": {"product.version": 1.1}}, "product.version: the value must be a string"),
    ({"fields": {"board.serial=x": "y"}}, "is not a field name"),
    ({"password": "one\ntwo"}, "password: it must be one line"),
    ({"bmc": "10.0.7.11:624", "port": 625}, "names port 624 and the port option 625"),
    ({"bmc": "10.0.7.11:x"}, "port 'x' is not a UDP port"),
    ({"bmc": "fd00::5:623x"}, "not an IPv6 address"),
    ({"bmc": "[fd00::5]623"}, "text after the ]"),
    ({"kg": "a\nb"}, "kg: it must be one line"),
    ({"target": 0x31}, "target 0x31: an IPMB slave address is even"),
    ({"channel": 1}, "channel: give the target"),
    ({"device": 256}, "device 256"),
    ({"write_size": "4"}, "write_size 4"),
])
def test_refused_options_run_nothing(run_module, tool, monkeypatch, args, msg):
    monkeypatch.setenv("PATH", "/nonexistent")
    result = run_module(dict({"bmc": "bmc7"}, **args))
    assert result["failed"] is True
    assert msg in result["msg"]
    assert tool.calls() == []


def test_ansible_doc_shows_what_the_module_takes(collections_path):
    env = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=collections_path)
    shown = subprocess.run([require("ansible-doc"), "-t", "module", "--json", "vudarido.fru.fru"],
                           env=env, capture_output=True, text=True, check=True)
    doc = json.loads(shown.stdout)["vudarido.fru.fru"]
    options = doc["doc"]["options"]
    assert set(options) == set(fru.ARGUMENT_SPEC)
    for name, spec in fru.ARGUMENT_SPEC.items():
        assert options[name]["type"] == spec["type"], name
        assert options[name].get("default") == spec.get("default"), name
        assert options[name].get("required", False) == spec.get("required", False), name
    assert "vudarido.fru.fru:" in doc["examples"]
    assert {"fru", "pieces", "results", "reasons", "exit_status"} <= set(doc["return"])


def test_playbook_fails_the_wrong_password_host_alone(tmp_path, tool, collections_path):
    """Two hosts through ansible-playbook: one flashed, one refused; the password stays hidden."""
    tool.replies({
        "127.0.0.1:6231": {"stdout": document(pieces=[(0, 64)])},
        "127.0.0.1:6232": {"rc": 1, "stdout": document(
            exit_status=1, fru_doc=None, reasons=[REFUSED_LOGIN],
            results=["ERROR: Get FRU Inventory Area Info Command FAILED!"])},
    })
    (tmp_path / "hosts").write_text(
        "[rack]\nnode1 bmc_port=6231\nnode2 bmc_port=6232\n")
    (tmp_path / "play.yml").write_text(textwrap.dedent("""\
        - hosts: rack
          gather_facts: false
          tasks:
            - vudarido.fru.fru:
                bmc: 127.0.0.1
                port: "{{ bmc_port }}"
                user: admin
                password: %s
                fields:
                  board.serial: "SN-{{ inventory_hostname }}"
                binary: %s
              delegate_to: localhost
        """ % (PASSWORD, tool.path)))
    env = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=collections_path, ANSIBLE_NOCOLOR="1",
               ANSIBLE_LOCAL_TEMP=str(tmp_path / "tmp"), ANSIBLE_REMOTE_TEMP=str(tmp_path / "tmp"),
               ANSIBLE_HOME=str(tmp_path / "home"),
               ANSIBLE_PYTHON_INTERPRETER="auto_silent")
    ran = subprocess.run([require("ansible-playbook"), "-i", "hosts", "-c", "local", "-f", "2",
                          "-vvv", "play.yml"],
                         cwd=str(tmp_path), env=env, capture_output=True, text=True)
    out = ran.stdout + ran.stderr
    assert ran.returncode == 2, out  # a host failed
    assert "node1                      : ok=1    changed=1    unreachable=0    failed=0" in out
    assert "node2                      : ok=0    changed=0    unreachable=0    failed=1" in out
    assert "the BMC refused the login: wrong password" in out
    assert PASSWORD not in out
    calls = tool.calls()
    assert sorted(c["argv"][-1] for c in calls) == ["board.serial=SN-node1",
                                                    "board.serial=SN-node2"]
    assert all(c["stdin"] == PASSWORD + "\n" for c in calls)


def test_an_existing_backup_is_not_replaced(run_module, tool, tmp_path):
    """A second run would put the area it edited in place of the original backup."""
    backup = tmp_path / "node01.bin"
    backup.write_bytes(b"the original area")
    result = run_module({"bmc": "bmc7", "backup": str(backup), "fields": {"board.serial": "X"}})
    assert result["failed"] is True and "exists: it is not replaced" in result["msg"]
    assert tool.calls() == [] and backup.read_bytes() == b"the original area"
    result = run_module({"bmc": "bmc7", "backup": str(backup), "backup_replace": True})
    assert not result.get("failed"), result
    (call,) = tool.calls()
    assert call["argv"][call["argv"].index("-o") + 1] == str(backup)


def test_key_and_description_reach_the_tool_in_private_files(run_module, tool, tmp_path):
    """Neither the BMC key nor the description is on the command line; their files are 0600
    while the tool runs and gone afterwards."""
    key = "0123456789abcdef0123456789abcdef01234567"
    seen = tmp_path / "seen.json"
    script = open(tool.path).read()
    # The fake also records its two files' modes and contents as it runs.
    with open(tool.path, "w") as f:
        f.write(script.replace("argv = sys.argv[1:]", """argv = sys.argv[1:]
import stat as _stat
_files = {a: argv[argv.index(a) + 1] for a in ("--kg-file", "--apply") if a in argv}
json.dump({a: [oct(_stat.S_IMODE(os.stat(p).st_mode)), open(p).read()]
           for a, p in _files.items()}, open(%r, "w"))""" % str(seen)))
    result = run_module({"bmc": "bmc7", "kg": key,
                         "description": {"board": {"serial": "SN-0042"}}})
    assert not result.get("failed"), result
    (call,) = tool.calls()
    files = json.loads(seen.read_text())
    assert files["--kg-file"] == ["0o600", key + "\n"]
    assert files["--apply"][0] == "0o600"
    assert json.loads(files["--apply"][1]) == {"board": {"serial": "SN-0042"}}
    assert not any(key in a or "SN-0042" in a for a in call["argv"])
    assert not os.path.exists(call["argv"][call["argv"].index("--kg-file") + 1])
    assert key not in json.dumps(result)


def test_failure_comes_first_in_msg(run_module, tool):
    tool.reply(document(exit_status=1, results=["ERROR: Get FRU Inventory Area Info Command FAILED!"],
                        reasons=[{"kind": "lan.login.wrong_password", "text": REFUSED_LOGIN}],
                        notes=["the BMC refused Read FRU Data of 64 bytes ..."], fru_doc=None),
               rc=1)
    result = run_module({"bmc": "bmc7"})
    assert result["msg"].startswith(REFUSED_LOGIN)
    assert "64 bytes" not in result["msg"]
    assert result["reasons"][0]["kind"] == "lan.login.wrong_password"


def test_diff_with_an_image_shows_the_bmcs_value_as_before(run_module, tool):
    """With an image, the tool's old values are the image's: the module reads the BMC's."""
    bmc_doc = dict(SAMPLE_FRU, board={"serial": {"encoding": "text", "value": "SN-ON-THE-BMC"}})
    tool.replies({"*": {"stdout": document(pieces=[(64, 64)], dry_run=True,
                                           changes=[("board.serial", "SN-IN-IMAGE", "SN-0001")])}})
    # The second call (the read of the BMC) answers the BMC's area.
    calls_before = len(tool.calls())
    original = open(tool.path).read()
    with open(tool.path, "w") as f:
        f.write(original.replace('if "stdout" not in reply:',
                                 'if "-i" not in argv:\n    reply = {"stdout": %r}\nif "stdout" not in reply:'
                                 % document(fru_doc=bmc_doc)))
    result = run_module({"bmc": "bmc7", "image": "/t.bin", "fields": {"board.serial": "SN-0001"}},
                        check_mode=True, diff=True)
    assert len(tool.calls()) == calls_before + 2
    assert result["diff"]["before"] == 'board.serial: "SN-ON-THE-BMC"\n'
    assert result["diff"]["after"] == 'board.serial: "SN-0001"\n'
