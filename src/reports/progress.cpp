/*
 * Redraws one byte count in place on standard error; ProgressBegin decides once whether it shows,
 * and the later calls obey that.
 */
#include "reports/progress.h"
#include "reports/reasons.h"

#include <stdio.h>
#include <unistd.h>

namespace {
const DWORD kMinBytes = 4 * 64; // below this a transfer takes no noticeable time
bool g_active = false;
const char *g_label = "";
DWORD g_total = 0;
} // namespace

void ProgressBegin(const char *Label, DWORD Total) {
  g_active = Total > kMinBytes && !ReasonsQuiet() && isatty(STDERR_FILENO);
  // Only the pointer is kept, so Label must stay valid until the last ProgressUpdate.
  g_label = Label;
  g_total = Total;
  ProgressUpdate(0);
}

void ProgressUpdate(DWORD Done) {
  if (!g_active)
    return;
  FlushStandardOutput();
  fprintf(stderr, "\r  %s: %lu of %lu bytes", g_label, (unsigned long)Done, (unsigned long)g_total);
  fflush(stderr);
}

void ProgressEnd(void) {
  if (!g_active)
    return;
  // Returns to column 0 and erases the count, so the next message starts on an empty line.
  fputs("\r\033[K", stderr);
  fflush(stderr);
  g_active = false;
}
