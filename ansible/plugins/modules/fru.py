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
      - Address of the BMC's network port, as the program's C(--lan) takes it - a host name, an
        IPv4 address or an IPv6 address, each with C(:PORT) or without (C(10.0.7.11),
        C(10.0.7.11:6230), C(bmc7.example), C(fd00::7:11), C([fd00::7:11]:6230)).
    type: str
    required: true
  port:
    description:
      - UDP port of the BMC, when I(bmc) names none (623 when neither does). A port in both
        that differs is refused.
    type: int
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
  kg:
    description:
      - The BMC key, for a BMC that has one - 40 hexadecimal digits, or the key's text.
      - Like I(password) it is hidden from Ansible's output; it reaches the program in a file
        of mode 0600 in a private directory (C(--kg-file)), which is removed when the task
        ends, never on a command line.
    type: str
  cipher:
    description:
      - Cipher suite number. By default the program offers suite 17 and falls back to suite 3.
      - Suites without integrity protection (0, 1) are refused by the program.
    type: int
  target:
    description:
      - The IPMB slave address of a controller behind the BMC whose FRU devices to reach
        (C(-t); for example C(0x30)); without it, the BMC's own.
    type: int
  channel:
    description:
      - The BMC's channel to I(target) (C(-b); 0, the primary IPMB, by default).
    type: int
  device:
    description: FRU device ID (0 to 255).
    type: int
    default: 0
  backup:
    description:
      - Path on the controller where the area's bytes, exactly the area's size, are saved before
        anything is written. Template it per host and per run, so that every backup is kept, for
        example C({{ playbook_dir }}/backups/{{ inventory_hostname }}-{{ now(utc=true,
        fmt='%Y%m%dT%H%M%SZ') }}.bin).
      - An existing file is not replaced unless I(backup_replace) says so - a second run would
        otherwise replace the original with the area it edited - and the task fails before
        anything is sent.
      - A path option - Ansible expands C(~) and environment variables (C($HOME)) in it; a
        relative path is taken from the directory the module runs in, which for a task on the
        controller is the directory Ansible was started in. Give an absolute path
        (C({{ playbook_dir }}/...)) to be sure.
      - The file is replaced atomically; on any failure the previous file stays as it was and
        nothing is written to the BMC.
      - Taking the backup never makes the task C(changed). In check mode the backup is taken
        too, since it only reads the BMC.
    type: path
  backup_replace:
    description: Replace an existing I(backup) file.
    type: bool
    default: false
  image:
    description:
      - Path on the controller of a raw FRU image to write into the area from offset 0.
      - Only the 64-byte pieces that differ from the area are written.
      - With I(fields) the image is edited in memory first; the file stays as it is.
      - A path option, expanded as I(backup) is.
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
  description:
    description:
      - >-
        The desired state of the FRU, as the program's C(--apply) takes a description - a
        dictionary with the keys of its C(--json) document (C(board: {serial: SN-0001})), or
        the description's YAML or JSON text. Only what it names changes; the rest of the area
        stays as it is, and a second run with the same description writes nothing.
      - It reaches the program in a file of mode 0600 that is removed when the task ends, not
        on its command line.
      - With I(fields) the fields are set after the description.
    type: raw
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
      - Largest piece to write in one request, 8 to 64 bytes, for BMCs that refuse large writes,
        or C(auto) - 64 bytes, and smaller pieces (32, 16, 8) when the BMC refuses a size.
    type: str
    default: auto
  binary:
    description:
      - Path of the C(vudarido) program (expanded as I(backup) is). By default it is looked up
        on C(PATH).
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
      - Shows each field that changes, the BMC's value before and the new one after (a custom
        field that is added, after only), under a header naming the BMC with its port and the
        FRU device. With an I(image) and I(fields), "before" is still what the BMC holds (the
        area is read once more for it). The fields an I(image) alone changes are not listed;
        the pieces it writes are in I(pieces).
  platform:
    support: full
    platforms: posix
