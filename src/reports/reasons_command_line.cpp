// Reasons about the command line: a refused switch or argument, options
// without the switch they act with, and the warnings before a run.
#include <stdio.h>
#include <string.h>

#include "builds.h"
#include "frontend/switch_values.h"
#include "reports/reasons.h"

/* ----------------------------------------------------------------------- */
/* The command line                                                        */

/* Arguments are shown up to this many characters, then "...". */
enum { SHOWN_ARGUMENT = 64 };

// Supplies the tail for text printed with "%.*s%s": the precision cuts the text at SHOWN_ARGUMENT
// and this adds the dots only when something was cut. 64 characters fit whole and get "", 65
// characters show the first 64 and then "...". Text must not be NULL, as strlen reads it, and both
// conversions must be given the same string.
static const char *Ellipsis(const char *Text) { return strlen(Text) > SHOWN_ARGUMENT ? "..." : ""; }

/* What a switch's value names, for "-p1 needs <it> after it". */
static const char *ValueWords(BYTE ValueKind) {
  // Some kinds have a case only in builds with their feature. A kind without a case falls to the
  // default and is described as a file name, so a new kind of value that is not a file name needs
  // its own case here, or "needs ... after it" tells the user the wrong thing.
  switch (ValueKind) {
  case VALUE_PORT:
    return "an I/O port number in hexadecimal";
  case VALUE_DEVICE:
    return "a FRU device number in hexadecimal";
  case VALUE_PIECE:
    return "a number of bytes (8 to 64) or auto";
  case VALUE_CONTROLLER:
    return "a controller's IPMB slave address in hexadecimal (example: 30)";
  case VALUE_CHANNEL:
    return "a channel number in hexadecimal (0: the primary IPMB)";
#if BUILD_HAS(BUILDS_WITH_TIMEOUT)
  case VALUE_SECONDS:
    return "a number of seconds (0: no limit)";
#endif
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  case VALUE_SIZE:
    return "a number of bytes (8 to 65535)";
#endif
  case VALUE_ASSIGNMENT:
    return "FIELD=VALUE (as board.serial=SN1)";
  case VALUE_SET_FIELD:
    return "a field (as board.serial)";
#if BUILD_HAS(BUILDS_WITH_NETWORK)
  case VALUE_ADDRESS:
    return "the BMC's address (HOST, HOST:PORT or [IPv6]:PORT)";
  case VALUE_USER:
    return "a user name";
  case VALUE_CIPHER:
    return "a cipher suite number (17 or 3)";
#endif
  default:
    return "a file name";
  }
}

