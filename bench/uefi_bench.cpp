// vudarido-bench.efi: whole runs of the tool (VudaridoMain) inside the UEFI
// firmware, timed with the tool's own clock (the calibrated time-stamp
// counter of src/platform/uefi/uefi_clock.cpp).
//
//   vudarido-bench.efi RESULTS ROUNDS "ARGS" ["ARGS" ...]
//
// Each ARGS is one command line of the tool. Round 0 runs each once untimed
// (it warms the emulator's translation cache as it would any cache); rounds 1
// to ROUNDS run them in turn. Every run adds a line "round line microseconds
// status" to the file RESULTS. The tool's own output goes to standard output.
// Then ROUNDS safe replacements of a 65535-byte file alone (WriteWholeFile,
// what a save does after reading the area) add lines with line number 99.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/VUDARIDO.h"
#include "../src/platform/file_write.h"
#include "../src/platform/uefi/uefi.h"

enum { MAX_WORDS = 32, LINE = 512, FILE_BYTES = 65535, FILE_LINE = 99 };

static int Split(const char *Line, char *pCopy, char **Argv) {
  int Argc = 0;
  char *p = pCopy;
  strcpy(pCopy, Line);
  Argv[Argc++] = (char *)"vudarido";
  while (*p != 0 && Argc < MAX_WORDS) {
    while (*p == ' ')
      *p++ = 0;
    if (*p == 0)
      break;
    Argv[Argc++] = p;
    while (*p != 0 && *p != ' ')
      p++;
  }
  Argv[Argc] = NULL;
  return Argc;
}

/* A count in decimal, or -1. */
static int Count(const char *Text) {
  int Value = 0;
  if (*Text == 0)
    return -1;
  for (; *Text != 0; Text++) {
    if (*Text < '0' || *Text > '9' || Value > 10000)
      return -1;
    Value = Value * 10 + (*Text - '0');
  }
  return Value;
}

int UefiProgramMain(int argc, char **argv) {
  int Rounds = argc >= 4 ? Count(argv[2]) : -1;
  FILE *pResults;
  int Round, k;
  if (Rounds < 0) {
    fprintf(stderr, "usage: vudarido-bench RESULTS ROUNDS \"ARGS\" [\"ARGS\" ...]\n");
    return 2;
  }
  pResults = fopen(argv[1], "w");
  if (pResults == NULL) {
    fprintf(stderr, "vudarido-bench: cannot create %s\n", argv[1]);
    return 1;
  }
  for (Round = 0; Round <= Rounds; Round++) {
    for (k = 3; k < argc; k++) {
      static char Copy[LINE];
      char *Argv[MAX_WORDS + 1];
      int n, Status;
      UINT64 Start, End;
      if (strlen(argv[k]) >= LINE)
        return 2;
      n = Split(argv[k], Copy, Argv);
      Start = UefiMicroseconds();
      Status = VudaridoMain(n, Argv);
      End = UefiMicroseconds();
      fprintf(pResults, "%d %d %lu %d\n", Round, k - 3, (unsigned long)(End - Start), Status);
    }
  }
  {
    BYTE *pData = (BYTE *)calloc(FILE_BYTES, 1);
    for (Round = 1; pData != NULL && Round <= Rounds; Round++) {
      FileWriteError_T Error;
      UINT64 Start = UefiMicroseconds();
      INT16 Done = WriteWholeFile("replaced.bin", pData, FILE_BYTES, &Error);
      UINT64 End = UefiMicroseconds();
      fprintf(pResults, "%d %d %lu %d\n", Round, FILE_LINE, (unsigned long)(End - Start),
              Done ? 0 : 1);
    }
    free(pData);
  }
  return fclose(pResults) == 0 ? 0 : 1;
}
