#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The VUDARIDO Authors
# BSD 3-Clause License (see the LICENSE file at the top of the repository)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: fru_info
short_description: Every FRU device of a box, as facts, read over the network
version_added: 1.1.0
description:
  - Runs C(vudarido --all --json) on the controller against one BMC over IPMI v2.0 LAN (RMCP+)
    and returns every FRU device the BMC's SDR repository names (the BMC's device 0 first,
    controllers behind the BMC included), each with its decoded area.
  - It never writes to the BMC, in check mode or not, and is never C(changed).
  - Run it on the controller (C(delegate_to: localhost) or C(connection: local)), one task per
    inventory host naming its BMC.
options:
  bmc:
    description:
      - Address of the BMC's network port, as the program's C(--lan) takes it (C(10.0.7.11),
        C(10.0.7.11:6230), C([fd00::7:11]:6230)).
    type: str
    required: true
  port:
    description: UDP port of the BMC, when I(bmc) names none (623 when neither does).
    type: int
  user:
    description: User name to log in with (reading needs user privilege).
    type: str
  password:
    description:
      - Password of I(user), handed to the program on its standard input only.
    type: str
  kg:
    description: The BMC key, for a BMC that has one; it reaches the program in a private file.
    type: str
  cipher:
    description: Cipher suite number (17 or 3; by default 17, falling back to 3).
    type: int
  target:
    description: Not taken here - the list reaches the controllers behind the BMC by itself.
    type: int
  channel:
    description: Not taken here, as I(target).
    type: int
  binary:
    description: Path of the C(vudarido) program (a path option, expanded by Ansible).
    type: path
attributes:
  check_mode:
    support: full
    details: The module only reads; check mode changes nothing about it.
  diff_mode:
    support: none
  platform:
    support: full
    platforms: posix
requirements:
  - the C(vudarido) program, with its network transport, on the controller
author:
  - The VUDARIDO Authors
"""

EXAMPLES = r"""
- name: Every FRU device of the box
  vudarido.fru.fru_info:
    bmc: "{{ bmc }}"
    user: admin
    password: "{{ bmc_password }}"
  delegate_to: localhost
  register: box

- ansible.builtin.debug:
    msg: "{{ box.devices | map(attribute='board.serial.value', default='') | list }}"
"""

RETURN = r"""
devices:
  description:
    - One entry per FRU device, in the list's order, with the keys of the program's C(--all
      --json) document - C(address), C(channel), C(id), C(name), C(state) (C(read),
      C(not_readable), C(failed)), C(reason), and for a device read its FRU keys (C(board),
      C(product), C(chassis), C(valid), ...).
  returned: always
  type: list
  elements: dict
sdr:
  description: What the BMC's SDR repository gave (C(repository), C(complete), C(records)).
  returned: always
  type: dict
reasons:
  description: Why the run failed, each with its C(kind), as the fru module returns them.
  returned: always
  type: list
  elements: dict
notes:
  description: What the program noticed on its way.
  returned: always
  type: list
  elements: str
exit_status:
  description: The program's exit status (1 when a readable device failed).
  returned: always
  type: int
cmd:
  description: The program's argument vector. It never holds a secret.
  returned: always
  type: list
  elements: str
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.vudarido.fru.plugins.module_utils.vudarido import (
    LOGIN_SPEC, Secrets, failure_message, find_binary, login_argv, login_problems, no_document,
    parse_document, run_tool)


def main():
    module = AnsibleModule(argument_spec=dict(LOGIN_SPEC), supports_check_mode=True)
    p = module.params
    problems = login_problems(p)
    if p["target"] is not None or p["channel"] is not None:
        problems.append("target, channel: the list reaches the controllers behind the BMC "
                        "by itself")
    if problems:
        module.fail_json(msg="; ".join(problems))

    binary = find_binary(module)
    secrets = Secrets()
    argv = login_argv(binary, p, secrets) + ["--all"]
    rc, stdout, stderr = run_tool(module, argv, secrets)
    parsed = parse_document(stdout)
    if parsed is None:
        no_document(module, binary, rc, stdout, stderr, argv)
    doc, run = parsed
    result = dict(changed=False, devices=doc.get("devices") or [], sdr=doc.get("sdr") or {},
                  reasons=run.get("reasons") or [], notes=run.get("notes") or [],
                  exit_status=run.get("exit_status", rc), cmd=argv)
    if rc != 0 or result["exit_status"] != 0:
        module.fail_json(msg=failure_message(run, rc, binary), **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