// Turns one verdict into one usage failure. Arg is the argument as typed and is shown where the
// switch and its text are joined. What Value means depends on the verdict: the refused value for
// the number and format verdicts, the other switch for SWITCH_NOT_WITH, SWITCH_NEEDS,
// SWITCH_EMPTY_BESIDE and SWITCH_NOT_WITH_BOX, and the build's name for SWITCH_NOT_IN_BUILD. A
// caller has to fill it to suit the verdict.
void ReportSwitchRefused(const char *Name, BYTE ValueKind, INT16 Verdict, const char *Arg,
                         const char *Value) {
  // Serves SWITCH_TOO_LONG alone, where these four hexadecimal kinds are told a limit of 31
  // characters and other kinds the file name limit of 255.
  BOOL Number = ValueKind == VALUE_PORT || ValueKind == VALUE_DEVICE ||
                ValueKind == VALUE_CONTROLLER || ValueKind == VALUE_CHANNEL;
  // The cases below hand Value to %s, strlen, strcmp and Ellipsis, which need a real string. With
  // the empty string in place of NULL, a verdict that has no value to show may be reported without
  // one.
  if (Value == NULL)
    Value = "";
  switch (Verdict) {
  // Shows the whole argument, since the switch alone would not reveal what was joined to it: with
  // Name "-p1" and Arg "-p1ca2" the line reads "-p1ca2: text after the switch -p1; its value goes
  // in the next argument".
  case SWITCH_TRAILING_TEXT:
    ReportFailure(ReasonOf(REASON_USAGE),
                  "%.*s%s: text after the switch %s; its value goes in the next argument",
                  (int)SHOWN_ARGUMENT, Arg, Ellipsis(Arg), Name);
    break;
  case SWITCH_NO_VALUE:
    ReportFailure(ReasonOf(REASON_USAGE), "%s needs %s after it", Name, ValueWords(ValueKind));
    break;
  // Both formats take Name as their single argument, so one call can choose between them. The two
  // limits are written into the text and not taken from a constant, so a changed limit has to be
  // changed here by hand.
  case SWITCH_TOO_LONG:
    ReportFailure(ReasonOf(REASON_USAGE),
                  Number ? "%s: the value is longer than 31 characters"
                         : "%s: the file name is longer than 255 characters",
                  Name);
    break;
  case SWITCH_EMPTY:
    ReportFailure(ReasonOf(REASON_USAGE),
                  ValueKind == VALUE_SET_FIELD ? "%s: the field is empty"
                                               : "%s: the file name is empty",
                  Name);
    break;
#if BUILD_HAS(BUILDS_WITH_NETWORK)
  // The cast gives %d the int it reads from a variable argument list, whatever type the constant
  // has.
  case SWITCH_USER_TOO_LONG:
    ReportFailure(ReasonOf(REASON_USAGE),
                  "%s: the user name is longer than %d bytes, the most an IPMI user name has", Name,
                  (int)MAX_LAN_USER);
    break;
  case SWITCH_BAD_ADDRESS:
    ReportFailure(ReasonOf(REASON_USAGE),
                  "%s %.*s%s: give HOST, HOST:PORT, [IPv6] or [IPv6]:PORT (a name of at most 255 "
                  "characters, the port from 1 to 65535)",
                  Name, (int)SHOWN_ARGUMENT, Value, Ellipsis(Value));
    break;
  case SWITCH_UNSAFE_CIPHER:
    ReportFailure(ReasonOf(REASON_USAGE),
                  "%s %s: cipher suites 0 and 1 carry no integrity protection, so anyone on the "
                  "network could alter the FRU data on its way or take over the session; use 17 "
                  "or 3",
                  Name, Value);
    break;
  case SWITCH_UNKNOWN_CIPHER:
    ReportFailure(ReasonOf(REASON_USAGE),
                  "%s %.*s%s: the tool speaks cipher suites 17 (HMAC-SHA256, AES-CBC-128) and 3 "
                  "(HMAC-SHA1, AES-CBC-128)",
                  Name, (int)SHOWN_ARGUMENT, Value, Ellipsis(Value));
    break;
  // The reason depends on the switch, so Name picks the text. Whatever is neither --sim nor
  // --kernel is explained as a switch about the KCS ports; a switch that excludes --lan for
  // another reason needs a branch of its own.
  case SWITCH_NOT_WITH_LAN:
    if (strcmp(Name, "--sim") == 0)
      ReportFailure(ReasonOf(REASON_USAGE),
                    "--sim cannot go with --lan: the one runs against a simulated BMC, the other "
                    "against a BMC on the network");
    else if (strcmp(Name, "--kernel") == 0)
      ReportFailure(ReasonOf(REASON_USAGE),
                    "--kernel cannot go with --lan: the one goes through this machine's IPMI "
                    "device, the other to a BMC on the network");
    else
      ReportFailure(ReasonOf(REASON_USAGE),
                    "%s cannot go with --lan: the network transport reaches the BMC at its LAN "
                    "address, not through the KCS ports",
                    Name);
    break;
  case SWITCH_NEEDS_LAN:
    ReportFailure(ReasonOf(REASON_USAGE),
                  "%s acts only with --lan HOST: without it the run would go to this machine's "
                  "own BMC",
                  Name);
    break;
#endif
  case SWITCH_NOT_HEX:
    ReportFailure(ReasonOf(REASON_USAGE), "%s %s: the value has no hexadecimal digit", Name, Value);
    break;
  // Picks the highest value by kind: FFFF for a port, B for a channel, FF for a slave address. The
  // last arm takes the remaining kinds and speaks of a FRU device number. The four formats must
  // keep the same two conversions, Name then Value, because they share one argument list.
  case SWITCH_TOO_LARGE:
    ReportFailure(ReasonOf(REASON_USAGE),
                  ValueKind == VALUE_PORT      ? "%s %s: above FFFF, the highest I/O port number"
                  : ValueKind == VALUE_CHANNEL ? "%s %s: above B, the highest channel number"
                  : ValueKind == VALUE_CONTROLLER
                      ? "%s %s: above FF, the highest IPMB slave address"
                      : "%s %s: above FF, the highest FRU device number",
                  Name, Value);
    break;
#if BUILD_HAS(BUILDS_WITH_IPMB)
  // The value is wanted in its 8-bit form: 18h is 0001 1000 in binary, shifted left by one it is
  // 0011 0000, which is 30h. The shift leaves the lowest bit 0, hence the demand for an even
  // number.
  case SWITCH_NOT_SLAVE_ADDRESS:
    ReportFailure(ReasonOf(REASON_USAGE),
                  "%s %s: not an IPMB slave address, which is even and not 0 (the 7-bit address "
                  "shifted left, as 30 for 18h)",
                  Name, Value);
    break;
  case SWITCH_BMC_ADDRESS:
    ReportFailure(
        ReasonOf(REASON_USAGE),
        "%s %s: that is the BMC's own address; leave -t out to reach the BMC's FRU devices", Name,
        Value);
    break;
  case SWITCH_NEEDS_TARGET:
    ReportFailure(
        ReasonOf(REASON_USAGE),
        "%s %s: a channel names the way to a controller behind the BMC; give -t ADDR with it", Name,
        Value);
    break;
#endif
  // An empty value gets words of its own, since the other format would show nothing between the
  // switch and the colon. Value[0] can be read even if the caller passed NULL, because NULL was
  // replaced above.
  case SWITCH_NOT_DECIMAL:
    if (Value[0] == 0)
      ReportFailure(ReasonOf(REASON_USAGE), "%s: the value is empty", Name);
    else
      ReportFailure(ReasonOf(REASON_USAGE), "%s %.*s%s: not a decimal number", Name,
                    (int)SHOWN_ARGUMENT, Value, Ellipsis(Value));
    break;
  case SWITCH_SIGNED:
    ReportFailure(ReasonOf(REASON_USAGE),
                  "%s %s: a sign is not taken; the value is a hexadecimal number without one", Name,
                  Value);
    break;
  case SWITCH_SAME_PORT:
    ReportFailure(ReasonOf(REASON_USAGE),
                  "%s %s: the data port and the command/status port would be the same port; -p1 "
                  "and -p2 name two ports",
                  Name, Value);
    break;
  case SWITCH_NOT_ASSIGNMENT:
    ReportFailure(ReasonOf(REASON_USAGE), "%s %.*s%s: give FIELD=VALUE, as board.serial=SN1", Name,
                  (int)SHOWN_ARGUMENT, Value, Ellipsis(Value));
    break;
  // Value is the whole assignment, with '=' as its last character. For "board.serial=" strlen
  // gives 13, so Field is 12 and "%.*s" prints "board.serial".
  case SWITCH_EMPTY_ASSIGNMENT: {
    int Field = (int)strlen(Value) - 1; /* the text before the '=' that ends it */
    // Keeps the field name within the same limit as other shown arguments. It is printed twice
    // below, and there without dots when it is cut.
    if (Field > SHOWN_ARGUMENT)
      Field = SHOWN_ARGUMENT;
    // The argument list uses Value three times: first the assignment as typed, then twice with
    // Field as the precision, so that the advice ends in a switch ready to be typed, as "--clear
    // board.serial".
    ReportFailure(ReasonOf(REASON_USAGE),
                  "%s %.*s%s: the value is empty, which would blank %.*s (an empty shell "
                  "variable?); to blank a field, give --clear %.*s",
                  Name, (int)SHOWN_ARGUMENT, Value, Ellipsis(Value), Field, Value, Field, Value);
    break;
  }
#if BUILD_HAS(BUILDS_WITH_NETWORK)
  // Value is printed as the name of the thing that is set but empty; Name does not appear in this
  // message.
  case SWITCH_EMPTY_PASSWORD:
    ReportFailure(ReasonOf(REASON_USAGE),
                  "%s is set but empty (an unset shell variable?); nothing was sent: with no "
                  "password anyone who sees the login could derive the session's keys. Set it, "
                  "or give --password-file FILE (and --allow-empty-password for an account "
                  "without a password)",
                  Value);
    break;
#endif
  case SWITCH_NOT_FIELD:
    ReportFailure(ReasonOf(REASON_USAGE), "%s %.*s%s: give the field alone, as board.serial", Name,
                  (int)SHOWN_ARGUMENT, Value, Ellipsis(Value));
    break;
  case SWITCH_TOO_MANY:
    ReportFailure(ReasonOf(REASON_USAGE), "%s: at most %d in one run, --set and --clear together",
                  Name, (int)MAX_SETS);
    break;
  // One verdict serves several ranges, told apart by ValueKind. A break inside the conditional
  // blocks leaves the whole switch, so the piece size message at the end is reached by the kinds
  // not handled before it.
  case SWITCH_OUT_OF_RANGE:
#if BUILD_HAS(BUILDS_WITH_TIMEOUT)
    // The number comes from MAX_TIMEOUT but "(a day)" is fixed text, so the two have to be changed
    // together.
    if (ValueKind == VALUE_SECONDS) {
      ReportFailure(ReasonOf(REASON_USAGE),
                    "%s %.*s%s: more than %d seconds (a day); 0 sets no limit", Name,
                    (int)SHOWN_ARGUMENT, Value, Ellipsis(Value), (int)MAX_TIMEOUT);
      break;
    }
#endif
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
    if (ValueKind == VALUE_SIZE) {
      ReportFailure(ReasonOf(REASON_USAGE), "%s %.*s%s: outside 8 to 65535", Name,
                    (int)SHOWN_ARGUMENT, Value, Ellipsis(Value));
      break;
    }
#endif
    ReportFailure(ReasonOf(REASON_USAGE), "%s %.*s%s: outside 8 to 64 (or auto)", Name,
                  (int)SHOWN_ARGUMENT, Value, Ellipsis(Value));
    break;
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  // Value is the other switch, perhaps followed by its argument. A Value ending in " -" means that
  // both want standard input: in "-i -" the length is 4 and the text from offset 2 is " -". The
  // test for more than 2 characters comes first, so that stepping back by 2 cannot leave the
  // string; a plain "-i" fails it and goes on to the comparison with --from.
  case SWITCH_NOT_WITH:
    ReportFailure(ReasonOf(REASON_USAGE), "%s cannot go with %s: %s", Name, Value,
                  strlen(Value) > 2 && strcmp(Value + strlen(Value) - 2, " -") == 0
                      ? "standard input feeds one of them only"
                  : strcmp(Name, "--from") == 0 && strcmp(Value, "-i") == 0
                      ? "each gives the whole image"
                      : "the one makes a whole image, the other changes the one there is");
    break;
  case SWITCH_NEEDS:
    ReportFailure(ReasonOf(REASON_USAGE), "%s acts only with %s", Name, Value);
    break;
#endif
  // Name tells which switch was recognised inside Arg: "--check=1" with Name "--check" gives
  // "--check=1: --check takes no value".
  case SWITCH_TAKES_NO_VALUE:
    ReportFailure(ReasonOf(REASON_USAGE), "%.*s%s: %s takes no value", (int)SHOWN_ARGUMENT, Arg,
                  Ellipsis(Arg), Name);
    break;
  // Name is the switch with the empty file name and Value the one that would go on without it.
  // With "-o" and "-i" the line says that -i would act without it and ends with "leave -o out".
  case SWITCH_EMPTY_BESIDE:
    ReportFailure(ReasonOf(REASON_USAGE),
                  "%s \"\": an empty file name counts as not given, so %s would act without "
                  "it; give the name, or leave %s out",
                  Name, Value, Name);
    break;
#if BUILD_HAS(BUILDS_WITH_BOX)
  // Value is the switch that goes over the devices. For -o and --print beside --list the useful
  // advice is --all, which does read the areas, so that pair is tested first; other combinations
  // are sent to -d for a single device.
  case SWITCH_NOT_WITH_BOX:
    if (strcmp(Value, "--list") == 0 && (strcmp(Name, "-o") == 0 || strcmp(Name, "--print") == 0))
      ReportFailure(ReasonOf(REASON_USAGE),
                    "%s cannot go with --list, which reads no area: --all %s reads every device",
                    Name, Name);
    else
      ReportFailure(ReasonOf(REASON_USAGE),
                    "%s cannot go with %s, which goes over every FRU device the BMC names: give "
                    "-d DEVICE for one device",
                    Name, Value);
    break;
  // The switch is fixed in the text as "--all -o", so Name is not used and Value is the name given
  // to -o.
  case SWITCH_NOT_DIRECTORY:
    ReportFailure(ReasonOf(REASON_USAGE),
                  "--all -o %s: --all saves one file per device into a directory; end the name "
                  "with '/' or name an existing directory",
                  Value);
    break;
#endif
  case SWITCH_NOT_IN_BUILD:
    ReportFailure(ReasonOf(REASON_USAGE), "%s is not available in the %s build", Name,
                  Value); /* the build */
    break;
  // The --kernel counterpart of SWITCH_NOT_WITH_LAN: a Name other than --sim is explained as a
  // switch about the KCS ports.
  case SWITCH_CONFLICT:
    if (strcmp(Name, "--sim") == 0)
      ReportFailure(ReasonOf(REASON_USAGE),
                    "--sim cannot go with --kernel: the one runs against a simulated BMC, the "
                    "other through the kernel's device to the real one");
    else
      ReportFailure(ReasonOf(REASON_USAGE),
                    "%s cannot go with --kernel: the kernel's driver owns the KCS ports then, and "
                    "the tool sends its requests through the driver's device",
                    Name);
    break;
  // Catches a verdict with no case above, including one whose case this build leaves out, so that
  // a refused switch still ends in a usage failure with its name.
  default:
    ReportFailure(ReasonOf(REASON_USAGE), "%s: refused", Name);
    break;
  }
}

