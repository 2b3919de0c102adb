# -*- coding: utf-8 -*-
# Copyright (c) 2026 The VUDARIDO Authors
# BSD 3-Clause License (see the LICENSE file at the top of the repository)
"""What the collection's modules share: the login options, the program's argument vector for
them, running it with the secrets off its command line, and reading its JSON document."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import ipaddress
import json
import os
import shutil
import tempfile

# The options every module takes to reach one BMC (and a controller behind it).
LOGIN_SPEC = dict(
    bmc=dict(type="str", required=True),
    port=dict(type="int"),
    user=dict(type="str"),
    password=dict(type="str", no_log=True),
    kg=dict(type="str", no_log=True),
    cipher=dict(type="int"),
    target=dict(type="int"),
    channel=dict(type="int"),
    binary=dict(type="path"),
)

DEFAULT_PORT = 623


def split_bmc(bmc, port):
    """(host, port) of BMC as the command line takes it (HOST, HOST:PORT, [IPv6], [IPv6]:PORT
    or a bare IPv6 address) and the port option; (None, why) when they do not fit."""
    host, given = bmc, None
    if bmc.startswith("["):
        end = bmc.find("]")
        if end < 0:
            return None, "no ] after the IPv6 address"
        host, rest = bmc[1:end], bmc[end + 1:]
        if rest:
            if not rest.startswith(":"):
                return None, "text after the ]"
            given = rest[1:]
        try:
            ipaddress.IPv6Address(host)
        except ValueError:
            return None, "not an IPv6 address in the brackets"
    elif bmc.count(":") == 1:
        host, given = bmc.split(":")
    elif ":" in bmc:
        try:
            ipaddress.IPv6Address(bmc)
        except ValueError:
            return None, "not an IPv6 address (put one with a port in brackets: [ADDR]:PORT)"
    if not host:
        return None, "no host"
    if given is not None:
        if not given.isdigit() or not 1 <= int(given) <= 65535:
            return None, "port %r is not a UDP port (1 to 65535)" % given
        if port is not None and port != int(given):
            return None, "it names port %s and the port option %d" % (given, port)
        port = int(given)
    if port is None:
        port = DEFAULT_PORT
    if not 1 <= port <= 65535:
        return None, "port %d is not a UDP port (1 to 65535)" % port
    return (host, port), None


def lan_address(host, port):
    """The --lan value: HOST:PORT, an IPv6 address in brackets."""
    return ("[%s]:%d" if ":" in host else "%s:%d") % (host, port)


def login_problems(p):
    """What is wrong with the login options, before anything runs."""
    problems = []
    where, why = split_bmc(p["bmc"], p["port"])
    if where is None:
        problems.append("bmc %r: %s" % (p["bmc"], why))
    for name in ("password", "kg"):
        value = p[name]
        if value is not None and ("\n" in value or "\r" in value):
            problems.append("%s: it must be one line" % name)
    target, channel = p["target"], p["channel"]
    if target is not None and (target <= 0 or target > 0xFE or target % 2):
        problems.append("target 0x%X: an IPMB slave address is even, 0x02 to 0xFE" % target)
    if channel is not None:
        if target is None:
            problems.append("channel: give the target it leads to")
        elif not 0 <= channel <= 0xB:
            problems.append("channel %d: 0 to 11" % channel)
    return problems


def find_binary(module):
    binary = module.params["binary"]
    if binary:
        if not (os.path.isfile(binary) and os.access(binary, os.X_OK)):
            module.fail_json(msg="%s: no such program (the binary option)" % binary)
        return binary
    return module.get_bin_path("vudarido", required=True)


class Secrets:
    """A private directory for what must reach the program but not its command line or
    environment (the BMC key, a description): files of mode 0600, removed afterwards."""

    def __init__(self):
        self.dir = None

    def file(self, name, text):
        if self.dir is None:
            self.dir = tempfile.mkdtemp(prefix="vudarido-")
        path = os.path.join(self.dir, name)
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(text)
        return path

    def remove(self):
        if self.dir is not None:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None


def login_argv(binary, p, secrets):
    """The program's argument vector for the login options (never a secret itself)."""
    host, port = split_bmc(p["bmc"], p["port"])[0]
    argv = [binary, "--lan", lan_address(host, port), "--json"]
    if p["user"]:
        argv += ["--user", p["user"]]
    if p["password"] is not None:
        argv += ["--password-file", "-"]
    if p["kg"] is not None:
        argv += ["--kg-file", secrets.file("kg", p["kg"] + "\n")]
    if p["cipher"] is not None:
        argv += ["--cipher", str(p["cipher"])]
    if p["target"] is not None:
        argv += ["-t", "%X" % p["target"]]
        if p["channel"] is not None:
            argv += ["-b", "%X" % p["channel"]]
    return argv


def where_words(p, device=None):
    """'127.0.0.1:9623 FRU device 0' (and the controller behind the BMC), for diff headers."""
    host, port = split_bmc(p["bmc"], p["port"])[0]
    words = lan_address(host, port)
    if p["target"] is not None:
        words += " controller %02Xh" % p["target"]
        if p["channel"]:
            words += " channel %d" % p["channel"]
    if device is not None:
        words += " FRU device %d" % device
    return words


def run_tool(module, argv, secrets):
    """Runs the program: the password on its standard input only; the secret files removed
    whatever happens. Returns (rc, stdout, stderr)."""
    password = module.params["password"]
    stdin = None if password is None else password + "\n"
    try:
        return module.run_command(argv, data=stdin, binary_data=True,
                                  expand_user_and_vars=False, errors="replace")
    finally:
        secrets.remove()


def parse_document(stdout):
    """The program's JSON document split into (the rest, run); None when stdout is not one."""
    try:
        doc = json.loads(stdout)
    except ValueError:
        return None
    if not isinstance(doc, dict) or not isinstance(doc.get("run"), dict):
        return None
    run = doc.pop("run")
    return doc, run


def reason_texts(reasons):
    """The words of the program's reasons (objects with a text; older programs: strings)."""
    return [r.get("text", "") if isinstance(r, dict) else str(r) for r in reasons or []]


def failure_message(run, rc, binary):
    """The task's msg for a failed run: why it failed first (the reasons), then the error lines."""
    told = reason_texts(run.get("reasons"))
    told += [line for line in run.get("results") or [] if line.startswith("ERROR")]
    return "; ".join(told) if told else "%s exited with status %d" % (binary, rc)


def no_document(module, binary, rc, stdout, stderr, argv):
    module.fail_json(msg="%s exited with status %d and printed no JSON document%s"
                     % (binary, rc, (": " + stderr.strip()) if stderr.strip() else ""),
                     cmd=argv, exit_status=rc, stdout=stdout, stderr=stderr)
