#!/usr/bin/env python3
"""CTest lan.cli: the built tool over the network, against BMCs nobody here
wrote (ipmi_sim) and, for the faults ipmi_sim cannot play, the tests' own
responder.

Against one ipmi_sim on a free loopback port, with a copy of the sample FRU:
a save with an update, --check and --verify prints exactly the lines of the
same run over KCS (the simulated BMC, --sim), saves the old area and leaves
the new one; --set as an operator, its --trace showing the login message by
message; the password from a file, from standard input and typed at a
terminal without echo; a wrong password, a wrong user, no password at all and
a port where nothing listens fail with the query's line and a reason,
writing nothing, and --trace shows the refusal in the login; --apply twice, the second writing
nothing; 80 runs in a row all succeed (the
sessions are closed, not leaked). Against the responder: an account below
the operator privilege refused for a write, and the session closed after a
failed run and after a signal, [::1], both suites and a BMC key. Command
lines the network refuses end with status 2, secrets that cannot be used
with the query's line and status 1 before anything is sent.

    run_cli_test.py --tool build/vudarido --responder build/lan_responder_main --work DIR

Exit 0 when every case passed, 1 when one failed, 77 when ipmi_sim is
missing."""

import argparse
import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import termios
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import ipmisim  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
QUERY_FAILED = "  ERROR: Get FRU Inventory Area Info Command FAILED!\n"
BOUND = 60  # seconds any one run may take before the test calls it hung


class Checks:
    def __init__(self):
        self.failed = []
        self.case = ""

    def start(self, name):
        self.case = name
        print(f"-- {name}", flush=True)

    def ok(self, cond, what):
        if not cond:
            self.failed.append(f"{self.case}: {what}")
            print(f"   FAILED: {what}", flush=True)
        return cond


class Tool:
    def __init__(self, path, work):
        self.path = path
        self.work = work

    def run(self, *args, password=None, stdin=subprocess.DEVNULL, text_in=None):
        env = {k: v for k, v in os.environ.items() if k != "IPMI_PASSWORD"}
        if password is not None:
            env["IPMI_PASSWORD"] = password
        p = subprocess.run([self.path, *args], cwd=self.work, env=env, capture_output=True,
                           text=True, timeout=BOUND, input=text_in,
                           stdin=None if text_in is not None else stdin)
        return p


def trace_lines(stderr):
    return [line for line in stderr.splitlines() if line.startswith("trace: ")]


def in_order(lines, patterns):
    """The first pattern (a regular expression for a whole line) that no line
    after the previous pattern's matches, or None when each has one."""
    at = 0
    for pattern in patterns:
        while at < len(lines) and not re.fullmatch(pattern, lines[at]):
            at += 1
        if at == len(lines):
            return pattern
        at += 1
    return None


# The login to ipmi_sim under --trace as an operator: suite 17 refused,
# suite 3 taken, the privilege raised; between the first request's line and
# its answer's.
LOGIN_TRACE = [
    r"trace: lan -> NetFn 0x0A LUN 0 cmd 0x10 Get FRU Inventory Area Info: 00",
    r"trace: lan -> Get Channel Authentication Capabilities: channel 0x0E \(this channel\), "
    r"privilege operator \(0x03\), IPMI v2\.0 data asked",
    r"trace: lan <- Get Channel Authentication Capabilities: completion code 0x00 \(ok\): "
    r"channel 1, IPMI v2\.0 \(RMCP\+\) sessions offered, .*",
    r"trace: lan -> Open Session request: tag 0x.., privilege operator \(0x03\), suite 17 .*",
    r"trace: lan <- Open Session response: tag 0x.., status 0x04 \(invalid authentication "
    r"algorithm\): the suite is refused",
    r"trace: lan -> Open Session request: tag 0x.., privilege operator \(0x03\), suite 3 .*",
    r"trace: lan <- Open Session response: tag 0x.., status 0x00 \(no errors\), .*, suite 3",
    r"trace: lan -> RAKP 1: tag 0x.., BMC session 0x[0-9A-F]{8}, privilege operator \(0x03\) by "
    r"name only, user \"operator\", console random number \(16 bytes, not shown\)",
    r"trace: lan <- RAKP 2: tag 0x.., status 0x00 \(no errors\), console session 0x[0-9A-F]{8}, "
    r"BMC random number \(16 bytes, not shown\), auth code \(20 bytes, not shown\): it matches "
    r"the password",
    r"trace: lan -> RAKP 3: tag 0x.., status 0x00 \(no errors\), BMC session 0x[0-9A-F]{8}, auth "
    r"code \(20 bytes, not shown\)",
    r"trace: lan <- RAKP 4: tag 0x.., status 0x00 \(no errors\), console session 0x[0-9A-F]{8}, "
    r"integrity check value \(12 bytes, not shown\): it matches, the session is open",
    r"trace: lan -> Set Session Privilege Level: operator \(0x03\)",
    r"trace: lan <- Set Session Privilege Level: completion code 0x00 \(ok\): operator \(0x03\)",
    r"trace: lan <- cmd 0x10 completion code 0x00 \(ok\): .*",
    r"trace: lan -> Close Session: BMC session 0x[0-9A-F]{8}",
    r"trace: lan <- Close Session: completion code 0x00 \(ok\)",
]


