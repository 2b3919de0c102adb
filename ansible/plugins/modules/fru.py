#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The VUDARIDO Authors
# BSD 3-Clause License (see the LICENSE file at the top of the repository)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: fru
short_description: Back up, check, edit and flash the FRU area of a BMC over the network
version_added: 1.0.0
description:
  - Runs the C(vudarido) program on the controller against one BMC over IPMI v2.0 LAN (RMCP+)
    and reports what it did from the program's JSON document (C(--json)); no text is scraped.
  - One task reads the FRU inventory area and returns it decoded; with I(backup) it saves the
    area's bytes first; with I(image) it flashes an image (only the 64-byte pieces that differ
    are written); with I(fields) it changes fields, in the area or in the image.
  - "The module runs where the task runs. Run it on the controller (C(delegate_to: localhost) or
    C(connection: local)) and let each inventory host name its BMC through I(bmc); Ansible's forks
    then drive many BMCs at once and a failure fails only that host."
  - The task is C(changed) only when bytes were written to the BMC. An image or fields equal to
    what the area holds write nothing, so a second identical run reports no change.
options:
  bmc:
    description:
      - Address of the BMC's network port, a host name, an IPv4 address or an IPv6 address
        (with or without brackets).
      - Give the port in I(port), not here.
    type: str
    required: true
  port:
    description: UDP port of the BMC.
    type: int
    default: 623
  user:
    description:
      - User name to log in with. Without it the program logs in with the null user name.
      - Reading needs user privilege, writing operator privilege.
    type: str
  password:
    description:
      - Password of I(user). It is handed to the program on its standard input
        (C(--password-file -)), never on a command line or in an environment.
      - Without it the program takes the password from C(IPMI_PASSWORD) if the task's
        C(environment) sets it.
      - It must be one line.
    type: str
  cipher:
    description:
      - Cipher suite number. By default the program offers suite 17 and falls back to suite 3.
      - Suites without integrity protection (0, 1) are refused by the program.
    type: int
  device:
    description: FRU device ID (0 to 255).
    type: int
    default: 0
  backup:
    description:
      - Path on the controller where the area's bytes, exactly the area's size, are saved before
        anything is written. Template it per host, for example
        C({{ playbook_dir }}/backups/{{ inventory_hostname }}.bin); a relative path is taken
        from the directory Ansible was started in.
      - The file is replaced atomically; on any failure the previous file stays as it was and
        nothing is written to the BMC.
      - Taking the backup never makes the task C(changed). In check mode the backup is taken
        too, since it only reads the BMC.
    type: path
  image:
    description:
      - Path on the controller of a raw FRU image to write into the area from offset 0.
      - Only the 64-byte pieces that differ from the area are written.
      - With I(fields) the image is edited in memory first; the file stays as it is.
    type: path
  fields:
    description:
      - "Fields to set, as a dictionary of C(FIELD: VALUE), for example
        C(board.serial: SN-0001) or C(product.asset: RACK7)."
      - FIELD is one of the names C(vudarido --help) lists (C(chassis.part), C(board.date),
        C(product.custom.2), C(board.custom.add), ...).
      - Every VALUE must be a string; quote numbers and dates in YAML (C("0042"),
        C("2026-01-31")), or they would reach the program changed.
      - Without I(image) the area is read, edited, checked, written where it changed and
        verified. An edit is always checked and verified, whatever I(check_image) and I(verify)
        say.
    type: dict
  check_image:
    description:
      - Check the FRU format of what is about to be written (header, areas, checksums, the
        multi-record chain) and write nothing when it fails.
    type: bool
    default: true
  verify:
    description:
      - Read the area back after writing and compare it.
      - With I(backup) the area is also read twice before the backup is stored; if the reads
        differ the backup fails and nothing is written.
    type: bool
    default: true
  write_size:
    description:
      - Largest piece to write in one request, 8 to 64 bytes, for BMCs that refuse large writes.
    type: int
  binary:
    description: Path of the C(vudarido) program. By default it is looked up on C(PATH).
    type: path
attributes:
  check_mode:
    support: full
    details:
      - Runs the program's dry run (C(--dry-run)) - the area is read and the image checked, and
        C(changed) says whether pieces would be written. Nothing is written to the BMC. A
        I(backup) is still saved, since saving it only reads the BMC.
  diff_mode:
    support: full
    details:
      - Shows each field of I(fields) that changes, its value before and after (a custom field
        that is added, after only). The fields an I(image) changes are not listed; the pieces
        it writes are in I(pieces).
  platform:
    support: full
    platforms: posix
notes:
  - The module runs the program with a list of arguments, never through a shell; values reach it
    as given, with no variable or C(~) expansion.
  - A BMC that cannot be reached, a refused login, a wrong password, an image that fails the check
    or a refused write fail the host with the program's reasons in C(msg); other hosts go on.
requirements:
  - the C(vudarido) program, with its network transport, on the controller
author:
  - The VUDARIDO Authors
