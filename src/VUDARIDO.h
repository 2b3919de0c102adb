// The front end: command line, run sequence, the save and update steps.
#ifndef VUDARIDO_VUDARIDO_H
#define VUDARIDO_VUDARIDO_H

#include "types.h"

/* Exit statuses: scripts tell a failed run from a good one. */
enum {
  VUDARIDO_EXIT_OK = 0,     /* the run did all it was asked */
  VUDARIDO_EXIT_FAILED = 1, /* the query or a step failed */
  VUDARIDO_EXIT_USAGE = 2   /* empty or refused command line, usage text shown */
};

/* What a switch's value must be. */
enum ValueKind_E {
  VALUE_NONE = 0, /* a switch without value */
  VALUE_FILENAME, /* a name of up to 255 characters; empty means not given */
  VALUE_PATH,     /* the same, but never empty */
  VALUE_PORT,     /* hexadecimal, at most FFFF */
  VALUE_DEVICE,   /* hexadecimal, at most FF */
  VALUE_PIECE,    /* decimal, 8 to 64 */
  /* FIELD=VALUE */
  VALUE_ASSIGNMENT
};

/* Why a switch was refused. */
enum SwitchVerdict_E {
  SWITCH_OK = 0,
  SWITCH_TRAILING_TEXT, /* text after the switch's letters ("-iNAME") */
  SWITCH_NO_VALUE,      /* the value is missing */
  SWITCH_TOO_LONG,      /* the value does not fit its field */
  SWITCH_EMPTY,         /* an empty value where one is required */
  SWITCH_NOT_HEX,       /* no hexadecimal digit */
  SWITCH_TOO_LARGE,     /* above FFFF or FF */
  SWITCH_NOT_DECIMAL,   /* not a plain decimal number */
  SWITCH_OUT_OF_RANGE,  /* a decimal number outside its range */
  SWITCH_CONFLICT,      /* -p1, -p2 or --sim with --kernel */
  SWITCH_SIGNED,        /* a sign before a hexadecimal number */
  SWITCH_SAME_PORT,     /* -p1 and -p2 would name the same port */
  /* no '=' in FIELD=VALUE */
  SWITCH_NOT_ASSIGNMENT,
  /* the switch was given more often than it can be */
  SWITCH_TOO_MANY
};

extern FruInvAreaInfoResStruc_T m_FruInvAreaInfoRes;
extern WORD m_FruSize;
extern LPBYTE m_pOldFruData;

/* The whole run; argv[1] is the first argument. Returns the exit status. */
int VudaridoMain(int argc, char **argv);

void PrintCopyRight(void);
void PrintUsage(void);

/* The update step: 1 when the whole image has been written, else 0. */
INT16 WriteFileToFru(const char *Filename);
/* Stores FruSize bytes at pMem as the file Filename: 1, or 0 on failure. */
INT16 WriteFruToFile(const char *Filename, LPBYTE pMem, WORD FruSize);

/* Every module back to its start-up state (the selected back end stays). */
void VudaridoReset(void);

#endif
