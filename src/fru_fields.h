// The steps that see and change what the FRU says: --print / --json, --set
// and the offline run on an area file (--file).
//
// The front end hands each --set to FruFieldsAddSet while it parses, calls
// FruFieldsPrepare once the command line is accepted, and calls the steps
// from the run. The module keeps the parsed edits, the edited image and the
// bytes --print shows at the end of the run; FruFieldsReset frees them.
#ifndef VUDARIDO_FRU_FIELDS_H
#define VUDARIDO_FRU_FIELDS_H

#include "area_read.h"
#include "types.h"

enum { FRU_FIELDS_MAX_SETS = 64 };

void FruFieldsReset(void);

/* Records one --set value (kept by pointer: argv outlives the run). 0 when
   FRU_FIELDS_MAX_SETS are already given. */
INT16 FruFieldsAddSet(const char *pAssignment);
/* 1 when no more --set can be recorded. */
BOOL FruFieldsSetsFull(void);
/* --print (Json 0) or --json (Json 1). */
void FruFieldsSetPrint(BOOL Json);

BOOL FruFieldsEditing(void);  /* at least one --set */
BOOL FruFieldsPrinting(void); /* --print or --json */

/* Parses every --set against the field names and values. 1, or 0 after a
   reason line: the run must end before it touches anything. */
INT16 FruFieldsPrepare(void);

/* -i with --set: the edits applied to the InSize bytes of the image at
   pImage, the result at most AreaSize bytes. Returns the edited image (the
   module's, valid until FruFieldsReset) with *pSize set, or null after a
   reason line. */
LPBYTE FruFieldsEditImage(const BYTE *pImage, DWORD InSize, WORD AreaSize, DWORD *pSize);

/* Keeps a copy of Size bytes for --print; a later call replaces it. */
void FruFieldsShow(const BYTE *pData, DWORD Size);

/* --print without -i, -o or --set: reads the area into pArea (AreaSize
   bytes) and keeps it for the print. 1, or 0 after a reason line. */
INT16 FruFieldsReadForPrint(AreaReader_T *pReader, LPBYTE pArea, WORD AreaSize);

/* --set without -i: edits the area in place. pArea holds AreaSize bytes, as
   read already when AreaRead, else it is read first. Then the edits, the
   check of the result, the writing of the pieces that changed (PieceSize
   bytes each) and their verification, each with its result line. 1, or 0
   after the error line and a reason. */
INT16 FruFieldsEditArea(AreaReader_T *pReader, LPBYTE pArea, WORD AreaSize, BOOL AreaRead,
                        BYTE PieceSize);

/* Prints what FruFieldsShow kept, when --print or --json was given. */
void FruFieldsPrintShown(void);

/* The whole run on an area file, no BMC and no port access: the file is the
   FRU area. Check: --check was given (an edit always checks). Returns the
   exit status. */
int FruFieldsRunOnFile(const char *Filename, BOOL Check);

#endif
