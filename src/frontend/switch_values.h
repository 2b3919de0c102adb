// The grammar of the command line's values: which text a switch takes, and
// why a value is refused. The switch table of the front end names the kind of
// each switch's value; the words for a refusal are in reasons.cpp.
#ifndef VUDARIDO_SWITCH_VALUES_H
#define VUDARIDO_SWITCH_VALUES_H

#include <stddef.h>

#include "types.h"

enum {
  FILENAME_FIELD = 256, /* names of up to 255 characters */
  VALUE_FIELD = 32,     /* hexadecimal values of up to 31 characters */
  MAX_PORT = 0xFFFF,
  MAX_DEVICE = 0xFF,
  MAX_CHANNEL = 0x0B, /* -b: channels 0 to B carry messages (C to F are reserved or special) */
  MAX_SETS = 64,      /* --set: at most this many in one run */
  MIN_WRITE_SIZE = 8, /* --write-size: 8 to 64 */
  MAX_WRITE_SIZE = 64,
  MIN_IMAGE_SIZE = 8,        /* --size: the common header at least */
  MAX_TIMEOUT = 86400,       /* --timeout: at most a day; 0: no limit */
  DEFAULT_LAN_TIMEOUT = 600, /* --timeout over the network when not given */
  MAX_LAN_USER = 16,         /* --user: an IPMI user name has at most 16 bytes */
  DEFAULT_LAN_PORT = 623,    /* --lan HOST: the BMC's RMCP port */
  /* --cipher: the suites the network transport speaks */
  LAN_SUITE_SHA1 = 3,   /* HMAC-SHA1, HMAC-SHA1-96, AES-CBC-128 */
  LAN_SUITE_SHA256 = 17 /* HMAC-SHA256, HMAC-SHA256-128, AES-CBC-128 */
};

/* What a switch's value must be. */
enum ValueKind_E {
  VALUE_NONE = 0,   /* a switch without value */
  VALUE_FILENAME,   /* a name of up to 255 characters; empty means not given */
  VALUE_PATH,       /* the same, but never empty */
  VALUE_PORT,       /* hexadecimal, at most FFFF */
  VALUE_DEVICE,     /* hexadecimal, at most FF */
  VALUE_PIECE,      /* decimal, 8 to 64 */
  VALUE_ADDRESS,    /* HOST, HOST:PORT, [IPv6] or [IPv6]:PORT */
  VALUE_USER,       /* a user name of up to 16 bytes; empty is the null user */
  VALUE_CIPHER,     /* a cipher suite number: 3 or 17 */
  VALUE_CONTROLLER, /* -t: an IPMB slave address in hexadecimal, even, not 0 nor the BMC's */
  VALUE_CHANNEL,    /* -b: a channel number in hexadecimal, at most MAX_CHANNEL */
  VALUE_SECONDS,    /* --timeout: decimal seconds, 0 to MAX_TIMEOUT */
  /* FIELD=VALUE */
  VALUE_ASSIGNMENT,
  VALUE_SET_FIELD, /* a --set field alone, as board.serial */
  VALUE_SIZE       /* --size: decimal, 8 to 65535 (a FRU area's size) */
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
  SWITCH_NOT_IN_BUILD,  /* this build does not serve the option (Value: the build) */
  SWITCH_CONFLICT,      /* -p1, -p2 or --sim with --kernel */
  SWITCH_SIGNED,        /* a sign before a hexadecimal number */
  SWITCH_SAME_PORT,     /* -p1 and -p2 would name the same port */
  /* no '=' in FIELD=VALUE */
  SWITCH_NOT_ASSIGNMENT,
  /* the switch was given more often than it can be */
  SWITCH_TOO_MANY,
  /* --opt=value for an option that takes none */
  SWITCH_TAKES_NO_VALUE,
  /* an empty -i or -o beside an option that acts (Value names it) */
  SWITCH_EMPTY_BESIDE,
  SWITCH_BAD_ADDRESS,       /* --lan: not HOST[:PORT] or [IPv6][:PORT], or too long */
  SWITCH_USER_TOO_LONG,     /* --user: more than 16 bytes */
  SWITCH_UNSAFE_CIPHER,     /* --cipher 0 or 1: no integrity protection */
  SWITCH_UNKNOWN_CIPHER,    /* --cipher: a suite the tool does not speak */
  SWITCH_NOT_WITH_LAN,      /* -p1, -p2, --sim or --kernel with --lan */
  SWITCH_NEEDS_LAN,         /* a network option without --lan */
  SWITCH_EMPTY_PASSWORD,    /* --lan with LAN_PASSWORD_VARIABLE set but empty (Value names it) */
  SWITCH_EMPTY_ASSIGNMENT,  /* --set FIELD= with nothing after '=' */
  SWITCH_NOT_FIELD,         /* --clear FIELD=...: the field alone, without '=' */
  SWITCH_NOT_SLAVE_ADDRESS, /* -t: odd or 0, not an IPMB slave address */
  SWITCH_BMC_ADDRESS,       /* -t 20: the BMC itself, which needs no -t */
  SWITCH_NEEDS_TARGET,      /* -b without -t */
  /* a switch that names one device or writes, with --list or --all (Value
     names which) */
  SWITCH_NOT_WITH_BOX,
  /* --all -o NAME: NAME is no directory */
  SWITCH_NOT_DIRECTORY,
  SWITCH_NOT_WITH, /* an option beside one it cannot go with (Value names it) */
  SWITCH_NEEDS     /* an option without the one it acts with (Value names it) */
};

/* Whether Arg names the switch Name: a short switch ("-p1") by its letters
   after '-' or '/', in either case, perhaps with text glued on (refused
   later); a long option ("--sim") only as spelled. */
BOOL SwitchNameMatches(const char *Name, const char *Arg);

/* The "%x" conversion: leading blanks, an optional 0x, digits up to the first
   other character; no sign. 1 with *pValue set when a number was found. */
BOOL ParseHex(const char *Text, unsigned long *pValue);

/* Judges Value as a value of the kind Kind (ValueKind_E; not
   VALUE_ASSIGNMENT, which the front end judges). SWITCH_OK, or why not. A
   VALUE_PIECE, VALUE_CIPHER or VALUE_SECONDS that passes leaves its number
   in *pNumber (may be null). */
INT16 JudgeSwitchValue(BYTE Kind, const char *Value, unsigned *pNumber);

/* Splits a --lan value: "HOST", "HOST:PORT", "[IPv6]" or "[IPv6]:PORT" (an
   IPv6 address without brackets, more than one colon, is taken whole,
   without a port). Host (may be null) receives the host, terminated, in at
   most Cap - 1 bytes; *pPort (may be null) the port, DEFAULT_LAN_PORT when
   none is given. SWITCH_OK, or SWITCH_BAD_ADDRESS for an empty host, an
   unclosed bracket, text after it or a port outside 1 to 65535. */
INT16 SplitLanAddress(const char *Text, char *Host, size_t Cap, WORD *pPort);

#endif