def json_run(p):
    """The run member of the --json document a run printed ({} when there is none)."""
    try:
        return json.loads(p.stdout).get("run", {})
    except ValueError:
        return {}


def sim_lines(tool, work, area, args):
    """stdout of the same run over KCS against the simulated BMC holding
    area (bytes), and the area it leaves."""
    sim = work / "sim.bin"
    sim.write_bytes(area)
    p = tool.run("--sim", str(sim), *args)
    return p.stdout, sim.read_bytes()


def cases_ipmi_sim(c, tool, work, original, new_image):
    fru = work / "bmc-fru.bin"
    fru.write_bytes(original)
    port = ipmisim.free_udp_port(True)
    bmcs = ipmisim.start_bmcs([ipmisim.BmcSpec(port=port, fru=str(fru))], work / "bmc")
    lan = ["--lan", f"127.0.0.1:{port}"]
    try:
        c.start("save, update, check and verify as admin: the lines of a KCS run")
        args = ["-o", "a.bin", "-i", "new.bin", "--check", "--verify"]
        want, _ = sim_lines(tool, work, original, ["-o", "sim-a.bin", *args[2:]])
        p = tool.run(*lan, "--user", "admin", *args, password="adminpw")
        c.ok(p.returncode == 0, f"exit {p.returncode}, stderr {p.stderr!r}")
        c.ok(p.stdout == want, f"stdout {p.stdout!r}, over KCS {want!r}")
        c.ok((work / "a.bin").read_bytes() == original, "a.bin is not the old area")
        p = tool.run(*lan, "--user", "admin", "-o", "b.bin", password="adminpw")
        c.ok(p.returncode == 0 and (work / "b.bin").read_bytes() == new_image,
             "a second save is not the new image")
        c.ok(fru.read_bytes() == new_image, "the BMC's FRU file is not the new image")

        c.start("--set as an operator, the password from a file (CRLF), --trace showing the login")
        (work / "pw-oper.txt").write_bytes(b"operpw\r\nnot the password\n")
        set_args = ["--set", "product.asset=LAN-E2E"]
        want, want_area = sim_lines(tool, work, new_image, set_args)
        p = tool.run(*lan, "--user", "operator", "--password-file", "pw-oper.txt", *set_args,
                     "--trace")
        c.ok(p.returncode == 0, f"exit {p.returncode}, stderr {p.stderr!r}")
        c.ok(p.stdout == want, f"stdout {p.stdout!r}, over KCS {want!r}")
        traced = trace_lines(p.stderr)
        missing = in_order(traced, LOGIN_TRACE)
        c.ok(missing is None, f"no line {missing!r} in order in {traced!r}")
        c.ok(traced[-2:] and re.fullmatch(LOGIN_TRACE[-2], traced[-2]) is not None,
             f"the Close Session is not the last: {traced[-2:]!r}")
        c.ok("operpw" not in p.stderr, "the password is in the trace")
        c.ok(fru.read_bytes() == want_area, "the area differs from the same edit over KCS")
        edited = fru.read_bytes()

        c.start("--apply twice: what it names changes, the rest stays; the second writes nothing")
        (work / "rack.yaml").write_text("product:\n  asset: {encoding: text, value: RACK-7}\n"
                                        "  custom: [lan]\n")
        apply_args = ["--apply", "rack.yaml"]
        want, want_area = sim_lines(tool, work, edited, apply_args)
        p = tool.run(*lan, "--user", "operator", "--password-file", "pw-oper.txt", *apply_args)
        c.ok(p.returncode == 0, f"exit {p.returncode}, stderr {p.stderr!r}")
        c.ok(p.stdout == want, f"stdout {p.stdout!r}, over KCS {want!r}")
        c.ok(fru.read_bytes() == want_area, "the area differs from the same --apply over KCS")
        product = edited[4] * 8
        c.ok(fru.read_bytes()[8:product] == edited[8:product],
             "bytes between the header and the product area changed")
        p = tool.run(*lan, "--user", "operator", "--password-file", "pw-oper.txt", *apply_args)
        c.ok(p.returncode == 0, f"second run: exit {p.returncode}, stderr {p.stderr!r}")
        c.ok("holds what it describes already" in p.stderr and " 0 of " in p.stderr,
             f"second run: stderr {p.stderr!r}")
        c.ok(fru.read_bytes() == want_area, "the second run changed the area")
        edited = fru.read_bytes()

        c.start("a save as a user-level account, the password from standard input")
        p = tool.run(*lan, "--user", "viewer", "--password-file", "-", "-o", "v.bin",
                     text_in="userpw\n")
        c.ok(p.returncode == 0, f"exit {p.returncode}, stderr {p.stderr!r}")
        c.ok((work / "v.bin").exists() and (work / "v.bin").read_bytes() == edited,
             "v.bin is not the area")

        c.start("the password typed at a terminal, without echo (also for --password-file -)")
        rc, seen, echo = typed_password(tool, lan + ["--user", "admin", "-o", "t.bin"], "adminpw")
        c.ok(rc == 0, f"exit {rc}, terminal {seen!r}")
        c.ok(f'Password for 127.0.0.1:{port} as "admin": ' in seen, f"no prompt in {seen!r}")
        c.ok("adminpw" not in seen, "the password was echoed")
        c.ok(echo, "the terminal does not echo after the run")
        c.ok((work / "t.bin").exists() and (work / "t.bin").read_bytes() == edited,
             "t.bin is not the area")
        rc, seen, echo = typed_password(
            tool, lan + ["--user", "admin", "--password-file", "-", "-o", "t2.bin"], "adminpw")
        c.ok(rc == 0 and "Password for" in seen and "adminpw" not in seen,
             f"--password-file - on a terminal: exit {rc}, terminal {seen!r}")

        c.start("Ctrl-C at the password prompt: the run stops, the terminal echoes again")
        rc, seen, echo = typed_password(tool, lan + ["--user", "admin", "-o", "y.bin"], "",
                                        interrupt=True)
        c.ok(rc == 1 and "the password typed: stopped by SIGINT" in seen,
             f"exit {rc}, terminal {seen!r}")
        c.ok(echo, "the terminal does not echo after the run")
        c.ok(not (work / "y.bin").exists(), "y.bin was written")

        for name, user, password, reason, kind, refusal in [
            ("a wrong password", "admin", "Wr0ng-4417", "refused the login: wrong password",
             "lan.login.wrong_password",
             [r"trace: lan <- RAKP 2: tag 0x.., status 0x00 \(no errors\), .*, auth code \(20 "
              r"bytes, not shown\): it does not match: wrong password \(or not the BMC asked "
              r"for\)",
              r"trace: lan -> RAKP 3: tag 0x.., status 0x0F \(invalid integrity check value\), "
              r"BMC session 0x[0-9A-F]{8}: the BMC is told to drop the session \(no answer "
              r"awaited\)"]),
            ("an unknown user", "nobody", "adminpw", "refused the login: unknown user name",
             "lan.login.unknown_user",
             [r"trace: lan <- RAKP 2: tag 0x.., status 0x0D \(unauthorized name\): the login is "
              r"refused: unknown user name",
              r"trace: lan -> RAKP 3: tag 0x.., status 0x02 \(invalid session ID\), BMC session "
              r"0x[0-9A-F]{8}: the BMC is told to drop the session \(no answer awaited\)"]),
        ]:
            c.start(f"{name}: the query's line, a reason naming the login, nothing written")
            p = tool.run(*lan, "--user", user, "-o", "x.bin", "-i", "new.bin", password=password)
            c.ok(p.returncode == 1, f"exit {p.returncode}")
            c.ok(p.stdout.endswith(QUERY_FAILED), f"stdout {p.stdout!r}")
            c.ok(f'127.0.0.1:{port} as "{user}": the BMC {reason}' in p.stderr,
                 f"stderr {p.stderr!r}")
            c.ok(not (work / "x.bin").exists(), "x.bin was written")
            c.ok(fru.read_bytes() == edited, "the area changed")
            c.start(f"{name}: --trace shows the refusal in the login, the request as failed")
            p = tool.run(*lan, "--user", user, "--trace", password=password)
            traced = trace_lines(p.stderr)
            missing = in_order(traced, refusal + [
                rf"trace: lan <- failed: 127\.0\.0\.1:{port} as \"{user}\": the BMC {reason}.* "
                r"in [0-9.]+ ms"])
            c.ok(missing is None, f"no line {missing!r} in order in {traced!r}")
            c.ok("<- no answer" not in p.stderr, f"stderr {p.stderr!r}")
            c.ok(password not in p.stderr, "the password is in the trace")
            c.start(f"{name}: the --json document names its kind")
            p = tool.run(*lan, "--user", user, "--json", password=password)
            reasons = json_run(p).get("reasons", [{}])
            c.ok(p.returncode == 1 and reasons[0].get("kind") == kind,
                 f"exit {p.returncode}, reasons {reasons!r}")

        c.start("no password and no terminal to ask on")
        p = tool.run(*lan, "--user", "admin", "-o", "x.bin")
        c.ok(p.returncode == 1, f"exit {p.returncode}")
        c.ok("no password for the BMC" in p.stderr, f"stderr {p.stderr!r}")
        c.ok(not (work / "x.bin").exists(), "x.bin was written")

        c.start("--cipher 17 alone: ipmi_sim refuses it, and the tool does not fall back")
        p = tool.run(*lan, "--user", "admin", "--cipher", "17", "-o", "x.bin", password="adminpw")
        c.ok(p.returncode == 1 and "the BMC refused cipher suite 17" in p.stderr
             and "try --cipher 3" in p.stderr, f"exit {p.returncode}, stderr {p.stderr!r}")
        p = tool.run(*lan, "--user", "admin", "--cipher", "17", "--json", password="adminpw")
        reasons = json_run(p).get("reasons", [{}])
        c.ok(reasons[0].get("kind") == "lan.suite_refused" and "code" in reasons[0],
             f"reasons {reasons!r}")
        c.ok(not (work / "x.bin").exists(), "x.bin was written")

        c.start("a port where nothing listens: a bounded failure")
        p = tool.run("--lan", f"127.0.0.1:{port + 1}", "--user", "admin", "-o", "x.bin",
                     password="adminpw")
        c.ok(p.returncode == 1 and p.stdout.endswith(QUERY_FAILED), f"exit {p.returncode}")
        c.ok(f"127.0.0.1:{port + 1}" in p.stderr and "no answer from the BMC" in p.stderr,
             f"stderr {p.stderr!r}")
        p = tool.run("--lan", f"127.0.0.1:{port + 1}", "--user", "admin", "--json",
                     password="adminpw")
        reasons = json_run(p).get("reasons", [{}])
        c.ok(reasons[0].get("kind") == "lan.no_answer", f"reasons {reasons!r}")

        c.start("80 runs in a row, each with its own session")
        bad = []
        for k in range(80):
            p = tool.run(*lan, "--user", "admin", "-o", "r.bin", password="adminpw")
            if p.returncode != 0 or (work / "r.bin").read_bytes() != edited:
                bad.append((k, p.returncode, p.stderr.strip()))
        c.ok(not bad, f"failed runs: {bad[:3]}")
        c.ok(fru.read_bytes() == edited, "the area changed")
    finally:
        ipmisim.stop_bmcs(bmcs)
        log = (work / "bmc").glob("*/ipmi_sim.log")
        for f in log:
            shutil.copyfile(f, work / "ipmi_sim.log")


