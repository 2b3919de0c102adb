"""The lines the tool prints on standard output, as the runners compare them.

The result and error lines come from tests/result_lines.txt, the one list that the
tool's tests and fuzz targets read too; the banner, the usage text and the switch
line on standard error are not result lines and stand here.
"""

import os

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                      "result_lines.txt")


def read_result_lines(path=GOLDEN):
    """NAME -> the line as printed, newline included, from the golden file."""
    result = {}
    with open(path, encoding="utf-8") as f:
        for text in f:
            text = text.rstrip("\n")
            if not text or text.startswith("#"):
                continue
            name, sep, line = text.partition("\t")
            if not sep:
                raise ValueError("%s: no tab in %r" % (path, text))
            result[name] = line + "\n"
    return result


RESULT_LINES = read_result_lines()

BANNER = ("VUDARIDO FRU Inventory Area Utility, Version 1.0\n"
          "Copyright (c) 2026 The VUDARIDO Authors\n\n")
QUERY_FAILED_LINE = RESULT_LINES["QUERY_FAILED"]
QUERY_FAILED = BANNER + QUERY_FAILED_LINE
SAVED = RESULT_LINES["SAVED"]
UPDATED = RESULT_LINES["UPDATED"]
SAVE_FAILED = RESULT_LINES["SAVE_FAILED"]
UPDATE_FAILED = RESULT_LINES["UPDATE_FAILED"]
VERIFIED = RESULT_LINES["VERIFIED"]
CHECK_PASSED = RESULT_LINES["CHECKED"]
CHECK_FAILED = RESULT_LINES["CHECK_FAILED"]
TOO_LARGE = RESULT_LINES["TOO_LARGE"]
USAGE = ("  Usage: VUDARIDO [-i INFILE] [-o OUTFILE] [-p1 BASE_PORT] [-p2 CMD_PORT] [-d FRU_DEVICE]\n\n"
         "    INFILE     -  Binary input file containing FRU data to flash\n"
         "    OUTFILE    -  Binary output file to save the FRU data to\n"
         "    BASE_PORT  -  KCS base port in hexadecimal (example: CA2)\n"
         "    CMD_PORT   -  KCS cmd/status port in hexadecimal (example: CA3)\n"
         "    FRU_DEVICE -  FRU storage device number in hexadecimal (example: 0)\n")
# The line on standard error when ipmi_si holds the ports and the run goes through the device.
SWITCHED = ("vudarido: I/O port 0xCA2 belongs to the kernel driver 'ipmi_si'; going through the "
            "kernel's IPMI device /dev/ipmi0 instead\n")


def without_network(help_text):
    """The Linux --help as a pre-OS build prints it: without the network
    transport (the usage lines, the option entries and the example of --lan
    and its options left out) and without the FRU descriptions (--apply,
    --from, --size, --repair: their usage line, entries and example)."""
    help_text = "".join(line for line in help_text.splitlines(keepends=True)
                        if "[--apply FILE]" not in line and " --from - " not in line)
    help_text = without_options(help_text, ("--apply", "--from", "--size", "--repair"))
    kept, in_entries = [], False
    network = ("    --user", "    --password-file", "    --allow-empty-password", "    --cipher",
               "    --kg-file")
    for line in help_text.splitlines(keepends=True):
        if line.startswith("    --lan "):
            in_entries = True
        elif in_entries and line.startswith("    --") and not line.startswith(network):
            in_entries = False
        if in_entries or "[--lan " in line or "[--cipher N]" in line or " --lan " in line:
            continue
        kept.append(line)
    return "".join(kept)


def without_options(help_text, options):
    """A --help text without the options named, as a build that lacks them prints it.

    The option's "[--x ...] " leaves the usage line (a usage line left empty goes),
    and its entry (its line and the lines that continue it) leaves the list: the
    rest is the text line for line.
    """
    out, dropping = [], False
    for line in help_text.splitlines(keepends=True):
        if dropping and line.startswith(" " * 24):
            continue
        dropping = False
        usage = "[-" in line
        for option in options:
            if line.startswith("    " + option + " "):
                dropping = True
            at = line.find("[" + option)
            if at >= 0:
                close = line.find("] ", at)
                if close >= 0:
                    line = line[:at] + line[close + 2:]
                else:  # the line's last: the blank before it goes too
                    line = line[:at].rstrip(" ") + "\n"
        if usage and not line.strip():
            continue
        if not dropping:
            out.append(line)
    return "".join(out)
