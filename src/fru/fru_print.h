// Printing a decoded FRU image on standard output (`--print`, `--json`).
//
// Text for people: one line per field, indented under its area. JSON for
// scripts: one document whose field names stay as they are (the keys `--set`
// takes: board.serial is "board": {"serial": ...}), every field as
// {"encoding": ..., "value": ...} with binary values in hex, and the problems
// of a damaged image each with its offset.
#ifndef VUDARIDO_FRU_PRINT_H
#define VUDARIDO_FRU_PRINT_H

#include "types.h"

enum FruPrintFormat_E { FRU_PRINT_TEXT = 0, FRU_PRINT_JSON = 1 };

/* Decodes the Size bytes at pImage and prints them in the chosen format. A
 * damaged image is printed as far as it decodes, with its problems. Returns 1
 * when the image has no problem, else 0; either way it was printed. */
INT16 PrintFruImage(const BYTE *pImage, DWORD Size, INT16 Format);

/* The members of the JSON document alone, one level in, without its braces
 * and with no comma after the last: the --json run's document adds its own
 * (run_report.h). Returns what PrintFruImage does. */
INT16 PrintFruJsonMembers(const BYTE *pImage, DWORD Size);

#endif
