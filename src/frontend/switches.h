// The switch table: every switch and option of the command line, what it
// fills in the plan, its value, which builds serve it and its --help entry.
// The parse (plan.cpp), --help (help_text.cpp), the bash completion
// (completion/make_completion.cpp) and the drift test of the manual page
// (tests/option_docs_test.cpp) all read this one table.
//
// Adding an option:
//   1. A row in SWITCHES (switches.cpp), where it is to appear in --help's
//      usage lines and list: its name, a new SwitchTarget_E below, its value's
//      kind (switch_values.h), the builds that serve it (builds.h:
//      BUILDS_ALL, a BUILDS_WITH_* set, or a new one there), its flags
//      (SWITCH_NEW_LINE where the usage line would grow past 83 characters),
//      its usage ("[--name VALUE]") and its help text: the lines after
//      "    --name VALUE   -  ", broken by '\n' where they are to break (at
//      most 57 characters each).
//   2. Its handling: a field of Plan_T (plan.h), filled in SwitchField or
//      SetOption (plan.cpp), and what the steps do with it.
//   3. An entry in the manual page's OPTIONS section (man/vudarido.1): the
//      drift test asks for one. --help and the completion follow the table
//      by themselves; a value the completion can offer goes into the case
//      of completion/vudarido.in.
// A build that does not serve the option refuses it as not available in
// that build, leaves it out of --help, and compiles none of its help text.
#ifndef VUDARIDO_SWITCHES_H
#define VUDARIDO_SWITCHES_H

#include "builds.h"
#include "types.h"

/* What a switch fills or sets in the plan. */
enum SwitchTarget_E {
  TARGET_IMAGE_FILE,
  TARGET_BACKUP_FILE,
  TARGET_DEVICE,
  TARGET_BASE_PORT,
  TARGET_CMD_PORT,
  TARGET_SIM_FILE,
  TARGET_CHECK,
  TARGET_SKIP_UNCHANGED,
  TARGET_VERIFY,
  TARGET_WRITE_SIZE,
  TARGET_UNDO_ON_FAILURE,
  TARGET_KERNEL,
  TARGET_PRINT,
  TARGET_JSON,
  TARGET_SET,
  TARGET_CLEAR,
  TARGET_AREA_FILE,
  TARGET_DRY_RUN,
  TARGET_TRACE,
  TARGET_QUIET,
  TARGET_HELP,
  TARGET_VERSION,
  TARGET_LAN,
  TARGET_USER,
  TARGET_PASSWORD_FILE,
  TARGET_ALLOW_EMPTY_PASSWORD,
  TARGET_KG_FILE,
  TARGET_CIPHER,
  TARGET_CONTROLLER,
  TARGET_CHANNEL,
  TARGET_TIMEOUT,
  TARGET_LIST,
  TARGET_ALL,
  TARGET_APPLY,
  TARGET_FROM,
  TARGET_SIZE,
  TARGET_REPAIR
};

/* A row's flags. */
enum SwitchFlags_E {
  /* One of the usage text's own switches (-i, -o, -p1, -p2, -d): the usage
     text describes it, --help's option lines do not. */
  SWITCH_IN_USAGE = 1,
  /* Acts only with --lan, and is refused without it (its row follows
     --lan's, its usage inside --lan's brackets). */
  SWITCH_WITH_LAN = 2,
  /* Begins a line of --help's usage lines (which hold at most 65 characters
     after their indent; the drift test measures them). */
  SWITCH_NEW_LINE = 8
};

typedef struct SwitchDef_T {
  const char *Name; /* "-i" also taken as "/i", in either case; "--sim" exactly */
  BYTE Target;      /* SwitchTarget_E */
  BYTE Value;       /* ValueKind_E (switch_values.h) */
  BYTE Builds;      /* the builds that serve it: BUILD_* bits (builds.h) */
  BYTE Flags;       /* SwitchFlags_E */
  /* In --help: the option in the usage lines ("[--sim FILE]", "[--set
     FIELD=VALUE]..."; its head in the list is this without the brackets and
     dots), and its entry, lines broken by '\n'. Both null for a switch of
     the usage text, and in a build that does not serve the option. */
  const char *Usage;
  const char *Help;
} SwitchDef_T;

/* The table, in --help's order, ended by a row whose Name is null. */
extern const SwitchDef_T SWITCHES[];
/* The row of the switch Arg names (SwitchNameMatches), or null. */
const SwitchDef_T *SwitchFind(const char *Arg);

#if BUILD_HAS(BUILD_LINUX)
/* The build in use: the build compiled (builds.h), or the one a test named. */
BYTE SwitchesBuild(void);
/* Tests: the switch table as the build Build (BUILD_UEFI, BUILD_DOS) reads
   it, so that a Linux test sees that build's --help and refusals; 0 restores
   the build compiled. (A build has the help text only of the options it
   serves, so only the Linux build, which serves them all, can stand for
   another.) */
void SwitchesBuildUse(BYTE Build);
#else
static inline BYTE SwitchesBuild(void) { return VUDARIDO_BUILD; }
#endif

/* Whether the build in use serves the row's option. */
static inline BOOL SwitchServed(const SwitchDef_T *pSwitch) {
  return (pSwitch->Builds & SwitchesBuild()) != 0;
}

#endif
