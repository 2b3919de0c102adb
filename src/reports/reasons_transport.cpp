// Reasons about the FRU requests: the completion codes, a failed request
// (its transport's words), and what the read and write steps ran into.
#include <stdio.h>
#include <string.h>

#include "box/sdr.h"
#include "builds.h"
#include "frontend/switch_values.h"
#include "platform/signals.h"
#include "reports/reason_text.h"
#include "reports/reasons.h"
#include "transports/FRU.h"
#include "transports/transport.h"

/* ----------------------------------------------------------------------- */
/* Completion codes (IPMI 2.0, completion codes; FRU inventory commands)   */

typedef struct CodeMeaning_T {
  BYTE Code;
  const char *Meaning;
} CodeMeaning_T;

static const CodeMeaning_T m_GenericCodes[] = {
    {0xC0, "node busy"},
    {0xC1, "invalid command"},
    {0xC2, "command invalid for given LUN"},
    {0xC3, "timeout while processing command"},
    {0xC4, "out of space"},
    {0xC5, "reservation canceled or invalid reservation ID"},
    {0xC6, "request data truncated"},
    {0xC7, "request data length invalid"},
    {0xC8, "request data field length limit exceeded"},
    {0xC9, "parameter out of range"},
    {0xCA, "cannot return number of requested data bytes"},
    {0xCB, "requested sensor, data, or record not present"},
    {0xCC, "invalid data field in request"},
    {0xCD, "command illegal for specified sensor or record type"},
    {0xCE, "command response could not be provided"},
    {0xCF, "cannot execute duplicated request"},
    {0xD0, "SDR repository in update mode"},
    {0xD1, "device in firmware update mode"},
    {0xD2, "BMC initialization or initialization agent in progress"},
    {0xD3, "destination unavailable"},
    {0xD4, "insufficient privilege level"},
    {0xD5, "command not supported in present state"},
    {0xD6, "command sub-function disabled or unavailable"},
    {0xFF, "unspecified error"},
};

const char *CompletionCodeMeaning(BYTE Code, BYTE Cmd) {
  size_t i;
  /* The command-specific codes of the FRU commands. */
  if (Cmd == CMD_WRITE_FRU_DATA && Code == 0x80)
    return "write-protected offset";
  if ((Cmd == CMD_WRITE_FRU_DATA || Cmd == CMD_READ_FRU_DATA) && Code == 0x81)
    return "FRU device busy";
  for (i = 0; i < sizeof(m_GenericCodes) / sizeof(m_GenericCodes[0]); i++)
    if (m_GenericCodes[i].Code == Code)
      return m_GenericCodes[i].Meaning;
  return Code >= 0x01 && Code <= 0x7E ? "OEM completion code" : "command-specific code";
}

