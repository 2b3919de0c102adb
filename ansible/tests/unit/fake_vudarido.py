"""Stands in for the vudarido program in the module's tests.

Each run appends {"argv", "stdin", "env"} to calls.jsonl beside it and answers from reply.json
beside it: {"stdout": ..., "stderr": ..., "rc": N}, or a dict of such replies keyed by the --lan
value ("*" for any other). Like the program, it reads standard input only for --password-file -.
"""
import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
argv = sys.argv[1:]
reads_stdin = any(a == "--password-file" and b == "-" for a, b in zip(argv, argv[1:]))
call = {"argv": argv, "stdin": sys.stdin.read() if reads_stdin else None, "env": dict(os.environ)}
with open(os.path.join(here, "calls.jsonl"), "a") as calls:
    calls.write(json.dumps(call) + "\n")
with open(os.path.join(here, "reply.json")) as f:
    reply = json.load(f)
if "stdout" not in reply:
    lan = argv[argv.index("--lan") + 1] if "--lan" in argv else ""
    reply = reply.get(lan, reply.get("*"))
sys.stdout.write(reply.get("stdout", ""))
sys.stderr.write(reply.get("stderr", ""))
sys.exit(reply.get("rc", 0))
