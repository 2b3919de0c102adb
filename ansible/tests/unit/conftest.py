"""Fixtures of the module's tests: a fake vudarido program, the module run in-process."""
import atexit
import importlib.util
import json
import os
import shutil
import stat
import sys
import tempfile

import pytest
from ansible.module_utils import basic
from ansible.module_utils.common.text.converters import to_bytes

HERE = os.path.dirname(os.path.abspath(__file__))
COLLECTION = os.path.abspath(os.path.join(HERE, "..", ".."))
MODULE_PATH = os.path.join(COLLECTION, "plugins", "modules", "fru.py")


# The modules import the collection's module_utils by its collection name: the collection on a
# path of its own, as ansible_collections/vudarido/fru.
_ROOT = tempfile.mkdtemp(prefix="vudarido-collections-")
os.makedirs(os.path.join(_ROOT, "ansible_collections", "vudarido"))
os.symlink(COLLECTION, os.path.join(_ROOT, "ansible_collections", "vudarido", "fru"))
sys.path.insert(0, _ROOT)
atexit.register(shutil.rmtree, _ROOT, True)


def load_module(name="fru"):
    path = os.path.join(COLLECTION, "plugins", "modules", name + ".py")
    spec = importlib.util.spec_from_file_location("vudarido_%s_module" % name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


fru = load_module()

SAMPLE_FRU = {
    "size": 1024,
    "valid": True,
    "problems": [],
    "problem_count": 0,
    "warnings": [],
    "warning_count": 0,
    "board": {"serial": {"encoding": "text", "value": "SN-0000"}},
}


def document(pieces=(), changes=(), exit_status=0, reasons=(), dry_run=False, fru_doc=SAMPLE_FRU,
             results=("FRU Repository File Created Successfully!",), notes=()):
    """The program's --json document: the FRU keys and its run."""
    doc = dict(fru_doc or {})
    doc["run"] = {
        "exit_status": exit_status,
        "results": list(results),
        "reasons": [r if isinstance(r, dict) else {"kind": "other", "text": r} for r in reasons],
        "notes": list(notes),
        "dry_run": dry_run,
        "pieces": [{"offset": o, "length": n} for o, n in pieces],
        "changes": [{"field": f, "old": a, "new": b} for f, a, b in changes],
    }
    return json.dumps(doc, indent=2) + "\n"


class FakeTool:
    """The fake program in a directory of its own: what it answers, and the calls it saw."""

    def __init__(self, directory):
        self.dir = directory
        self.path = os.path.join(directory, "vudarido")
        with open(os.path.join(HERE, "fake_vudarido.py")) as f:
            body = f.read()
        with open(self.path, "w") as f:
            f.write("#!%s\n%s" % (sys.executable, body))
        os.chmod(self.path, os.stat(self.path).st_mode | stat.S_IXUSR)
        self.reply(document())

    def reply(self, stdout, rc=0, stderr=""):
        self.replies({"*": {"stdout": stdout, "rc": rc, "stderr": stderr}})

    def replies(self, by_lan):
        with open(os.path.join(self.dir, "reply.json"), "w") as f:
            json.dump(by_lan, f)

    def calls(self):
        try:
            with open(os.path.join(self.dir, "calls.jsonl")) as f:
                return [json.loads(line) for line in f]
        except FileNotFoundError:
            return []


@pytest.fixture
def tool(tmp_path):
    directory = tmp_path / "bin"
    directory.mkdir()
    return FakeTool(str(directory))


@pytest.fixture
def run_module(capsys, tool):
    """Runs the module with ARGS (binary defaults to the fake) and returns its result."""

    def run(args, check_mode=False, diff=False):
        args = dict(args)
        args.setdefault("binary", tool.path)
        args["_ansible_check_mode"] = check_mode
        args["_ansible_diff"] = diff
        basic._ANSIBLE_ARGS = to_bytes(json.dumps({"ANSIBLE_MODULE_ARGS": args}))
        try:
            with pytest.raises(SystemExit):
                fru.main()
        finally:
            basic._ANSIBLE_ARGS = None
        return json.loads(capsys.readouterr().out)

    return run


@pytest.fixture
def collections_path(tmp_path):
    """A collections path on which the collection is vudarido.fru."""
    root = tmp_path / "collections"
    (root / "ansible_collections" / "vudarido").mkdir(parents=True)
    os.symlink(COLLECTION, str(root / "ansible_collections" / "vudarido" / "fru"))
    return str(root)


def require(program):
    path = shutil.which(program)
    assert path, "%s is needed for this test (.ci/fleet-deps.sh installs it)" % program
    return path
