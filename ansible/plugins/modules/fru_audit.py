#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The VUDARIDO Authors
# BSD 3-Clause License (see the LICENSE file at the top of the repository)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: fru_audit
short_description: One report of a fleet's FRU devices - a CSV file and a sortable HTML table
version_added: 1.1.0
description:
  - Takes what M(vudarido.fru.fru_info) (or M(vudarido.fru.fru)) returned for each host and
    writes one report - a CSV file and a self-contained HTML page (no file or script from
    elsewhere) with one row per FRU device, sortable by any column.
  - Marks blank, duplicate and malformed serial numbers (board, product, chassis) and asset tags,
    and names each host that failed with its reason.
  - Runs on the controller, once (C(run_once), C(delegate_to: localhost)); it talks to no BMC.
options:
  results:
    description:
      - The registered result of each host, by host name - for example
        C({{ dict(ansible_play_hosts_all | zip(ansible_play_hosts_all | map('extract', hostvars,
        'box'))) }}). A host without a result, or whose task failed, is a row of its own naming
        the reason.
    type: dict
    required: true
  csv:
    description: Where the CSV file goes (replaced).
    type: path
  html:
    description: Where the HTML page goes (replaced).
    type: path
  serial_pattern:
    description:
      - A regular expression every serial number must match in whole (C(SN-[0-9]{4})); one that
        does not is marked malformed. Without it only control characters, blanks at either end
        and the usual placeholders (C(To Be Filled By O.E.M.), C(Default string), C(0000), ...)
        are.
    type: str
  asset_pattern:
    description: The same for asset tags.
    type: str
  title:
    description: The report's title.
    type: str
    default: FRU audit
author:
  - The VUDARIDO Authors
"""

EXAMPLES = r"""
- name: Read every box
  hosts: rack7
  gather_facts: false
  tasks:
    - vudarido.fru.fru_info:
        bmc: "{{ bmc }}"
        user: "{{ bmc_user }}"
        password: "{{ bmc_password }}"
      delegate_to: localhost
      register: box

- name: One report of them all
  hosts: localhost
  gather_facts: false
  tasks:
    - vudarido.fru.fru_audit:
        results: "{{ dict(groups.rack7 | zip(groups.rack7 | map('extract', hostvars, 'box'))) }}"
        csv: "{{ playbook_dir }}/audit.csv"
        html: "{{ playbook_dir }}/audit.html"
"""

RETURN = r"""
rows:
  description: The report's rows, as the CSV file holds them.
  returned: always
  type: list
  elements: dict
marked:
  description: How many cells are marked, by mark (C(blank), C(duplicate), C(malformed)).
  returned: always
  type: dict
failed_hosts:
  description: Each host that failed, with its reason.
  returned: always
  type: dict
"""

import csv as csv_module
import html as html_module
import io
import json
import os
import re
import tempfile

from ansible.module_utils.basic import AnsibleModule

# The columns of the report: key, heading, where the value is in a device (None: the row's own).
COLUMNS = [
    ("host", "Host", None),
    ("device", "Device", None),
    ("name", "Name", ("name",)),
    ("state", "State", None),
    ("board_serial", "Board serial", ("board", "serial", "value")),
    ("product_serial", "Product serial", ("product", "serial", "value")),
    ("chassis_serial", "Chassis serial", ("chassis", "serial", "value")),
    ("asset_tag", "Asset tag", ("product", "asset", "value")),
    ("board_product", "Board", ("board", "product", "value")),
    ("product_name", "Product", ("product", "name", "value")),
    ("part", "Part number", ("board", "part", "value")),
    ("reason", "Reason", None),
]
SERIALS = ("board_serial", "product_serial", "chassis_serial")
ASSET = "asset_tag"
PLACEHOLDERS = {"to be filled by o.e.m.", "to be filled by oem", "default string", "not specified",
                "not applicable", "n/a", "na", "none", "null", "unknown", "serial", "xxxx",
                "xxxxxx", "0", "00000000", "0000", "000000", "123456789", "1234567890",
                "system serial number", "chassis serial number", "empty"}
CONTROL = re.compile("[\x00-\x1f\x7f-\x9f\u202a-\u202e\u2066-\u2069\u2028\u2029]")


def dig(node, path):
    for key in path:
        if not isinstance(node, dict):
            return None
        node = node.get(key)
    return node if node is None or isinstance(node, str) else str(node)


def device_words(device):
    """'20h/0' for the BMC's device 0; '30h/1 ch 7' behind the BMC; a physical device by its
    slave address."""
    address = device.get("address", 0x20)
    where = "%02Xh" % address if isinstance(address, int) else str(address)
    if device.get("logical", True) is False:
        words = "%s bus %s @%02Xh" % (where, device.get("private_bus"),
                                      device.get("slave_address") or 0)
    else:
        words = "%s/%s" % (where, device.get("id", 0))
    if device.get("channel"):
        words += " ch %s" % device["channel"]
    return words


def host_rows(host, result):
    """The rows of one host's registered result (fru_info's devices, or fru's one area)."""
    if not isinstance(result, dict):
        return [dict(host=host, state="failed", reason="no result (the host was not reached)")]
    devices = result.get("devices")
    if devices is None and isinstance(result.get("fru"), dict) and result["fru"]:
        devices = [dict(result["fru"], address=0x20, id=0, state="read", name="")]
    rows = []
    for device in devices or []:
        row = dict(host=host, device=device_words(device), state=device.get("state", ""),
                   reason=device.get("reason") or "")
        for key, _, path in COLUMNS:
            if path is not None:
                row[key] = dig(device, path)
        rows.append(row)
    if (result.get("failed") and not any(r["state"] == "read" for r in rows)) or not rows:
        # Nothing of the box was read: one row for the host, naming why.
        rows = []
        reasons = result.get("reasons") or []
        why = result.get("msg") or "; ".join(
            r.get("text", "") if isinstance(r, dict) else str(r) for r in reasons) or "failed"
        kind = reasons[0].get("kind") if reasons and isinstance(reasons[0], dict) else None
        rows.insert(0, dict(host=host, device="", state="failed",
                            reason=("%s (%s)" % (why, kind)) if kind else why))
    return rows