void ReportUnknownArgument(const char *Arg, const char *Hint) {
  // The order of the tests matters. NULL comes first because the later ones read Arg[0], and the
  // empty string second, so that Arg[1] is read only when there is a first character; for a lone
  // "-" it is the terminating zero. The hints come before the tests on the prefix, which would
  // otherwise hide them. Two dashes are tested before one, or "--xyz" would be called a switch and
  // not an option.
  if (Arg == NULL)
    ReportFailure(ReasonOf(REASON_USAGE),
                  "no switch given; -o FILE saves the FRU area, -i FILE writes an image into it");
  else if (Arg[0] == 0)
    ReportFailure(ReasonOf(REASON_USAGE), "an empty argument is not a switch");
  else if (Hint != NULL && strcmp(Hint, "--help") == 0)
    ReportFailure(ReasonOf(REASON_USAGE), "%s: unknown %s; did you mean --help?", Arg,
                  Arg[1] == '-' ? "option" : "switch");
  else if (Hint != NULL)
    ReportFailure(ReasonOf(REASON_USAGE),
                  "%.*s%s: unknown option; did you mean %s? --help lists the options",
                  (int)SHOWN_ARGUMENT, Arg, Ellipsis(Arg), Hint);
  else if (Arg[0] == '-' && Arg[1] == '-')
    ReportFailure(ReasonOf(REASON_USAGE), "%.*s%s: unknown option; --help lists the options",
                  (int)SHOWN_ARGUMENT, Arg, Ellipsis(Arg));
  else if (Arg[0] == '-' || Arg[0] == '/')
    ReportFailure(ReasonOf(REASON_USAGE), "%.*s%s: unknown switch", (int)SHOWN_ARGUMENT, Arg,
                  Ellipsis(Arg));
  else
    ReportFailure(ReasonOf(REASON_USAGE), "%.*s%s: not a switch (a switch begins with - or /)",
                  (int)SHOWN_ARGUMENT, Arg, Ellipsis(Arg));
}

