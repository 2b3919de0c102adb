/*
 * Defines the command line's options as one constant table and looks up the row an argument names.
 * The OPTION macro sets a row's usage and help text to null where the build compiled does not
 * serve the option, but the row itself stays, so a lookup still finds it and the caller can tell
 * through SwitchServed that it is unavailable. A row with a null name ends the table, and the scan
 * depends on it. In the Linux build a static byte can make SwitchServed answer for another build;
 * the texts do not follow it, as they are settled at compile time.
 */
#include "frontend/switches.h"

#include "builds.h"
#include "frontend/switch_values.h"

/* A row; a build that does not serve the option compiles none of its text. */
#define OPTION(Name, Target, Value, Builds, Flags, Usage, Help)                                    \
  {                                                                                                \
    Name, Target, Value, Builds, Flags,                                                            \
        BUILD_HAS(Builds) ? (const char *)(Usage) : (const char *)NULL,                            \
        BUILD_HAS(Builds) ? (const char *)(Help) : (const char *)NULL                              \
  }

/* In --help's order. How to add an option: switches.h. */
const SwitchDef_T SWITCHES[] = {
    /* The usage text's own. */
    OPTION("-i", TARGET_IMAGE_FILE, VALUE_FILENAME, BUILDS_ALL, SWITCH_IN_USAGE, NULL, NULL),
    OPTION("-o", TARGET_BACKUP_FILE, VALUE_FILENAME, BUILDS_ALL, SWITCH_IN_USAGE, NULL, NULL),
    OPTION("-d", TARGET_DEVICE, VALUE_DEVICE, BUILDS_ALL, SWITCH_IN_USAGE, NULL, NULL),
    OPTION("-p1", TARGET_BASE_PORT, VALUE_PORT, BUILDS_ALL, SWITCH_IN_USAGE, NULL, NULL),
    OPTION("-p2", TARGET_CMD_PORT, VALUE_PORT, BUILDS_ALL, SWITCH_IN_USAGE, NULL, NULL),

    OPTION("-t", TARGET_CONTROLLER, VALUE_CONTROLLER, BUILDS_WITH_IPMB, 0, "[-t ADDR]",
           "The FRU device is at the controller with IPMB address ADDR\n"
           "(hexadecimal, even; 20 is the BMC), reached through the BMC"),
    OPTION("-b", TARGET_CHANNEL, VALUE_CHANNEL, BUILDS_WITH_IPMB, 0, "[-b CHANNEL]",
           "The BMC's channel to that controller (hexadecimal, 0 to B;\n"
           "default 0, the primary IPMB); with -t"),

    OPTION("--check", TARGET_CHECK, VALUE_NONE, BUILDS_ALL, SWITCH_NEW_LINE, "[--check]",
           "Check the image's FRU format before writing it"),
    OPTION("--skip-unchanged", TARGET_SKIP_UNCHANGED, VALUE_NONE, BUILDS_ALL, 0,
           "[--skip-unchanged]", "Write only the 64-byte pieces that differ from the area"),
    OPTION("--verify", TARGET_VERIFY, VALUE_NONE, BUILDS_ALL, 0, "[--verify]",
           "Read the area back after writing and compare it; with -o,\n"
           "read it twice and keep the old backup if the reads differ"),
    OPTION("--write-size", TARGET_WRITE_SIZE, VALUE_PIECE, BUILDS_ALL, 0, "[--write-size N|auto]",
           "Write pieces of at most N bytes (8 to 64, default 64), for\n"
           "BMCs that refuse larger writes; auto: 64, and smaller\n"
           "(32, 16, 8) when the BMC refuses a size"),
    OPTION("--undo-on-failure", TARGET_UNDO_ON_FAILURE, VALUE_NONE, BUILDS_WITH_UNDO,
           SWITCH_NEW_LINE, "[--undo-on-failure]",
           "When a write fails half-way, write the old bytes back\n"
           "and read them back"),
    OPTION("--kernel", TARGET_KERNEL, VALUE_NONE, BUILDS_WITH_KERNEL, 0, "[--kernel]",
           "Go through the kernel's IPMI device (/dev/ipmi0), not the\n"
           "KCS ports; for a system whose ipmi_si driver holds them"),
    OPTION("--sim", TARGET_SIM_FILE, VALUE_PATH, BUILDS_WITH_SIM, 0, "[--sim FILE]",
           "Use a simulated BMC whose FRU area holds the bytes of FILE;\n"
           "what the run writes into the area is stored back into FILE"),
    OPTION("--print", TARGET_PRINT, VALUE_NONE, BUILDS_ALL, 0, "[--print]",
           "Show what the FRU says, after the run's own lines: the area\n"
           "as read, or with -i the image as it will be written"),
    OPTION("--json", TARGET_JSON, VALUE_NONE, BUILDS_WITH_JSON, 0, "[--json]",
           "Show it as one JSON document instead, with the run's\n"
           "outcome, alone on standard output; the banner and the\n"
           "result lines go to standard error (implies --print)"),
    /* --help follows its text with the fields (help_text.cpp). */
    OPTION("--set", TARGET_SET, VALUE_ASSIGNMENT, BUILDS_ALL, SWITCH_NEW_LINE,
           "[--set FIELD=VALUE]...",
           "Change a field before the check and the write; repeatable.\n"
           "With -i the image in memory; without, the area is read,\n"
           "edited, checked, written where it changed and verified."),
    OPTION("--clear", TARGET_CLEAR, VALUE_SET_FIELD, BUILDS_ALL, 0, "[--clear FIELD]...",
           "Blank a text field, as --set does (an empty --set value\n"
           "is refused)"),

    OPTION("--lan", TARGET_LAN, VALUE_ADDRESS, BUILDS_WITH_NETWORK, SWITCH_NEW_LINE,
           "[--lan HOST[:PORT]",
           "Reach the BMC over its network port (IPMI 2.0 RMCP+, UDP\n"
           "623 unless PORT is given; [IPv6] in brackets)"),
    OPTION("--user", TARGET_USER, VALUE_USER, BUILDS_WITH_NETWORK, SWITCH_WITH_LAN, "[--user NAME]",
           "The BMC account (default: the null user); reading needs\n"
           "the user privilege, writing the operator privilege"),
    OPTION("--password-file", TARGET_PASSWORD_FILE, VALUE_PATH, BUILDS_WITH_NETWORK,
           SWITCH_WITH_LAN, "[--password-file FILE]",
           "The password is FILE's first line (- reads standard\n"
           "input); else IPMI_PASSWORD, else it is asked for"),
    OPTION("--allow-empty-password", TARGET_ALLOW_EMPTY_PASSWORD, VALUE_NONE, BUILDS_WITH_NETWORK,
           SWITCH_WITH_LAN | SWITCH_NEW_LINE, "[--allow-empty-password]",
           "An empty first line of --password-file is the password\n"
           "(else an empty password is refused)"),
    OPTION("--kg-file", TARGET_KG_FILE, VALUE_PATH, BUILDS_WITH_NETWORK, SWITCH_WITH_LAN,
           "[--kg-file FILE]",
           "The BMC key (40 hex digits or its text), for a BMC that\n"
           "has one"),
    OPTION("--cipher", TARGET_CIPHER, VALUE_CIPHER, BUILDS_WITH_NETWORK, SWITCH_WITH_LAN,
           "[--cipher N]]",
           "Cipher suite 17 or 3 (default: 17, falling back to 3);\n"
           "0 and 1 are refused: they protect nothing"),

    OPTION("--apply", TARGET_APPLY, VALUE_PATH, BUILDS_WITH_DESCRIPTIONS, SWITCH_NEW_LINE,
           "[--apply FILE]",
           "Change the FRU to what the YAML or JSON description in\n"
           "FILE says (- reads standard input), keeping the rest as\n"
           "--set does; its keys are those of --json"),
    OPTION("--from", TARGET_FROM, VALUE_PATH, BUILDS_WITH_DESCRIPTIONS, 0, "[--from FILE]",
           "Make a whole image of the description in FILE and write\n"
           "it as -i writes an image, or into --file"),
    OPTION("--size", TARGET_SIZE, VALUE_SIZE, BUILDS_WITH_DESCRIPTIONS, 0, "[--size N]",
           "With --from and --file: the new file's size in bytes"),
    OPTION("--repair", TARGET_REPAIR, VALUE_NONE, BUILDS_WITH_DESCRIPTIONS, 0, "[--repair]",
           "Recompute every checksum of the FRU, keeping every other\n"
           "byte, and list each one mended"),
    OPTION("--file", TARGET_AREA_FILE, VALUE_PATH, BUILDS_ALL, SWITCH_NEW_LINE, "[--file FILE]",
           "No BMC, no ports: FILE is the FRU area, for --print, --set\n"
           "(FILE replaced whole) and --check"),
    OPTION("--dry-run", TARGET_DRY_RUN, VALUE_NONE, BUILDS_ALL, 0, "[--dry-run]",
           "With -i or --set: read the area and check, list the pieces\n"
           "and the fields that would change, write nothing (-o still\n"
           "saves)"),
    OPTION("--timeout", TARGET_TIMEOUT, VALUE_SECONDS, BUILDS_WITH_TIMEOUT, 0,
           "[--timeout SECONDS]",
           "End the run after SECONDS in all (0: never), between two\n"
           "requests; default over the network 600, else none"),
    OPTION("--trace", TARGET_TRACE, VALUE_NONE, BUILDS_WITH_TRACE, 0, "[--trace]",
           "Show every request and answer on standard error"),
    OPTION("-q", TARGET_QUIET, VALUE_NONE, BUILDS_WITH_QUIET, SWITCH_NEW_LINE, "[-q]",
           "Quiet: on standard error only what failed, no progress and\n"
           "none of the notes a run makes on its way"),
    OPTION("--quiet", TARGET_QUIET, VALUE_NONE, BUILDS_WITH_QUIET, 0, "[--quiet]",
           "The same as -q"),
    OPTION("--list", TARGET_LIST, VALUE_NONE, BUILDS_WITH_BOX, SWITCH_NEW_LINE, "[--list]",
           "List every FRU device the BMC's SDR repository names, the\n"
           "BMC's device 0 first: controller, channel, ID, entity, name,\n"
           "and its size or why it cannot be read"),
    OPTION("--all", TARGET_ALL, VALUE_NONE, BUILDS_WITH_BOX, 0, "[--all]",
           "Read every readable device of the list: with --print each\n"
           "one's fields, with --json one document of them all, with\n"
           "-o DIR/ one backup each (DIR/fru-20-00.bin: controller,\n"
           "device); a device that fails does not stop the others"),
    OPTION("--help", TARGET_HELP, VALUE_NONE, BUILDS_ALL, 0, "[--help]", "Show this text"),
    OPTION("--version", TARGET_VERSION, VALUE_NONE, BUILDS_ALL, 0, "[--version]",
           "Show the version"),
    {NULL, 0, 0, 0, 0, NULL, NULL}};