"""

EXAMPLES = r"""
# Inventory (one host per server, its BMC's address as a variable):
#   [rack7]
#   node01 bmc=10.0.7.11 serial=SN-0001
#   node02 bmc=10.0.7.12 serial=SN-0002

- name: Back up every BMC's FRU and set each board's serial number
  hosts: rack7
  gather_facts: false
  tasks:
    - name: Save the area, then set the serial and the asset tag
      vudarido.fru.fru:
        bmc: "{{ bmc }}"
        user: admin
        password: "{{ vault_bmc_password }}"
        backup: "{{ playbook_dir }}/backups/{{ inventory_hostname }}.bin"
        fields:
          board.serial: "{{ serial }}"
          product.asset: RACK7
      delegate_to: localhost

- name: Flash one template to a whole rack, writing only what differs
  hosts: rack7
  connection: local
  gather_facts: false
  tasks:
    - vudarido.fru.fru:
        bmc: "{{ bmc }}"
        user: admin
        password: "{{ vault_bmc_password }}"
        backup: "{{ playbook_dir }}/backups/{{ inventory_hostname }}.bin"
        image: "{{ playbook_dir }}/template.bin"
        fields:
          board.serial: "{{ serial }}"
          board.date: now
        write_size: 32

- name: Read the FRU of an IPv6 BMC and show the board's serial number
  vudarido.fru.fru:
    bmc: "fd00::7:11"
    user: admin
    password: "{{ vault_bmc_password }}"
  delegate_to: localhost
  register: fru

- ansible.builtin.debug:
    msg: "{{ fru.fru.board.serial.value }}"
"""

RETURN = r"""
fru:
  description:
    - >-
      The FRU as the program decoded it - the area as read; with I(image) or I(fields) what
      is written (in check mode, what would be), the image or the area after I(fields).
      The keys are those of the program's C(--json) document (C(size), C(header),
      C(internal_use), C(chassis), C(board), C(product), C(multirecord), C(valid),
      C(problems), C(problem_count), C(warnings), C(warning_count)); each field is
      C({"encoding": ..., "value": ...}).
    - Empty when nothing was decoded (the BMC could not be reached, the login failed).
  returned: always
  type: dict
  sample:
    size: 1024
    valid: true
    board:
      serial:
        encoding: text
        value: SN-0001
pieces:
  description:
    - The pieces written to the BMC, each C(offset) and C(length) in bytes; in check mode those
      that would be written.
  returned: always
  type: list
  elements: dict
  sample: [{"offset": 64, "length": 64}]
changes:
  description:
    - The fields of I(fields) that change, each C(field), C(old) and C(new).
    - A custom field that C(AREA.custom.add) adds is named by its number
      (C(product.custom.1)), and its C(old) is null.
  returned: always
  type: list
  elements: dict
  sample: [{"field": "board.serial", "old": "SN-0000", "new": "SN-0001"}]
results:
  description: The program's result lines, as it printed them, without the leading spaces.
  returned: always
  type: list
  elements: str
  sample: ["FRU Repository File Created Successfully!"]
reasons:
  description: The program's reasons (why a step failed, what it noticed), without C(vudarido:).
  returned: always
  type: list
  elements: str
exit_status:
  description: The program's exit status - 0 it did all it was asked, 1 a step failed, 2 usage.
  returned: always
  type: int
  sample: 0
dry_run:
  description: Whether the program ran as a dry run (check mode with I(image) or I(fields)).
  returned: always
  type: bool
cmd:
  description: The program's argument vector. It never holds the password.
  returned: always
  type: list
  elements: str
warnings:
  description:
    - What the decoder noticed in an image that still passes the check, one text each with its
      offset; Ansible shows them as warnings. The same are in C(fru.warnings) as records.
  returned: when there are any
  type: list
  elements: str
