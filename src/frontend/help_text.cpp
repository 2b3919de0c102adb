#include "frontend/help_text.h"

#include <stdio.h>
#include <string.h>

#include "fru/fru_decode.h"
#include "transports/transport.h"

/* 1 when this build serves the option of the transport Name (a build lists
   only the options it serves). */
static INT16 Serves(const char *Name) { return TransportServes(Name); }

/* The network options are shown by the builds that have the network
   transport (VUDARIDO_NETWORK); the pre-OS builds refuse them, and their
   words would only take room there. */

/* The --set fields from the one table of them, grouped by area
   ("board.date|mfg|..."), wrapped at the bars and commas under the option. */
static void PrintSetFields(void) {
  enum { WIDTH = 57 };
  char Text[512];
  size_t n = (size_t)snprintf(Text, sizeof Text, "FIELD: ");
  for (INT16 Area = FRU_AREA_CHASSIS; Area <= FRU_AREA_PRODUCT && n < sizeof Text; Area++) {
    n += FruSetFieldGroup(Area, Text + n, (DWORD)(sizeof Text - n));
    n += (size_t)snprintf(Text + n, sizeof Text - n, ", ");
  }
  if (n < sizeof Text)
    snprintf(Text + n, sizeof Text - n, "AREA.custom.N, AREA.custom.add (a new one)");
  size_t Start = 0, Length = strlen(Text);
  while (Length - Start > WIDTH) {
    size_t End = Start + WIDTH, Next = End;
    for (size_t i = Start; i < Start + WIDTH; i++) {
      if (Text[i] == '|')
        End = Next = i + 1;
      else if (Text[i] == ',' && Text[i + 1] == ' ')
        End = i + 1, Next = i + 2;
    }
    printf("                        %.*s\n", (int)(End - Start), Text + Start);
    Start = Next;
  }
  printf("                        %s\n", Text + Start);
}

/* The usage line's --json and --trace, in the builds that have them (the DOS
   build leaves both out to fit its code segment, and refuses them). */
#if defined(VUDARIDO_NO_JSON)
#define JSON_USAGE ""
#else
#define JSON_USAGE "[--json] "
#endif
#if defined(VUDARIDO_NO_TRACE)
#define TRACE_USAGE ""
#else
#define TRACE_USAGE "[--trace] "
#endif

void PrintHelpUsageOptions(void) {
  printf("                  [--check] [--skip-unchanged] [--verify] [--write-size N]\n");
#if !defined(VUDARIDO_NO_WRITE_RECOVERY)
  printf("                  [--write-size auto] [--undo-on-failure]\n");
#endif
  printf("                  %s%s[--print] " JSON_USAGE "[--set FIELD=VALUE]...\n",
         Serves("kernel") ? "[--kernel] " : "", Serves("sim") ? "[--sim FILE] " : "");
#ifdef VUDARIDO_NETWORK
  printf("                  [--lan HOST[:PORT] [--user NAME] [--password-file FILE]\n");
  printf("                  [--cipher N] [--kg-file FILE]]\n");
#endif
  printf("                  [--clear FIELD]... [--file FILE] [--dry-run] " TRACE_USAGE
         "[--help] [--version]\n\n");
}

void PrintHelpOptions(void) {
  printf("\n  Options:\n\n");
  if (Serves("sim")) {
    printf("    --sim FILE       -  Use a simulated BMC whose FRU area holds the bytes of FILE;\n");
    printf("                        what the run writes into the area is stored back into FILE\n");
  }
  printf("    --check          -  Check the image's FRU format before writing it\n");
  printf("    --skip-unchanged -  Write only the 64-byte pieces that differ from the area\n");
  printf("    --verify         -  Read the area back after writing and compare it; with -o,\n");
  printf("                        read it twice and keep the old backup if the reads differ\n");
  printf("    --write-size N   -  Write pieces of at most N bytes (8 to 64, default 64), for\n");
  printf("                        BMCs that refuse larger writes\n");
#if !defined(VUDARIDO_NO_WRITE_RECOVERY)
  printf("    --write-size auto - Pieces of 64 bytes, and smaller (32, 16, 8) from a piece\n");
  printf("                        the BMC refuses for its size\n");
  printf("    --undo-on-failure - When a write fails half-way, write the old bytes back\n");
  printf("                        and read them back\n");
#endif
  if (Serves("kernel")) {
    printf("    --kernel         -  Go through the kernel's IPMI device (/dev/ipmi0), not the\n");
    printf("                        KCS ports; for a system whose ipmi_si driver holds them\n");
  }
  printf("    --print          -  Show what the FRU says, after the run's own lines: the area\n");
  printf("                        as read, or with -i the image as it will be written\n");
#if !defined(VUDARIDO_NO_JSON)
  printf("    --json           -  Show it as one JSON document instead, with the run's\n");
  printf("                        outcome, alone on standard output; the banner and the\n");
  printf("                        result lines go to standard error (implies --print)\n");
#endif
  printf("    --set FIELD=VALUE - Change a field before the check and the write; repeatable.\n");
  printf("                        With -i the image in memory; without, the area is read,\n");
  printf("                        edited, checked, written where it changed and verified.\n");
  PrintSetFields();
  printf("    --clear FIELD    -  Blank a text field, as --set does (an empty --set value\n");
  printf("                        is refused)\n");
#ifdef VUDARIDO_NETWORK
  printf("    --lan HOST[:PORT] - Reach the BMC over its network port (IPMI 2.0 RMCP+, UDP\n");
  printf("                        623 unless PORT is given; [IPv6] in brackets)\n");
  printf("    --user NAME      -  The BMC account (default: the null user); reading needs\n");
  printf("                        the user privilege, writing the operator privilege\n");
  printf("    --password-file FILE - The password is FILE's first line (- reads standard\n");
  printf("                        input); else IPMI_PASSWORD, else it is asked for\n");
  printf("    --cipher N       -  Cipher suite 17 or 3 (default: 17, falling back to 3);\n");
  printf("                        0 and 1 are refused: they protect nothing\n");
  printf("    --kg-file FILE   -  The BMC key (40 hex digits or its text), for a BMC that\n");
  printf("                        has one\n");
#endif
  printf("    --file FILE      -  No BMC, no ports: FILE is the FRU area, for --print, --set\n");
  printf("                        (FILE replaced whole) and --check\n");
  printf("    --dry-run        -  With -i or --set: read the area and check, list the pieces\n");
  printf("                        and the fields that would change, write nothing (-o still\n");
  printf("                        saves)\n");
#if !defined(VUDARIDO_NO_TRACE)
  printf("    --trace          -  Show every request and answer on standard error\n");
#endif
  printf("    --help           -  Show this text\n");
  printf("    --version        -  Show the version\n");
  printf("\n  Examples:\n\n");
  printf("    vudarido --file fru.bin --print\n");
  printf("    vudarido -o backup.bin --set board.serial=SN-0001 --set product.asset=RACK7\n");
  printf(
      "    for sn in SN-0001 SN-0002; do vudarido -i template.bin --set board.serial=$sn; done\n");
#ifdef VUDARIDO_NETWORK
  printf("    vudarido --lan 10.0.0.5 --user admin --password-file pw.txt -o backup.bin\n");
#endif
}