// Scans from the top and returns the first row that matches, as a pointer into the constant table
// that needs no freeing. The row comes back whether or not the build in use serves the option, so
// ask SwitchServed before acting on it. Two rows may share a Target: -q and --quiet are separate
// rows that both carry TARGET_QUIET, so tell options apart by Target and not by the row's address.
const SwitchDef_T *SwitchFind(const char *Arg) {
  const SwitchDef_T *pSwitch;
  // The null Name is tested before the row is matched, so SwitchNameMatches gets a real name each
  // time. A row placed after the closing one would not be found. Order matters where an argument
  // fits two names: a short switch may match with text glued on, so a new short name that begins
  // with an existing one, say -p10 beside -p1, must stand above it.
  for (pSwitch = SWITCHES; pSwitch->Name != NULL; pSwitch++)
    if (SwitchNameMatches(pSwitch->Name, Arg))
      return pSwitch;
  // No row matched. An option that other builds serve does not end here, because its row is in
  // this table too: null means an unknown name, not an unavailable option.
  return NULL;
}

#if BUILD_HAS(BUILD_LINUX)
// One value for the whole process, read through SwitchesBuild. Zero can stand for "no override"
// because SwitchServed ands the build with a row's Builds bits: as a build of its own, 0 would
// match no row.
static BYTE m_BuildInUse = 0; /* 0: the build compiled */

// SwitchServed tests a row with Builds & this value. With bits picked for illustration, a row
// whose Builds is 3 is served under build 2 (3 & 2 = 2) and refused under build 4 (3 & 4 = 0). The
// cast narrows the macro to the byte in which rows store their bits, so a build's bit has to be
// among the low eight.
BYTE SwitchesBuild(void) { return m_BuildInUse != 0 ? m_BuildInUse : (BYTE)VUDARIDO_BUILD; }

// Stays in force until the next call, so a test that names a build has to pass 0 when it is done,
// or later lookups in the same process go on answering for that build. Pass a single BUILD_* bit:
// with two, a row would count as served when either build serves it.
void SwitchesBuildUse(BYTE Build) { m_BuildInUse = Build; }
#endif
