#include "transports/kcs/transport_kcs.h"

#include <stdio.h>

#include "builds.h"
#include "platform/backend.h"
#include "reports/port_words.h"
#include "reports/reason_text.h"
#include "reports/reasons.h"
#include "transports/ipmb/ipmb.h"
#include "transports/kcs/KCS.h"

/* The entry's state: the settings it was opened with, the KCS module's
   record, the wait polls before the latest exchange began (for its trace
   line), and what was tried in the refused ports' place. */
struct KcsState {
  KcsSettings_T Settings;
  KcsRecord_T Record;
  DWORD PollsBefore;
  const IpmiDevFailure_T *pStandIn;
};

/* One run at a time: the state of the run, or of requests sent without one. */
KcsState g_KcsState;

static KcsState *Of(const TransportState_T *pState) { return (KcsState *)pState; }

TransportState_T *KcsStartState(void) {
  g_KcsState = KcsState();
  KcsUseRecord(&g_KcsState.Record);
#if BUILD_HAS(BUILDS_WITH_IPMB)
  IpmbReset(); /* the bridge's sequence numbers and queue, with the run */
#endif
  return &g_KcsState;
}

/* The back end, then the ports: when the platform will not give them, another
   entry may carry the requests instead. Nothing is sent to the BMC here. */
static TransportState_T *KcsOpen(const void *pSettings) {
  const KcsSettings_T *pKcs = (const KcsSettings_T *)pSettings;
  KcsState *s = (KcsState *)KcsStartState();
  PortAccessError_T Refusal = {};
  BackendResult_T Result;
  s->Settings = *pKcs;
  if (!BackendOpen(pKcs->SimFile, KCS_BMC_DATA, KCS_BMC_CMD_STATUS, &Result)) {
    ReportBackendFailure(pKcs->SimFile, &Result);
    return NULL;
  }
  switch (PortAccessAcquire(KCS_BMC_DATA, KCS_BMC_CMD_STATUS, &Refusal)) {
  case PORT_ACCESS_CLAIMED:
  case PORT_ACCESS_DENIED:
  case PORT_ACCESS_NOT_X86:
    (void)PortsGiveWay(&Refusal, KCS_BMC_DATA, KCS_BMC_CMD_STATUS, &s->pStandIn);
    break;
  default:
    break; // the ports are ours (or no back end: the request says so)
  }
  return s;
}

static INT16 KcsClose(TransportState_T *pState) {
  BackendResult_T Result;
  INT16 Closed = BackendClose(&Result);
  /* What storing the simulated area back noted (nothing without --sim). */
  ReportSaveNotes(Of(pState)->Settings.SimFile, &Result.write);
  if (!Closed) {
    ReportBackendFailure(Of(pState)->Settings.SimFile, &Result);
    return 0;
  }
  return 1;
}

#if BUILD_HAS(BUILDS_WITH_TRACE)
static void KcsTraceWords(const TransportState_T *pState, char *Text, size_t Size) {
  const KcsState *s = Of(pState);
  int n = snprintf(Text, Size, "%lu status polls",
                   (unsigned long)(s->Record.StatusPolls - s->PollsBefore));
#if BUILD_HAS(BUILDS_WITH_IPMB)
  if (n > 0 && (size_t)n < Size - 2) {
    Text[n] = ',';
    Text[n + 1] = ' ';
    if (!IpmbTraceWords(Text + n + 2, Size - (size_t)n - 2))
      Text[n] = 0;
  }
#else
  (void)n;
#endif
}
#endif

/* One request to the BMC itself and its answer. */
static ACCESN_STATUS KcsBmcExchange(const SystemIfcReq_T *pReq, BYTE *pCompletionCode, BYTE *pData,
                                    INT16 *pDataLen) {
  BYTE NetFn, LUN, Cmd;
  DWORD DataLen = (DWORD)*pDataLen;
  if (SendMessage(pReq->netFn, pReq->rsLun, pReq->cmdType, pReq->data, (DWORD)pReq->dataLength) !=
      KCS_OK)
    return ACCESN_ERROR;
  if (GetMessage(&NetFn, &LUN, &Cmd, pCompletionCode, pData, &DataLen) != KCS_OK)
    return ACCESN_ERROR;
  *pDataLen = (INT16)DataLen;
  return ACCESN_OK;
}