def typed_password(tool, args, password, interrupt=False):
    """Runs the tool on a terminal, types the password at its prompt (or,
    with interrupt, Ctrl-C); the exit status, all the terminal showed, and
    whether the terminal echoes again after the run."""
    env = {k: v for k, v in os.environ.items() if k != "IPMI_PASSWORD"}
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(tool.work)
        os.execve(tool.path, [tool.path, *args], env)
    seen = b""
    typed = False
    deadline = time.monotonic() + BOUND
    while time.monotonic() < deadline:
        r, _, _ = select.select([fd], [], [], 0.5)
        if not r:
            continue
        try:
            chunk = os.read(fd, 1024)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        if not typed and b"Password for" in seen and seen.endswith(b": "):
            time.sleep(0.2)  # the tool turns echo off right after the prompt
            os.write(fd, b"\x03" if interrupt else password.encode() + b"\n")
            typed = True
    _, status = os.waitpid(pid, 0)
    echo = bool(termios.tcgetattr(fd)[3] & termios.ECHO)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), seen.decode(errors="replace"), echo


class Responder:
    def __init__(self, path, *args):
        self.p = subprocess.Popen([path, "--password", "secret", *args], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        self.port = int(self.p.stdout.readline())

    def finish(self):
        """What the responder saw: 'closed N commands ...'."""
        self.p.stdin.close()
        seen = self.p.stdout.read()
        self.p.wait(timeout=10)
        return seen


def cases_responder(c, tool, responder):
    c.start("a user-level account: a save works, a write is refused naming the privilege")
    r = Responder(responder, "--max-priv", "2")
    save = tool.run("--lan", f"127.0.0.1:{r.port}", "--user", "admin", "-o", "u.bin",
                    password="secret")
    c.ok(save.returncode == 0 and (tool.work / "u.bin").stat().st_size == 256,
         f"save: exit {save.returncode}, stderr {save.stderr!r}")
    p = tool.run("--lan", f"127.0.0.1:{r.port}", "--user", "admin", "-i", "new.bin",
                 password="secret")
    seen = r.finish()
    c.ok(p.returncode == 1 and p.stdout.endswith(QUERY_FAILED), f"exit {p.returncode}")
    c.ok("insufficient privilege: the account may not act at operator level" in p.stderr,
         f"stderr {p.stderr!r}")
    c.ok(" 12" not in seen, f"a Write FRU Data was served: {seen!r}")

    c.start("a BMC that wants more than operator for a write: 0xD4 named with the session")
    (tool.work / "img256.bin").write_bytes(bytes(range(256)))
    r = Responder(responder, "--write-priv", "4")
    p = tool.run("--lan", f"127.0.0.1:{r.port}", "--user", "admin", "-i", "img256.bin",
                 password="secret")
    seen = r.finish()
    c.ok(p.returncode == 1 and p.stdout.endswith("  ERROR: Writing updating FRU data!\n"),
         f"exit {p.returncode}, stdout {p.stdout!r}")
    c.ok(f'the BMC at 127.0.0.1:{r.port} as "admin" (a session at operator level) answered '
         "completion code 0xD4 (insufficient privilege level)" in p.stderr, f"stderr {p.stderr!r}")
    c.ok(seen.startswith("closed 1 "), f"responder: {seen!r}")

    c.start("[::1]:PORT, each suite asked for alone, a BMC key from a file")
    kg = "0123456789abcdef0123456789abcdef01234567"
    (tool.work / "kg.txt").write_text(kg + "\n")
    r = Responder(responder, "--ipv6", "--kg", kg)
    for extra in (["--cipher", "17"], ["--cipher", "3"], []):
        p = tool.run("--lan", f"[::1]:{r.port}", "--user", "admin", "--kg-file", "kg.txt",
                     "-o", "k.bin", *extra, password="secret")
        c.ok(p.returncode == 0, f"{extra}: exit {p.returncode}, stderr {p.stderr!r}")
    p = tool.run("--lan", f"[::1]:{r.port}", "--user", "admin", "-o", "k.bin",
                 password="secret")
    c.ok(p.returncode == 1 and f'[::1]:{r.port} as "admin": the BMC\'s session key does not '
         "match" in p.stderr, f"without the key: exit {p.returncode}, stderr {p.stderr!r}")
    seen = r.finish()
    c.ok(seen.startswith("closed 3 "), f"responder: {seen!r}")

    c.start("--write-size 16: the update's pieces over the network")
    r = Responder(responder)
    p = tool.run("--lan", f"127.0.0.1:{r.port}", "--user", "admin", "-i", "img256.bin",
                 "--write-size", "16", "--verify", password="secret")
    seen = r.finish()
    c.ok(p.returncode == 0, f"exit {p.returncode}, stderr {p.stderr!r}")
    c.ok(seen.split().count("12") == 16, f"not 16 Write FRU Data: {seen!r}")

    c.start("a failed read: the session is closed all the same")
    r = Responder(responder, "--read-completion", "ff")
    p = tool.run("--lan", f"127.0.0.1:{r.port}", "--user", "admin", "-o", "x.bin",
                 password="secret")
    seen = r.finish()
    c.ok(p.returncode == 1, f"exit {p.returncode}")
    c.ok("completion code 0xFF" in p.stderr, f"stderr {p.stderr!r}")
    c.ok(seen.startswith("closed 1 "), f"responder: {seen!r}")

    c.start("SIGTERM while the BMC is silent: the run stops and closes its session")
    # Answers 0 and 1 (Set Session Privilege Level, the area's size) come;
    # the first Read FRU Data waits.
    r = Responder(responder, "--drop-from", "2")
    env = dict(os.environ, IPMI_PASSWORD="secret")
    t0 = time.monotonic()
    run = subprocess.Popen([tool.path, "--lan", f"127.0.0.1:{r.port}", "--user", "admin", "-o",
                            "x.bin"], cwd=tool.work, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
    time.sleep(0.5)
    run.send_signal(signal.SIGTERM)
    out, err = run.communicate(timeout=BOUND)
    took = time.monotonic() - t0
    time.sleep(0.3)  # the tool does not wait for the answer to its Close Session
    seen = r.finish()
    c.ok(run.returncode == 1, f"exit {run.returncode}, stderr {err!r}")
    c.ok("SIGTERM" in err, f"stderr {err!r}")
    c.ok(seen.startswith("closed 1 "), f"responder: {seen!r}")
    c.ok(not (tool.work / "x.bin").exists(), "x.bin was written")
    print(f"   (stopped {took:.1f} s after the start)")


def cases_command_line(c, tool):
    c.start("command lines the network refuses: status 2, the usage and a reason")
    # The built binary; the unit test LanCommandLine holds the whole table.
    for args, reason in [
        (["--lan", "h", "-p1", "ca2"], "-p1 cannot go with --lan"),
        (["--user", "admin", "-o", "x.bin"], "--user acts only with --lan"),
        (["--lan", "h", "--cipher", "0"], "cipher suites 0 and 1 carry no integrity"),
        (["--file", "f.bin", "--lan", "h"], "--file FILE works on the file alone"),
    ]:
        p = tool.run(*args)
        c.ok(p.returncode == 2 and "  Usage: VUDARIDO" in p.stdout and reason in p.stderr,
             f"{args}: exit {p.returncode}, stderr {p.stderr!r}")
    c.ok(not (tool.work / "x.bin").exists(), "x.bin was written")

    c.start("secrets that cannot be used: the query's line, status 1, nothing sent")
    (tool.work / "pw-long.txt").write_text("p" * 21 + "\n")
    (tool.work / "pw-empty.txt").write_text("")
    (tool.work / "kg-long.txt").write_text("k" * 21 + "\n")
    lan = ["--lan", "127.0.0.1:9", "--user", "admin", "-o", "x.bin"]
    for extra, env, reason in [
        (["--password-file", "pw-long.txt"], None, "pw-long.txt: longer than 20 bytes"),
        (["--password-file", "pw-empty.txt"], None, "pw-empty.txt: empty, not even an empty line"),
        (["--password-file", "missing.txt"], None, "missing.txt: No such file or directory"),
        ([], "p" * 21, "IPMI_PASSWORD: longer than 20 bytes"),
        (["--kg-file", "kg-long.txt"], "pw", "kg-long.txt: neither 40 hexadecimal digits nor"),
    ]:
        p = tool.run(*lan, *extra, password=env)
        c.ok(p.returncode == 1 and reason in p.stderr and p.stdout.endswith("\n\n" + QUERY_FAILED),
             f"{extra}: exit {p.returncode}, stdout {p.stdout!r}, stderr {p.stderr!r}")
    c.ok(not (tool.work / "x.bin").exists(), "x.bin was written")


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--responder")
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    if ipmisim.ipmi_sim_path() is None:
        print("ipmi_sim is not installed (Debian: openipmi): skipped")
        return 77
    work = Path(a.work).resolve()
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    tool = Tool(str(Path(a.tool).resolve()), work)
    original = (ROOT / "samples" / "sample-fru.bin").read_bytes()
    (work / "new.bin").write_bytes(original)
    p = tool.run("--file", "new.bin", "--set", "board.serial=LAN-NEW-0001")
    if p.returncode != 0:
        print(f"cannot make the new image: {p.stderr}")
        return 1
    new_image = (work / "new.bin").read_bytes()

    c = Checks()
    cases_command_line(c, tool)
    cases_ipmi_sim(c, tool, work, original, new_image)
    if a.responder:
        cases_responder(c, tool, a.responder)
    print(f"{len(c.failed)} failed" if c.failed else "all passed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