void ReportRequestFailure(void) {
  const FruFailure_T *f = &g_Session.LastRequest;
  char What[64];
  char Why[REASON_TEXT];
  char Tries[48] = "";
  ReasonTag_T Tag = ReasonOf(REASON_BMC_ANSWER);

  switch (f->Cmd) {
  case CMD_GET_FRU_INV_AREA_INFO:
    snprintf(What, sizeof What, "Get FRU Inventory Area Info for FRU device 0x%02X",
             (unsigned)g_Session.Target.DeviceId);
    break;
  case CMD_READ_FRU_DATA:
  case CMD_WRITE_FRU_DATA:
    snprintf(What, sizeof What, "%s at offset 0x%04X (%u bytes)",
             f->Cmd == CMD_READ_FRU_DATA ? "Read FRU Data" : "Write FRU Data", (unsigned)f->Offset,
             (unsigned)f->CountAsked);
    break;
#if BUILD_HAS(BUILDS_WITH_BOX)
  case CMD_GET_SDR_REPOSITORY_INFO:
    snprintf(What, sizeof What, "Get SDR Repository Info");
    break;
  case CMD_RESERVE_SDR_REPOSITORY:
    snprintf(What, sizeof What, "Reserve SDR Repository");
    break;
  case CMD_GET_SDR:
    snprintf(What, sizeof What, "Get SDR of record 0x%04X (%u bytes)", (unsigned)f->Offset,
             (unsigned)f->CountAsked);
    break;
#endif
  default:
    snprintf(What, sizeof What, "command 0x%02X", (unsigned)f->Cmd);
    break;
  }
  if (f->Tries > 1)
    snprintf(Tries, sizeof Tries, " to each of %u tries within %d seconds", (unsigned)f->Tries,
             (int)FRU_BUSY_SECONDS);
  switch (f->Kind) {
  case FRU_FAIL_TRANSPORT:
#if BUILD_HAS(BUILDS_WITH_TIMEOUT)
    if (TransportDeadlinePassed()) {
      snprintf(Why, sizeof Why,
               "not sent: the run's time limit of %lu seconds passed (--timeout SECONDS; 0 sets "
               "none), so the step ends here",
               (unsigned long)TransportDeadline());
      Tag = ReasonOf(REASON_TIME_LIMIT);
      break;
    }
#endif
    Tag = g_Session.pTransport->describeFailure(g_Session.pState, Why, sizeof Why);
    break;
  case FRU_FAIL_COMPLETION:
    Tag = ReasonWithCode(REASON_BMC_COMPLETION, f->CompletionCode);
    snprintf(Why, sizeof Why, "the %s answered completion code 0x%02X (%s)%s",
             g_Session.pTransport->answerer, (unsigned)f->CompletionCode,
             CompletionCodeMeaning(f->CompletionCode, f->Cmd), Tries);
    break;
  case FRU_FAIL_SHORT_ANSWER:
    snprintf(Why, sizeof Why, "the answer carried fewer data bytes than the command returns");
    break;
  case FRU_FAIL_COUNT_MISMATCH:
    snprintf(Why, sizeof Why, "the BMC reports %u bytes written of %u sent", (unsigned)f->CountGot,
             (unsigned)f->CountAsked);
    break;
  case FRU_FAIL_BAD_COUNT:
    snprintf(Why, sizeof Why,
             "the answer claims %u bytes, more than arrived or were asked for (%u)",
             (unsigned)f->CountGot, (unsigned)f->CountAsked);
    break;
  case FRU_FAIL_ZERO_COUNT:
    snprintf(Why, sizeof Why, "the BMC returned no data bytes");
    break;
  case FRU_FAIL_INVALID_ARGUMENT:
    Tag = ReasonOf(REASON_OTHER);
    snprintf(Why, sizeof Why, "a count of %u bytes is outside 1 to 64; nothing sent",
             (unsigned)f->CountAsked);
    break;
  default:
    Tag = ReasonOf(REASON_OTHER);
    snprintf(Why, sizeof Why, "unknown failure");
    break;
  }
  (void)Tag; /* a build without --json keeps no tag */
  ReportFailure(Tag, "%s: %s", What, Why);
}

void ReportReadSizeShrunk(BYTE RefusedSize, BYTE Code, BYTE TakenSize) {
  ReportNote("the BMC refused Read FRU Data of %u bytes (completion code 0x%02X, %s); it "
             "takes %u bytes per request",
             (unsigned)RefusedSize, (unsigned)Code, CompletionCodeMeaning(Code, CMD_READ_FRU_DATA),
             (unsigned)TakenSize);
}

#if BUILD_HAS(BUILDS_WITH_NETWORK)
void ReportSuiteFallback(BYTE Status, BOOL Opened) {
  /* A login that failed with suite 3 too has no session to speak of. */
  if (Opened)
    ReportNote("the BMC refused cipher suite 17 (RMCP+ status 0x%02X); the session uses suite 3 "
               "(--cipher 3 says so at once)",
               (unsigned)Status);
  else
    ReportNote("the BMC refused cipher suite 17 (RMCP+ status 0x%02X); the login went on with "
               "suite 3",
               (unsigned)Status);
}
#endif

void ReportReadInterrupted(int Signal, DWORD Done, DWORD Length) {
  ReportFailure(ReasonSignal(Signal), "stopped by %s after reading %lu of %lu bytes of the area",
                InterruptSignalName(Signal), (unsigned long)Done, (unsigned long)Length);
}