notes:
  - The module runs the program with a list of arguments, never through a shell. The values of
    I(fields), I(user) and I(bmc) reach it as given, with no variable or C(~) expansion; the path
    options (I(backup), I(image), I(binary)) are expanded by Ansible as its C(path) options are.
  - A BMC that cannot be reached, a refused login, a wrong password, an image that fails the check
    or a refused write fail the host with the program's reasons in C(msg), the failure first;
    other hosts go on. C(reasons) holds them with their C(kind) (C(lan.login.wrong_password),
    C(lan.no_answer), ...), which a playbook can test.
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
        backup: "{{ playbook_dir }}/backups/{{ inventory_hostname }}-{{ now(utc=true, fmt='%Y%m%dT%H%M%SZ') }}.bin"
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
        backup: "{{ playbook_dir }}/backups/{{ inventory_hostname }}-{{ now(utc=true, fmt='%Y%m%dT%H%M%SZ') }}.bin"
        image: "{{ playbook_dir }}/template.bin"
        fields:
          board.serial: "{{ serial }}"
          board.date: now
        write_size: 32

- name: The board as a description says it, the rest of the area as it is
  vudarido.fru.fru:
    bmc: "{{ bmc }}"
    user: admin
    password: "{{ vault_bmc_password }}"
    description:
      board:
        serial: "{{ serial }}"
      product:
        asset: RACK7
  delegate_to: localhost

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
  description:
    - Why the run failed, as the program's C(run.reasons) has them - each C(kind) (a stable
      name, C(lan.login.wrong_password), C(bmc.completion_code), ...; the program's
      C(docs/fru-json.md) lists them), C(code) or C(errno) where there is one, and C(text).
  returned: always
  type: list
  elements: dict
  sample: [{"kind": "lan.no_answer", "text": "Get FRU Inventory Area Info ..."}]
notes:
  description: What the program noticed on its way (the size the BMC reads in, ...), not failures.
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

import json
import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.vudarido.fru.plugins.module_utils.vudarido import (
    LOGIN_SPEC, Secrets, failure_message, find_binary, login_argv, login_problems, no_document,
    parse_document, run_tool, where_words)


ARGUMENT_SPEC = dict(
    LOGIN_SPEC,
    device=dict(type="int", default=0),
    backup=dict(type="path"),
    backup_replace=dict(type="bool", default=False),
    image=dict(type="path"),
    fields=dict(type="dict"),
    description=dict(type="raw"),
    check_image=dict(type="bool", default=True),
    verify=dict(type="bool", default=True),
    write_size=dict(type="str", default="auto"),
)


def option_problems(p):
    """What is wrong with the options, before anything runs; an empty list when nothing is."""
    problems = login_problems(p)
    if p["device"] < 0 or p["device"] > 255:
        problems.append("device %d: a FRU device ID is 0 to 255" % p["device"])
    size = p["write_size"]
    if size != "auto" and not (size.isdigit() and 8 <= int(size) <= 64):
        problems.append("write_size %s: 8 to 64 bytes, or auto" % size)
    for field, value in (p["fields"] or {}).items():
        if not field or "=" in field:
            problems.append("fields: %r is not a field name" % field)
        elif not isinstance(value, str):
            problems.append("fields: %s: the value must be a string, not %s %r; quote it"
                            % (field, type(value).__name__, value))
    if p["description"] is not None and not isinstance(p["description"], (dict, str)):
        problems.append("description: a dictionary or the description's text")
    if p["backup"] and not p["backup_replace"] and os.path.lexists(p["backup"]):
        problems.append("backup %s exists: it is not replaced (a second run would put the area "
                        "it edited in place of the original); give a new name, a dated one, "
                        "or backup_replace: true" % p["backup"])
    return problems


def description_text(description):
    """The description as the program reads it: a dictionary as JSON, text as it is."""
    if isinstance(description, dict):
        return json.dumps(description, indent=2) + "\n"
    return description


