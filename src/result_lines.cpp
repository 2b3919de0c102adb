#include "result_lines.h"

#include <stdio.h>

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
    {"MISUSE", "  ERROR: Incorrect usage for %s switch"},
};

void PrintResultLine(INT16 Line) { printf("%s\n", RESULT_LINES[Line].Text); }

void PrintMisuseLine(const char *Name) {
  printf(RESULT_LINES[RESULT_MISUSE].Text, Name);
  printf("\n\n");
}
