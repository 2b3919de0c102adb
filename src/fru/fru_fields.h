// What the run sees and changes of what the FRU says: the --set edits and
// the --print / --json output.
//
// The steps hand each --set of the plan to FruFieldsAddSet, call
// FruFieldsPrepare before anything is sent, and call the edits and the
// print from the steps that read and write the area. The module keeps the parsed edits, the edited
// image and the bytes --print shows at the end of the run; FruFieldsReset frees them.
#ifndef VUDARIDO_FRU_FIELDS_H
#define VUDARIDO_FRU_FIELDS_H

#include "frontend/switch_values.h"
#include "types.h"

enum { FRU_FIELDS_MAX_SETS = MAX_SETS };

void FruFieldsReset(void);

/* Records one --set FIELD=VALUE (kept by pointer: argv outlives the run),
   or with Clear the FIELD of a --clear, which sets it to the empty text. 0
   when FRU_FIELDS_MAX_SETS are already given, or no memory for a --clear. */
INT16 FruFieldsAddSet(const char *pText, BOOL Clear);
/* --print (Json 0) or --json (Json 1). */
void FruFieldsSetPrint(BOOL Json);

BOOL FruFieldsEditing(void);  /* at least one --set */
BOOL FruFieldsPrinting(void); /* --print or --json */

/* Parses every --set against the field names and values. 1, or 0 after a
   reason line: the run must end before it touches anything. */
INT16 FruFieldsPrepare(void);

/* The edits applied to the InSize bytes at pImage, into a buffer of
   Capacity bytes (the module's, valid until FruFieldsReset); *pSize is the
   edited size. Null after a reason line. */
LPBYTE FruFieldsEdit(const BYTE *pImage, DWORD InSize, DWORD Capacity, DWORD *pSize);

/* After an edit refused: 1 when the image itself failed the check (it did
   not parse, or the edited result would not), 0 when the image could not take
   the edit. */
BOOL FruFieldsEditFailedCheck(void);

/* -i with --set: the edits applied to the InSize bytes of the image at
   pImage, the result at most AreaSize bytes. Returns the edited image (the
   module's, valid until FruFieldsReset) with *pSize set, or null after a
   reason line. */
LPBYTE FruFieldsEditImage(const BYTE *pImage, DWORD InSize, WORD AreaSize, DWORD *pSize);

/* Keeps a copy of Size bytes for --print; a later call replaces it. */
void FruFieldsShow(const BYTE *pData, DWORD Size);

/* Prints what FruFieldsShow kept, when --print was given (--json: the run's
   document, run_report.h, prints it at the end). */
void FruFieldsPrintShown(void);
/* What FruFieldsShow kept (null: nothing), with its size in *pSize. */
const BYTE *FruFieldsShown(DWORD *pSize);

#endif
