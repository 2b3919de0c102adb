#include "reports/result_lines.h"

#include <stdio.h>

#include "reports/run_report.h"

const ResultLine_T RESULT_LINES[RESULT_LINE_COUNT] = {
    {"QUERY_FAILED", "  ERROR: Get FRU Inventory Area Info Command FAILED!"},
    {"ZERO_SIZE", "  ERROR: FRU Iventory Area size must not be zero!"},
    {"OUT_OF_MEMORY", "  ERROR: Out of memory!"},
    {"SAVED", "  FRU Repository File Created Successfully!"},
    {"SAVE_FAILED", "  ERROR: Writing FRU data to file!"},
    {"UPDATED", "  FRU Repository Updated Successfully!"},
    {"UPDATE_FAILED", "  ERROR: Writing updating FRU data!"},
    {"VERIFIED", "  FRU Repository Verified Successfully!"},
    {"VERIFY_FAILED", "  ERROR: Verifying FRU data!"},
    {"CHECKED", "  FRU Image Format Check Passed!"},
    {"CHECK_FAILED", "  ERROR: FRU image format check failed!"},
    {"EDIT_REFUSED", "  ERROR: Changing FRU field!"},
    {"TOO_LARGE", "  ERROR: Filesize exceeds FRU Inventory Area size!"},
    {"FILE_SEEK_FAILED", "  ERROR: unable to adjust file pointer!"},
    {"FILE_EMPTY", "  ERROR: filesize is calculated as zero!"},
    {"FILE_READ_FAILED", "  ERROR: unable to read the whole file!"},
    {"MISUSE", "  ERROR: Incorrect usage for %s switch"},
    {"DRY_RUN", "  FRU Repository Update Dry Run: %u of %u pieces would be written"},
};

void PrintDefinedText(const char *Text) { fputs(Text, RunReportLines()); }

/* One line and its newline, kept for the --json document. */
static void PrintLine(const char *Line) {
  fprintf(RunReportLines(), "%s\n", Line);
  RunReportResult(Line);
}

void PrintResultLine(INT16 Line) { PrintLine(RESULT_LINES[Line].Text); }

void PrintMisuseLine(const char *Name) {
  printf(RESULT_LINES[RESULT_MISUSE].Text, Name);
  printf("\n\n");
}

void PrintDryRunLine(WORD Pieces, WORD Total) {
  char Line[96];
  snprintf(Line, sizeof Line, RESULT_LINES[RESULT_DRY_RUN].Text, (unsigned)Pieces, (unsigned)Total);
  PrintLine(Line);
}