void ReportWriteInterrupted(int Signal, WORD Done, WORD Total, DWORD EndOffset, WORD Written,
                            WORD Skipped) {
  if (Done == 0) {
    ReportFailure(ReasonSignal(Signal),
                  "stopped by %s before the first of %u pieces; the area is unchanged",
                  InterruptSignalName(Signal), (unsigned)Total);
    return;
  }
  ReportFailure(ReasonSignal(Signal),
                "stopped by %s after piece %u of %u: offsets 0x0000 to 0x%04lX hold the image "
                "(%u pieces written, %u already right), pieces %u to %u were not sent",
                InterruptSignalName(Signal), (unsigned)Done, (unsigned)Total,
                (unsigned long)(EndOffset - 1), (unsigned)Written, (unsigned)Skipped,
                (unsigned)(Done + 1), (unsigned)Total);
}

void ReportWriteSizeRefused(WORD Offset, BYTE Count, BYTE Code) {
  char Advice[64];
  /* Half the refused size, but never below the smallest piece the option
     takes; a BMC that refuses that one cannot be helped by it. */
  if (Count > MIN_WRITE_SIZE)
    snprintf(Advice, sizeof Advice, "; try --write-size %u (or auto)",
             (unsigned)(Count / 2 >= MIN_WRITE_SIZE ? Count / 2 : MIN_WRITE_SIZE));
  else
    snprintf(Advice, sizeof Advice, "; it refuses even the smallest piece --write-size allows");
  ReportFailure(ReasonWithCode(REASON_BMC_WRITE_SIZE, Code),
                "Write FRU Data at offset 0x%04X (%u bytes): the BMC refused a write of %u bytes "
                "(completion code 0x%02X, %s); nothing from offset 0x%04X on was written%s",
                (unsigned)Offset, (unsigned)Count, (unsigned)Count, (unsigned)Code,
                CompletionCodeMeaning(Code, CMD_WRITE_FRU_DATA), (unsigned)Offset, Advice);
}

#if BUILD_HAS(BUILDS_WITH_UNDO)
void ReportUndo(INT16 Undone, DWORD End, WORD Pieces) {
  if (Undone > 0)
    ReportWarning("undone: %u piece%s written back; offsets 0x0000 to 0x%04lX read back as they "
                  "were before the write, so the area is back to what it was",
                  (unsigned)Pieces, Pieces == 1 ? "" : "s", (unsigned long)(End - 1));
  else if (Undone == 0)
    ReportWarning("the undo failed: offsets 0x0000 to 0x%04lX may still hold parts of the new "
                  "image; the area is not back to what it was",
                  (unsigned long)(End - 1));
  else
    ReportWarning("not undone, since a signal stopped the run: offsets 0x0000 to 0x%04lX may "
                  "hold parts of the new image",
                  (unsigned long)(End - 1));
}
#endif

void ReportWriteSizeShrunk(BYTE RefusedSize, BOOL ByCode, BYTE Code, BYTE Written, BYTE TakenSize) {
  if (ByCode)
    ReportNote("the BMC refused Write FRU Data of %u bytes (completion code 0x%02X, %s); it "
               "takes %u bytes per request",
               (unsigned)RefusedSize, (unsigned)Code,
               CompletionCodeMeaning(Code, CMD_WRITE_FRU_DATA), (unsigned)TakenSize);
  else
    ReportNote("the BMC wrote %u of the %u bytes of a Write FRU Data; it takes %u bytes per "
               "request",
               (unsigned)Written, (unsigned)RefusedSize, (unsigned)TakenSize);
}

/* Get FRU Inventory Area Info, access method bit 0 (IPMI 2.0): set when the
   device is accessed by words. Sizes and offsets stay bytes either way. The
   device is named in hexadecimal, as -d takes it: "-d 10" is 0x10. */
enum { FRU_ACCESS_BY_WORDS = 0x01 };

void ReportAreaSize(BYTE Device, WORD Size, BYTE AccessMethod) {
  ReportNote("FRU device 0x%02X: %u bytes, %s access", (unsigned)Device, (unsigned)Size,
             (AccessMethod & FRU_ACCESS_BY_WORDS) != 0 ? "word" : "byte");
}