def tool_argv(binary, p, check_mode, secrets):
    """The program's argument vector for the options P (never a secret itself)."""
    argv = login_argv(binary, p, secrets)
    argv += ["-d", "%X" % p["device"]]
    if p["backup"]:
        argv += ["-o", p["backup"]]
    fields = p["fields"] or {}
    writes = bool(p["image"]) or bool(fields) or p["description"] is not None
    if p["image"]:
        argv += ["-i", p["image"], "--skip-unchanged"]
    if p["description"] is not None:
        argv += ["--apply", secrets.file("description.yml", description_text(p["description"]))]
    if writes and p["check_image"]:
        argv.append("--check")
    if (writes or p["backup"]) and p["verify"]:
        argv.append("--verify")
    if writes:
        argv += ["--write-size", p["write_size"]]
    for field, value in fields.items():
        argv += ["--set", "%s=%s" % (field, value)]
    if check_mode and writes:
        argv.append("--dry-run")
    return argv


def field_value(fru, field):
    """What the decoded FRU holds in FIELD ("board.serial", "board.custom.2"), or None."""
    parts = field.split(".")
    node = fru
    for k, part in enumerate(parts):
        if isinstance(node, list):
            if not part.isdigit() or not 1 <= int(part) <= len(node):
                return None
            node = node[int(part) - 1]
        elif isinstance(node, dict):
            node = node.get("type" if (parts[0] == "chassis" and part == "type" and k == 1)
                            else "mfg_date" if (parts[0] == "board" and part == "date")
                            else part)
        else:
            return None
    if isinstance(node, dict):
        node = node.get("value")
    return node if node is None or isinstance(node, str) else str(node)


def field_diff(changes, header):
    """Ansible's diff of the changed fields: one 'field: "value"' line each, before and after;
    a field that did not exist (old null, a new custom field) is on the after side only."""
    def lines(side):
        return "".join("%s: %s\n" % (c.get("field"), json.dumps(c.get(side)))
                       for c in changes if c.get(side) is not None)
    before, after = lines("old"), lines("new")
    return {"before": before, "after": after,
            "before_header": header, "after_header": header}


def bmc_values(module, binary, changes):
    """CHANGES with each old value as the BMC holds it (with an image, the program's old values
    are the image's): the area is read once more, without writing."""
    p = module.params
    secrets = Secrets()
    argv = login_argv(binary, p, secrets) + ["-d", "%X" % p["device"]]
    rc, stdout, stderr = run_tool(module, argv, secrets)
    parsed = parse_document(stdout)
    if rc != 0 or parsed is None:
        return changes
    fru = parsed[0]
    return [dict(c, old=field_value(fru, c.get("field", ""))) for c in changes]


def main():
    module = AnsibleModule(argument_spec=ARGUMENT_SPEC, supports_check_mode=True)
    p = module.params

    problems = option_problems(p)
    if problems:
        module.fail_json(msg="; ".join(problems))

    binary = find_binary(module)
    secrets = Secrets()
    argv = tool_argv(binary, p, module.check_mode, secrets)
    rc, stdout, stderr = run_tool(module, argv, secrets)

    parsed = parse_document(stdout)
    if parsed is None:
        no_document(module, binary, rc, stdout, stderr, argv)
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
        notes=run.get("notes") or [],
        exit_status=run.get("exit_status", rc),
        dry_run=dry_run,
        cmd=argv,
    )
    for warning in fru.get("warnings") or []:
        if isinstance(warning, dict):
            module.warn("FRU offset %s: %s" % (warning.get("offset"), warning.get("text")))
    if module._diff and changes:
        shown = bmc_values(module, binary, changes) if p["image"] else changes
        result["diff"] = field_diff(shown, where_words(p, p["device"]))

    if rc != 0 or result["exit_status"] != 0:
        module.fail_json(msg=failure_message(run, rc, binary), **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
