// The run's outcome for scripts and for a dry run: each result line, each
// reason, the pieces written (or, in a dry run, those that would be) and the
// --set fields that change.
//
// With --json the tool's defined lines (banner, result lines) go to standard
// error, and standard output carries one JSON document alone: the FRU keys of
// the image shown, when there is one, and "run" with the outcome kept here.
// In a dry run each piece and each change is also said on standard error as
// it is known. Nothing is kept unless one of the two was asked for.
#ifndef VUDARIDO_RUN_REPORT_H
#define VUDARIDO_RUN_REPORT_H

#include <stdio.h>

#include "reports/reason_kinds.h"
#include "types.h"

/* Back to the start-up state: nothing kept, defined lines on standard output. */
void RunReportReset(void);

/* The run's mode, once its command line was accepted: Json keeps the outcome
   for the document and moves the defined lines to standard error; DryRun
   says each piece and change on standard error. */
void RunReportBegin(BOOL Json, BOOL DryRun);

/* Whether the run prints the --json document. */
BOOL RunReportJson(void);

/* Where the tool's defined lines go: standard output, standard error with --json. */
FILE *RunReportLines(void);

/* A result or error line as printed (its two leading spaces dropped in the
   document); a reason line's text (without "vudarido: "): a failure's with
   its tag (reason_kinds.h), or a note's. */
void RunReportResult(const char *Line);
void RunReportReason(BOOL IsFailure, ReasonTag_T Tag, const char *Text);
/* A Write FRU Data piece sent and acknowledged, or in a dry run one that
   would be sent. */
void RunReportPiece(WORD Offset, BYTE Length);
/* A field that changes (Field as --set names it, or a description's key
   path); pOld null when the field is new, pNew null when it goes. */
void RunReportChange(const char *Field, const char *pOld, const char *pNew);

/* With --json: the document on standard output, the FRU keys of the Size
   bytes at pImage (null: none was shown) and the run's outcome with
   ExitStatus. Nothing without --json. */
void RunReportPrint(int ExitStatus, const BYTE *pImage, DWORD Size);
/* The same with the members pMembers prints (each followed by a comma) in
   place of the FRU keys: the devices of --list and --all. */
void RunReportPrintMembers(int ExitStatus, void (*pMembers)(void));

#endif
