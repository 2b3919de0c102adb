// The result and error lines a run prints on standard output, one per query
// or step, each exactly as the tool defines it. tests/result_lines.txt holds
// the same lines for the tests and runners that look for them.
#ifndef VUDARIDO_RESULT_LINES_H
#define VUDARIDO_RESULT_LINES_H

#include "types.h"

enum ResultLine_E {
  RESULT_QUERY_FAILED = 0,
  RESULT_ZERO_SIZE,
  RESULT_OUT_OF_MEMORY,
  RESULT_SAVED,
  RESULT_SAVE_FAILED,
  RESULT_UPDATED,
  RESULT_UPDATE_FAILED,
  RESULT_VERIFIED,
  RESULT_VERIFY_FAILED,
  RESULT_CHECKED,
  RESULT_CHECK_FAILED,
  RESULT_EDIT_REFUSED, /* a --set the editor refused; the image itself passes the check */
  RESULT_TOO_LARGE,
  RESULT_FILE_SEEK_FAILED, /* the image file's size could not be measured */
  RESULT_FILE_EMPTY,
  RESULT_FILE_READ_FAILED,
  RESULT_MISUSE,  /* a format: %s is the switch; a blank line follows it */
  RESULT_DRY_RUN, /* a format: the pieces that would be written, of how many */
  RESULT_LINE_COUNT
};

typedef struct ResultLine_T {
  const char *Key;  /* the line's name in tests/result_lines.txt */
  const char *Text; /* the line without its newline */
} ResultLine_T;
extern const ResultLine_T RESULT_LINES[RESULT_LINE_COUNT];

/* The lines go to standard output, or to standard error under --json
   (run_report.h), which also keeps each result line for its document. */

/* Prints line Line (a ResultLine_E other than the formats) and a newline. */
void PrintResultLine(INT16 Line);
/* "  ERROR: Incorrect usage for <Name> switch" and a blank line. */
void PrintMisuseLine(const char *Name);
/* The dry run's line: Pieces of Total would be written. */
void PrintDryRunLine(WORD Pieces, WORD Total);
/* Text the tool defines that is no result line (the banner), as given. */
void PrintDefinedText(const char *Text);

#endif
