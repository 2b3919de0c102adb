#include "reasons.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "run_report.h"

/* The text of one reason, as formatted; a path of up to PATH_MAX and words. */
static char m_ReasonText[8192];

void ReportReason(const char *Format, ...) {
  va_list args;
  va_start(args, Format);
  vsnprintf(m_ReasonText, sizeof m_ReasonText, Format, args);
  va_end(args);
  RunReportReason(m_ReasonText);
  fflush(stdout);
  fputs("vudarido: ", stderr);
  PutEscaped(m_ReasonText, stderr);
  fputc('\n', stderr);
}

const char *SystemErrorText(int Errno) { return strerror(Errno); }