def malformed(value, pattern):
    if CONTROL.search(value):
        return "holds a control character"
    if value != value.strip():
        return "blank at its start or end"
    if value.strip().lower() in PLACEHOLDERS:
        return "a placeholder"
    if pattern is not None and not pattern.fullmatch(value):
        return "does not match %s" % pattern.pattern
    return None


def mark(rows, serial_pattern, asset_pattern):
    """Sets each row's 'marks': {column: (mark, why)} for blank, duplicate and malformed values
    of the devices read; returns the counts by mark."""
    counts = {"blank": 0, "duplicate": 0, "malformed": 0}
    read = [r for r in rows if r.get("state") == "read"]
    for row in rows:
        row["marks"] = {}
    for key in SERIALS + (ASSET,):
        pattern = asset_pattern if key == ASSET else serial_pattern
        seen = {}
        for row in read:
            value = row.get(key)
            if value is None:
                continue  # the area has no such field
            if not value.strip():
                row["marks"][key] = ("blank", "blank")
                continue
            why = malformed(value, pattern)
            if why:
                row["marks"][key] = ("malformed", why)
            seen.setdefault(value, []).append(row)
        for value, holders in seen.items():
            if len(holders) > 1:
                others = ", ".join("%s %s" % (r["host"], r["device"]) for r in holders)
                for row in holders:
                    row["marks"][key] = ("duplicate", "the same in %s" % others)
    for row in rows:
        for mark_name, _ in row["marks"].values():
            counts[mark_name] += 1
    return counts


def csv_text(rows):
    out = io.StringIO()
    writer = csv_module.writer(out, lineterminator="\n")
    writer.writerow([heading for _, heading, _ in COLUMNS] + ["Marks"])
    for row in rows:
        marks = "; ".join("%s %s: %s" % (key, m, why)
                          for key, (m, why) in sorted(row["marks"].items()))
        writer.writerow([row.get(key) if row.get(key) is not None else ""
                         for key, _, _ in COLUMNS] + [marks])
    return out.getvalue()


PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>%(title)s</title>
<style>
body { font-family: sans-serif; margin: 1.5em; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
th { background: #eee; cursor: pointer; user-select: none; }
th[aria-sort="ascending"]::after { content: " \\25B2"; }
th[aria-sort="descending"]::after { content: " \\25BC"; }
td.mark-blank { background: #fff3b0; }
td.mark-duplicate { background: #ffb3b3; }
td.mark-malformed { background: #ffd59e; }
tr.failed td { background: #e0e0e0; color: #700; }
.legend span { padding: 0 0.5em; margin-right: 1em; }
</style>
</head>
<body>
<h1>%(title)s</h1>
<p id="summary">%(summary)s</p>
<p class="legend"><span class="mark-blank" style="background:#fff3b0">blank</span>
<span style="background:#ffb3b3">duplicate</span>
<span style="background:#ffd59e">malformed</span>
<span style="background:#e0e0e0;color:#700">host failed</span>
(a marked cell says why when pointed at)</p>
<table id="fru">
<thead><tr>%(head)s</tr></thead>
<tbody>
%(body)s
</tbody>
</table>
<script>
// Sorts the table by a column when its heading is clicked (again: the other way), and on
// loading by #sort=KEY or #sort=-KEY.
(function () {
  var table = document.getElementById("fru");
  var heads = table.tHead.rows[0].cells;
  function sortBy(index, descending) {
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = a.cells[index].textContent, y = b.cells[index].textContent;
      var c = x.localeCompare(y, undefined, {numeric: true});
      return descending ? -c : c;
    });
    rows.forEach(function (row) { body.appendChild(row); });
    for (var k = 0; k < heads.length; k++)
      heads[k].removeAttribute("aria-sort");
    heads[index].setAttribute("aria-sort", descending ? "descending" : "ascending");
    table.setAttribute("data-sorted", (descending ? "-" : "") + heads[index].dataset.key);
  }
  for (var k = 0; k < heads.length; k++) {
    heads[k].addEventListener("click", (function (index) {
      return function () {
        sortBy(index, heads[index].getAttribute("aria-sort") === "ascending");
      };
    })(k));
  }
  var wanted = /^#sort=(-?)(\\w+)$/.exec(location.hash);
  if (wanted) {
    for (var i = 0; i < heads.length; i++)
      if (heads[i].dataset.key === wanted[2])
        sortBy(i, wanted[1] === "-");
  }
})();
</script>
</body>
</html>
"""


def html_text(rows, title, counts, failed):
    e = html_module.escape
    head = "".join('<th data-key="%s">%s</th>' % (key, e(heading)) for key, heading, _ in COLUMNS)
    lines = []
    for row in rows:
        cells = []
        for key, _, _ in COLUMNS:
            value = row.get(key)
            text = "" if value is None else value
            # Control characters are shown escaped, so that a field cannot hide or reorder text.
            shown = CONTROL.sub(lambda m: "\\u%04X" % ord(m.group(0)), text)
            marked = row["marks"].get(key)
            if marked:
                cells.append('<td class="mark-%s" data-mark="%s" title="%s">%s</td>'
                             % (marked[0], marked[0], e(marked[1]), e(shown)))
            else:
                cells.append("<td>%s</td>" % e(shown))
        cls = ' class="failed"' if row.get("state") == "failed" else ""
        lines.append('<tr%s data-host="%s">%s</tr>' % (cls, e(row["host"]), "".join(cells)))
    devices = sum(1 for r in rows if r.get("state") != "failed" or r.get("device"))
    summary = "%d FRU devices of %d hosts; %d blank, %d duplicate, %d malformed; %d hosts failed%s" % (
        devices, len({r["host"] for r in rows}), counts["blank"], counts["duplicate"],
        counts["malformed"], len(failed),
        (": " + ", ".join(sorted(failed))) if failed else "")
    return PAGE % dict(title=e(title), summary=e(summary), head=head, body="\n".join(lines))


def write_replacing(path, text):
    """TEXT into PATH through a temporary file beside it, renamed into place."""
    directory = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(prefix=".audit-", dir=directory)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def main():
    module = AnsibleModule(argument_spec=dict(
        results=dict(type="dict", required=True),
        csv=dict(type="path"),
        html=dict(type="path"),
        serial_pattern=dict(type="str"),
        asset_pattern=dict(type="str"),
        title=dict(type="str", default="FRU audit"),
    ), supports_check_mode=True)
    p = module.params
    try:
        serial_pattern = re.compile(p["serial_pattern"]) if p["serial_pattern"] else None
        asset_pattern = re.compile(p["asset_pattern"]) if p["asset_pattern"] else None
    except re.error as err:
        module.fail_json(msg="a pattern is not a regular expression: %s" % err)

    rows = []
    for host in sorted(p["results"]):
        rows += host_rows(host, p["results"][host])
    counts = mark(rows, serial_pattern, asset_pattern)
    failed = {r["host"]: r["reason"] for r in rows if r.get("state") == "failed"}
    changed = False
    if not module.check_mode:
        for path, text in ((p["csv"], csv_text(rows)),
                           (p["html"], html_text(rows, p["title"], counts, failed))):
            if path:
                old = None
                if os.path.exists(path):
                    with open(path, encoding="utf-8", errors="replace") as f:
                        old = f.read()
                if old != text:
                    write_replacing(path, text)
                    changed = True
    shown = [dict({k: r.get(k) for k, _, _ in COLUMNS},
                  marks={k: {"mark": m, "why": w} for k, (m, w) in r["marks"].items()})
             for r in rows]
    module.exit_json(changed=changed, rows=json.loads(json.dumps(shown)), marked=counts,
                     failed_hosts=failed)


if __name__ == "__main__":
    main()