"""

import ipaddress
import json
import os

from ansible.module_utils.basic import AnsibleModule


ARGUMENT_SPEC = dict(
    bmc=dict(type="str", required=True),
    port=dict(type="int", default=623),
    user=dict(type="str"),
    password=dict(type="str", no_log=True),
    cipher=dict(type="int"),
    device=dict(type="int", default=0),
    backup=dict(type="path"),
    image=dict(type="path"),
    fields=dict(type="dict"),
    check_image=dict(type="bool", default=True),
    verify=dict(type="bool", default=True),
    write_size=dict(type="int"),
    binary=dict(type="path"),
)


def lan_address(bmc, port):
    """The --lan value for BMC and PORT, an IPv6 address in brackets; None if BMC is malformed."""
    if bmc.startswith("[") and bmc.endswith("]"):
        bmc = bmc[1:-1]
    elif ":" not in bmc:
        return "%s:%d" % (bmc, port) if bmc else None
    try:
        ipaddress.IPv6Address(bmc)
    except ValueError:
        return None
    return "[%s]:%d" % (bmc, port)


def option_problems(p):
    """What is wrong with the options, before anything runs; an empty list when nothing is."""
    problems = []
    if p["port"] < 1 or p["port"] > 65535:
        problems.append("port %d: not a UDP port (1 to 65535)" % p["port"])
    if p["device"] < 0 or p["device"] > 255:
        problems.append("device %d: a FRU device ID is 0 to 255" % p["device"])
    if p["write_size"] is not None and not 8 <= p["write_size"] <= 64:
        problems.append("write_size %d: 8 to 64 bytes" % p["write_size"])
    if lan_address(p["bmc"], p["port"]) is None:
        problems.append("bmc %r: give a host name, an IPv4 address or an IPv6 address, "
                        "and the port in the port option" % p["bmc"])
    password = p["password"]
    if password is not None and ("\n" in password or "\r" in password):
        problems.append("password: it must be one line")
    for field, value in (p["fields"] or {}).items():
        if not field or "=" in field:
            problems.append("fields: %r is not a field name" % field)
        elif not isinstance(value, str):
            problems.append("fields: %s: the value must be a string, not %s %r; quote it"
                            % (field, type(value).__name__, value))
    return problems


def tool_argv(binary, p, check_mode):
    """The program's argument vector for the options P (never the password)."""
    argv = [binary, "--lan", lan_address(p["bmc"], p["port"]), "--json"]
    if p["user"]:
        argv += ["--user", p["user"]]
    if p["password"] is not None:
        argv += ["--password-file", "-"]
    if p["cipher"] is not None:
        argv += ["--cipher", str(p["cipher"])]
    argv += ["-d", "%X" % p["device"]]
    if p["backup"]:
        argv += ["-o", p["backup"]]
    fields = p["fields"] or {}
    writes = bool(p["image"]) or bool(fields)
    if p["image"]:
        argv += ["-i", p["image"], "--skip-unchanged"]
    if writes and p["check_image"]:
        argv.append("--check")
    if (writes or p["backup"]) and p["verify"]:
        argv.append("--verify")
    if p["write_size"] is not None:
        argv += ["--write-size", str(p["write_size"])]
    for field, value in fields.items():
        argv += ["--set", "%s=%s" % (field, value)]
    if check_mode and writes:
        argv.append("--dry-run")
    return argv


def field_diff(changes, header):
    """Ansible's diff of the changed fields: one 'field: "value"' line each, before and after;
    a field that did not exist (old null, a new custom field) is on the after side only."""
    def lines(side):
        return "".join("%s: %s\n" % (c.get("field"), json.dumps(c.get(side)))
                       for c in changes if c.get(side) is not None)
    before, after = lines("old"), lines("new")
    return {"before": before, "after": after,
            "before_header": header, "after_header": header}


def parse_document(stdout):
    """The program's JSON document split into (fru, run); None when stdout is not one."""
    try:
        doc = json.loads(stdout)
    except ValueError:
        return None
    if not isinstance(doc, dict) or not isinstance(doc.get("run"), dict):
        return None
    run = doc.pop("run")
    return doc, run


def main():
    module = AnsibleModule(argument_spec=ARGUMENT_SPEC, supports_check_mode=True)
    p = module.params

    problems = option_problems(p)
    if problems:
        module.fail_json(msg="; ".join(problems))

    if p["binary"]:
        binary = p["binary"]
        if not (os.path.isfile(binary) and os.access(binary, os.X_OK)):
            module.fail_json(msg="%s: no such program (the binary option)" % binary)
    else:
        binary = module.get_bin_path("vudarido", required=True)

    argv = tool_argv(binary, p, module.check_mode)
    stdin = None if p["password"] is None else p["password"] + "\n"
    rc, stdout, stderr = module.run_command(argv, data=stdin, binary_data=True,
                                            expand_user_and_vars=False, errors="replace")

    parsed = parse_document(stdout)
    if parsed is None:
        module.fail_json(msg="%s exited with status %d and printed no JSON document%s"
                         % (binary, rc, (": " + stderr.strip()) if stderr.strip() else ""),
                         cmd=argv, exit_status=rc, stdout=stdout, stderr=stderr)
    fru, run = parsed

    pieces = run.get("pieces") or []
    dry_run = bool(run.get("dry_run"))
    changes = run.get("changes") or []
    result = dict(
        changed=bool(pieces) and (module.check_mode or not dry_run),
        fru=fru,
        pieces=pieces,
        changes=changes,
        results=run.get("results") or [],
        reasons=run.get("reasons") or [],
        exit_status=run.get("exit_status", rc),
        dry_run=dry_run,
        cmd=argv,
    )
    for warning in fru.get("warnings") or []:
        if isinstance(warning, dict):
            module.warn("FRU offset %s: %s" % (warning.get("offset"), warning.get("text")))
    if module._diff and changes:
        result["diff"] = field_diff(changes, "%s FRU device %d" % (p["bmc"], p["device"]))

    if rc != 0 or result["exit_status"] != 0:
        told = result["reasons"] or result["results"]
        module.fail_json(msg="; ".join(told) if told else "%s exited with status %d" % (binary, rc),
                         **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