/* A request to a controller behind the BMC goes through its receive message
   queue (ipmb.h). */
static ACCESN_STATUS KcsExchange(TransportState_T *pState, const SystemIfcReq_T *pReq,
                                 BYTE *pCompletionCode, BYTE *pData, INT16 *pDataLen) {
  KcsState *s = Of(pState);
  s->PollsBefore = s->Record.StatusPolls;
#if BUILD_HAS(BUILDS_WITH_IPMB)
  if (pReq->rsSa != BMC_SLAVE_ADDR)
    return IpmbBridgeByQueue(KcsBmcExchange, pReq, pCompletionCode, pData, pDataLen);
  IpmbNotBridged();
#endif
  return KcsBmcExchange(pReq, pCompletionCode, pData, pDataLen);
}

static const char *StateName(BYTE Status) {
  switch (Status & KCS_STATE_MASK) {
  case IDLE_STATE:
    return "IDLE";
  case READ_STATE:
    return "READ";
  case WRITE_STATE:
    return "WRITE";
  default:
    return "ERROR";
  }
}

/* Where in the exchange the latest KCS failure happened. */
static void KcsStepWords(const KcsFailure_T *pFailure, char *Text, size_t Size) {
  switch (pFailure->Step) {
  case KCS_STEP_BEFORE_START:
    snprintf(Text, Size, "before the write phase began");
    break;
  case KCS_STEP_AFTER_START:
    snprintf(Text, Size, "in the write phase, after WRITE_START");
    break;
  case KCS_STEP_AFTER_DATA:
    snprintf(Text, Size, "in the write phase, after request byte %lu",
             (unsigned long)pFailure->Index);
    break;
  case KCS_STEP_AFTER_END:
    snprintf(Text, Size, "in the write phase, after WRITE_END");
    break;
  case KCS_STEP_READ_BYTE:
    snprintf(Text, Size, "in the read phase, at answer byte %lu", (unsigned long)pFailure->Index);
    break;
  default:
    snprintf(Text, Size, "in the read phase, at the byte that closes the answer");
    break;
  }
}

#if BUILD_HAS(BUILDS_WITH_JSON)
/* The kind of the latest failed KCS exchange. */
static ReasonTag_T KcsFailureKind(const KcsFailure_T *f) {
  if (f->Kind == KCS_FAIL_NO_PORT_ACCESS)
    return ReasonWithErrno(REASON_KCS_PORTS, f->Access.sysErrno);
  if (f->Kind == KCS_FAIL_NO_MEMORY)
    return ReasonOf(REASON_OUT_OF_MEMORY);
  if (f->StatusRead && f->LastStatus == 0xFF)
    return ReasonOf(REASON_KCS_ERROR);
  switch (f->Kind) {
  case KCS_FAIL_IBF_WAIT:
  case KCS_FAIL_OBF_WAIT:
    return ReasonOf(REASON_KCS_TIMEOUT);
  case KCS_FAIL_STATE:
    return ReasonOf(REASON_KCS_ERROR);
  case KCS_FAIL_BUFFER_FULL:
  case KCS_FAIL_SHORT_ANSWER:
    return ReasonOf(REASON_BMC_ANSWER);
  default:
    return ReasonOf(REASON_OTHER);
  }
}
#endif

