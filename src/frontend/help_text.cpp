#include "frontend/help_text.h"

#include <stdio.h>
#include <string.h>

#include "builds.h"
#include "frontend/switches.h"
#include "fru/fru_decode.h"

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

/* The usage lines: each option's usage, a new line where a row says so
   (SWITCH_NEW_LINE). A build leaves out the options it does not serve,
   closing the gaps: each build's lines are the Linux build's without its
   options, and a line left empty goes. */
void PrintHelpUsageOptions(void) {
  BOOL Shown = 0; /* the line has an option of this build */
  const SwitchDef_T *pSwitch;
  for (pSwitch = SWITCHES; pSwitch->Name != NULL; pSwitch++) {
    if ((pSwitch->Flags & SWITCH_IN_USAGE) != 0)
      continue;
    if ((pSwitch->Flags & SWITCH_NEW_LINE) != 0 && Shown) {
      printf("\n");
      Shown = 0;
    }
    if (!SwitchServed(pSwitch))
      continue;
    printf(Shown ? " %s" : "                  %s", pSwitch->Usage);
    Shown = 1;
  }
  printf("\n\n");
}

/* The entry: its usage without the brackets and dots ("    --name VALUE
   -  ") and the first line of its text, then the lines that continue it
   under the first. */
static void PrintOptionEntry(const SwitchDef_T *pSwitch) {
  enum { HEAD = 16 };
  const char *pUsage = pSwitch->Usage + 1, *pText = pSwitch->Help;
  int Length = 0, Depth = 0; /* up to the bracket that closes the first */
  for (; pUsage[Length] != 0 && (pUsage[Length] != ']' || Depth != 0); Length++)
    Depth += (pUsage[Length] == '[') - (pUsage[Length] == ']');
  printf("    %-*.*s%s", (int)HEAD, Length, pUsage, Length <= HEAD ? " -  " : " - ");
  for (;;) {
    const char *pEnd = strchr(pText, '\n');
    if (pEnd == NULL) {
      printf("%s\n", pText);
      return;
    }
    printf("%.*s\n                        ", (int)(pEnd - pText), pText);
    pText = pEnd + 1;
  }
}

void PrintHelpOptions(void) {
  const SwitchDef_T *pSwitch;
  printf("\n  Options:\n\n");
  for (pSwitch = SWITCHES; pSwitch->Name != NULL; pSwitch++) {
    if ((pSwitch->Flags & SWITCH_IN_USAGE) != 0 || !SwitchServed(pSwitch) || pSwitch->Help == NULL)
      continue;
    PrintOptionEntry(pSwitch);
    if (pSwitch->Target == TARGET_SET)
      PrintSetFields();
  }
  printf("\n  Examples:\n\n");
  printf("    vudarido --file fru.bin --print\n");
  printf("    vudarido -o backup.bin --set board.serial=SN-0001 --set product.asset=RACK7\n");
  printf(
      "    for sn in SN-0001 SN-0002; do vudarido -i template.bin --set board.serial=$sn; done\n");
#if BUILD_HAS(BUILDS_WITH_NETWORK)
  if (SwitchServed(SwitchFind("--lan")))
    printf("    vudarido --lan 10.0.0.5 --user admin --password-file pw.txt -o backup.bin\n");
#endif
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  if (SwitchServed(SwitchFind("--from")))
    printf("    vudarido --file fru.bin --json | vudarido --from - --file copy.bin\n");
#endif
}
