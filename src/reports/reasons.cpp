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

#if BUILD_HAS(BUILDS_WITH_QUIET)
/* --quiet: notes are kept for the document but not said. */
static BOOL m_Quiet = 0;
#else
enum { m_Quiet = 0 };
#endif

void FlushStandardOutput(void) {
  errno = 0;
  if (fflush(stdout) != 0 && m_StandardOutputErrno == 0)
    m_StandardOutputErrno = errno != 0 ? errno : -1;
}

void ReasonsReset(void) {
  m_StandardOutputErrno = 0;
#if BUILD_HAS(BUILDS_WITH_QUIET)
  m_Quiet = 0;
#endif
  m_ReasonText[0] = 0;
}

#if BUILD_HAS(BUILDS_WITH_BOX)
const char *ReasonsLatest(void) { return m_ReasonText; }
#endif

int StandardOutputErrno(void) { return m_StandardOutputErrno > 0 ? m_StandardOutputErrno : 0; }

#if BUILD_HAS(BUILDS_WITH_QUIET)
void ReasonsSetQuiet(BOOL Quiet) { m_Quiet = Quiet; }
BOOL ReasonsQuiet(void) { return m_Quiet; }
#endif

#if BUILD_HAS(BUILDS_WITH_JSON)

/* The name of each kind (reason_kinds.h). */
typedef struct KindName_T {
  BYTE Kind;
  const char *Name;
} KindName_T;
static const KindName_T m_KindNames[] = {
    {REASON_USAGE, "usage"},
    {REASON_FILE_OPEN, "file.open"},
    {REASON_FILE_NOT_REGULAR, "file.not_regular"},
    {REASON_FILE_READ, "file.read"},
    {REASON_FILE_EMPTY, "file.empty"},
    {REASON_FILE_SAVE, "file.save"},
    {REASON_FILE_STORE, "file.store"},
    {REASON_SIM_FILE, "sim.file"},
    {REASON_LOCK_BUSY, "lock.busy"},
    {REASON_LOCK_UNSAFE, "lock.unsafe"},
    {REASON_LOCK_FAILED, "lock.failed"},
    {REASON_IMAGE_TOO_LARGE, "image.too_large"},
    {REASON_IMAGE_CHECK, "image.check"},
    {REASON_EDIT, "edit.refused"},
    {REASON_DESCRIPTION, "description.refused"},
    {REASON_BMC_COMPLETION, "bmc.completion_code"},
    {REASON_BMC_WRITE_SIZE, "bmc.write_size"},
    {REASON_BMC_ANSWER, "bmc.answer"},
    {REASON_VERIFY_MISMATCH, "verify.mismatch"},
    {REASON_READ_UNSTABLE, "read.unstable"},
    {REASON_AREA_CHANGED, "area.changed_meanwhile"},
    {REASON_INTERRUPTED, "interrupted"},
    {REASON_TIME_LIMIT, "run.time_limit"},
    {REASON_KCS_PORTS, "kcs.ports"},
    {REASON_KCS_TIMEOUT, "kcs.timeout"},
    {REASON_KCS_ERROR, "kcs.error"},
    {REASON_KERNEL_DEVICE, "kernel.device"},
    {REASON_LAN_PASSWORD, "lan.password"},
    {REASON_LAN_SETTINGS, "lan.settings"},
    {REASON_LAN_UNSAFE_SUITE, "lan.unsafe_suite"},
    {REASON_LAN_ADDRESS, "lan.address"},
    {REASON_LAN_SOCKET, "lan.socket"},
    {REASON_LAN_NO_ANSWER, "lan.no_answer"},
    {REASON_LAN_NO_RMCPP, "lan.no_rmcpp"},
    {REASON_LAN_SUITE_REFUSED, "lan.suite_refused"},
    {REASON_LAN_UNKNOWN_USER, "lan.login.unknown_user"},
    {REASON_LAN_WRONG_PASSWORD, "lan.login.wrong_password"},
    {REASON_LAN_WRONG_KEY, "lan.login.wrong_key"},
    {REASON_LAN_PRIVILEGE, "lan.login.privilege"},
    {REASON_LAN_BUSY, "lan.busy"},
    {REASON_LAN_REFUSED, "lan.login.refused"},
    {REASON_LAN_SESSION_LOST, "lan.session_lost"},
    {REASON_SDR, "sdr.repository"},
    {REASON_IPMB_SEND_REFUSED, "ipmb.send_refused"},
    {REASON_IPMB_NO_ANSWER, "ipmb.no_answer"},
    {REASON_IPMB_FAILED, "ipmb.failed"},
    {REASON_OUT_OF_MEMORY, "memory"},
    {REASON_STDOUT, "stdout"},
    {REASON_OTHER, "other"},
};

const char *ReasonKindName(BYTE Kind) {
  for (size_t i = 0; i < sizeof m_KindNames / sizeof m_KindNames[0]; i++)
    if (m_KindNames[i].Kind == Kind)
      return m_KindNames[i].Name;
  return NULL;
}
#endif

/* The line on standard error, after what standard output holds. */
static void SayReason(void) {
  FlushStandardOutput();
  fputs("vudarido: ", stderr);
  PutEscaped(m_ReasonText, stderr);
  fputc('\n', stderr);
}

#if BUILD_HAS(BUILDS_WITH_JSON) || BUILD_HAS(BUILDS_WITH_QUIET)
/* The reason's text into m_ReasonText; kept for the document as a failure
   (IsFailure, with Tag) or a note (when Keep), and said unless Quiet. */
static void Reason(BOOL IsFailure, ReasonTag_T Tag, BOOL Keep, BOOL Quiet, const char *Format,
                   va_list Args) {
  vsnprintf(m_ReasonText, sizeof m_ReasonText, Format, Args);
  if (IsFailure || Keep)
    RunReportReason(IsFailure, Tag, m_ReasonText);
  if (!Quiet)
    SayReason();
}

#if BUILD_HAS(BUILDS_WITH_JSON)
void ReportFailure(ReasonTag_T Tag, const char *Format, ...) {
  va_list args;
  va_start(args, Format);
  Reason(1, Tag, 1, 0, Format, args);
  va_end(args);
}
#endif

void ReportFailureText(const char *Format, ...) {
  va_list args;
  va_start(args, Format);
  Reason(0, 0, 0, 0, Format, args);
  va_end(args);
}

void ReportNote(const char *Format, ...) {
  va_list args;
  va_start(args, Format);
  Reason(0, 0, 1, m_Quiet, Format, args);
  va_end(args);
}

void ReportWarning(const char *Format, ...) {
  va_list args;
  va_start(args, Format);
  Reason(0, 0, 1, 0, Format, args);
  va_end(args);
}
#else
/* A build with neither --json nor --quiet: every line is said alike. */
void ReportFailureText(const char *Format, ...) {
  va_list args;
  va_start(args, Format);
  vsnprintf(m_ReasonText, sizeof m_ReasonText, Format, args);
  va_end(args);
  SayReason();
}
#endif

const char *SystemErrorText(int Errno) { return strerror(Errno); }
