#include "reports/reasons.h"
#include "builds.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "reports/run_report.h"

/* The text of one reason, as formatted; a path of up to PATH_MAX and words.
   The DOS build, whose paths are at most 80 characters and whose data must
   fit one 64 KB segment, sets a smaller size. */
#if !defined(VUDARIDO_REASON_TEXT)
#define VUDARIDO_REASON_TEXT 8192
#endif
static char m_ReasonText[VUDARIDO_REASON_TEXT];

/* The error of the first flush of standard output that failed; 0 while none
   did. A later flush of the same stream reports nothing more. */
static int m_StandardOutputErrno = 0;

void FlushStandardOutput(void) {
  errno = 0;
  if (fflush(stdout) != 0 && m_StandardOutputErrno == 0)
    m_StandardOutputErrno = errno != 0 ? errno : -1;
}

void ReasonsReset(void) {
  m_StandardOutputErrno = 0;
  m_ReasonText[0] = 0;
}

#if BUILD_HAS(BUILDS_WITH_BOX)
const char *ReasonsLatest(void) { return m_ReasonText; }
#endif

int StandardOutputErrno(void) { return m_StandardOutputErrno > 0 ? m_StandardOutputErrno : 0; }

void ReportReason(const char *Format, ...) {
  va_list args;
  va_start(args, Format);
  vsnprintf(m_ReasonText, sizeof m_ReasonText, Format, args);
  va_end(args);
  RunReportReason(m_ReasonText);
  FlushStandardOutput();
  fputs("vudarido: ", stderr);
  PutEscaped(m_ReasonText, stderr);
  fputc('\n', stderr);
}

const char *SystemErrorText(int Errno) { return strerror(Errno); }