/* The latest failed KCS exchange, from the record, in words. */
static void KcsFailureWords(const KcsState *s, char *Text, size_t Size) {
  const KcsFailure_T *f = &s->Record.LastFailure;
  char Where[64];
  unsigned Status = f->LastStatus;

  if (f->Kind == KCS_FAIL_NO_PORT_ACCESS) {
    char Why[REASON_PART * 2];
    PortRefusalWords(&f->Access, KCS_BMC_DATA, KCS_BMC_CMD_STATUS, Why, sizeof Why, s->pStandIn);
    snprintf(Text, Size, "nothing was sent: %s", Why);
    return;
  }
  if (f->Kind == KCS_FAIL_NO_MEMORY) {
    /* The answer's buffer is had only after the request went in: the BMC
       has carried it out. */
    if (f->Step == KCS_STEP_BEFORE_START)
      snprintf(Text, Size, "out of memory for the KCS frame buffer; nothing was sent");
    else
      snprintf(Text, Size,
               "out of memory for the KCS answer buffer; the request was delivered and the BMC "
               "carried it out, but its answer was not read");
    return;
  }
  if (f->StatusRead && f->LastStatus == 0xFF) {
    snprintf(Text, Size,
             "the status register reads 0xFF: no BMC answers at ports 0x%03X/0x%03X (check "
             "-p1/-p2)",
             (unsigned)KCS_BMC_DATA, (unsigned)KCS_BMC_CMD_STATUS);
    return;
  }
  KcsStepWords(f, Where, sizeof Where);
  switch (f->Kind) {
  case KCS_FAIL_IBF_WAIT:
    if (f->Step == KCS_STEP_BEFORE_START)
      snprintf(Text, Size,
               "the BMC stayed busy (IBF set) for %d seconds before the write phase; nothing was "
               "written to either port (status 0x%02X)",
               (int)KCS_WAIT_SECONDS, Status);
    else
      snprintf(Text, Size,
               "the BMC did not take a byte within %d seconds (IBF stayed set) %s (status 0x%02X)",
               (int)KCS_WAIT_SECONDS, Where, Status);
    break;
  case KCS_FAIL_OBF_WAIT:
    snprintf(Text, Size,
             "the BMC delivered no answer byte within %d seconds (OBF stayed clear) %s (status "
             "0x%02X)",
             (int)KCS_WAIT_SECONDS, Where, Status);
    break;
  case KCS_FAIL_STATE:
    snprintf(Text, Size, "the interface was in %s state %s (status 0x%02X)",
             StateName(f->LastStatus), Where, Status);
    break;
  case KCS_FAIL_BUFFER_FULL:
    /* Index is the buffer's size: a header of 3 bytes, the data, and one
       byte more than the longest answer (KCSReadBMCData). */
    snprintf(Text, Size, "the answer was longer than the %lu data byte%s this request allows",
             (unsigned long)(f->Index - 4), f->Index - 4 == 1 ? "" : "s");
    break;
  case KCS_FAIL_SHORT_ANSWER:
    snprintf(Text, Size, "the answer ended after %lu bytes, before its 3-byte header was complete",
             (unsigned long)f->Index);
    break;
  default:
    snprintf(Text, Size, "KCS transport failure %lu", (unsigned long)f->Code);
    break;
  }
}

#if !BUILD_HAS(BUILDS_WITH_TRACE)
#define KCS_TRACE_WORDS NULL
#else
#define KCS_TRACE_WORDS KcsTraceWords
#endif

/* The latest failed exchange, from the state's record: its words and kind. */
static ReasonTag_T KcsDescribeFailure(const TransportState_T *pState, char *Text, size_t Size) {
#if BUILD_HAS(BUILDS_WITH_IPMB)
  if (IpmbDescribeFailure(Text, Size))
    return IpmbFailureTag();
#endif
  KcsFailureWords(Of(pState), Text, Size);
#if BUILD_HAS(BUILDS_WITH_JSON)
  return KcsFailureKind(&Of(pState)->Record.LastFailure);
#else
  return ReasonOf(REASON_OTHER);
#endif
}

const Transport_T KCS_TRANSPORT = {
    "kcs", "BMC", KcsOpen, KcsExchange, KcsClose, KcsDescribeFailure, KCS_TRACE_WORDS};