// Most is the limit, printed twice; the number of arguments that were given is not passed in and
// so not told.
void ReportTooManyArguments(int Most) {
  ReportFailure(ReasonOf(REASON_USAGE), "more than %d arguments; a command line takes at most %d",
                Most, Most);
}

// The switches are listed as fixed text, so one that comes to need a BMC has to be added here by
// hand.
void ReportAreaFileAlone(void) {
  ReportFailure(ReasonOf(REASON_USAGE),
                "--file FILE works on the file alone: -i, -o, -p1, -p2, -d, --sim, --kernel, "
                "--lan and --write-size need a BMC");
}

// A note and not a failure: such options have nothing to act on in this run, so no reason tag goes
// with it.
void ReportIdleOptions(void) {
  ReportNote("--check, --skip-unchanged, --write-size and --undo-on-failure act only with -i or "
             "--set, --verify with -i, -o or --set");
}

void ReportIdleDryRun(void) {
  ReportNote("--dry-run acts only with -i or --set: this run writes nothing anyway");
}

void ReportSameFileWarning(const char *Filename) {
  ReportWarning("warning: -i and -o name the same file %s: the area is saved into it first, so the "
                "image it holds now is replaced before it is written, and the area gets its own "
                "bytes back",
                Filename);
}

// The same rule about empty names as in SWITCH_EMPTY_BESIDE, but here as a warning, without a
// reason tag.
void ReportNoBackupWarning(void) {
  ReportWarning("warning: -o with an empty name counts as not given: the image is written "
                "without a backup of the area");
}
