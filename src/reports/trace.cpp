#include "reports/trace.h"

#include <stdio.h>

#include "reports/reason_text.h"
#include "reports/reasons.h"
#include "transports/FRU.h"
#include "transports/transport.h"

BOOL g_TraceOn = 0;

void TraceSetOn(BOOL On) { g_TraceOn = On; }

/* "trace: <transport> " on standard error, after what standard output holds. */
static void Begin(const char *Transport, const char *Arrow) {
  FlushStandardOutput();
  fprintf(stderr, "trace: %s %s ", Transport, Arrow);
}

static void Bytes(const BYTE *pData, INT16 Length) {
  INT16 i;
  for (i = 0; i < Length; i++)
    fprintf(stderr, " %02X", (unsigned)pData[i]);
}

/* The name of a FRU command, or "" for another. */
static const char *CommandName(const SystemIfcReq_T *pReq) {
  if (pReq->netFn != NETFN_STORAGE_REQ)
    return "";
  switch (pReq->cmdType) {
  case CMD_GET_FRU_INV_AREA_INFO:
    return " Get FRU Inventory Area Info";
  case CMD_READ_FRU_DATA:
    return " Read FRU Data";
  case CMD_WRITE_FRU_DATA:
    return " Write FRU Data";
  default:
    return "";
  }
}

void TraceRequest(const char *Transport, const SystemIfcReq_T *pReq) {
  Begin(Transport, "->");
  /* A request to a controller behind the BMC names it. */
  if (pReq->rsSa != BMC_SLAVE_ADDR)
    fprintf(stderr, "to 0x%02X on channel %u: ", (unsigned)pReq->rsSa, (unsigned)pReq->busType);
  fprintf(stderr, "NetFn 0x%02X LUN %u cmd 0x%02X%s:", (unsigned)pReq->netFn, (unsigned)pReq->rsLun,
          (unsigned)pReq->cmdType, CommandName(pReq));
  Bytes(pReq->data, pReq->dataLength);
  fputc('\n', stderr);
  fflush(stderr);
}

void TraceAnswer(const Transport_T *pEntry, const void *pState, const SystemIfcReq_T *pReq,
                 ACCESN_STATUS Status, BYTE CompletionCode, const BYTE *pData, INT16 DataLen,
                 DWORD Microseconds) {
  char Words[REASON_TEXT];
  Begin(pEntry->name, "<-");
  if (Status == ACCESN_OK) {
    fprintf(stderr, "cmd 0x%02X completion code 0x%02X (%s):", (unsigned)pReq->cmdType,
            (unsigned)CompletionCode,
            CompletionCode == 0 ? "ok" : CompletionCodeMeaning(CompletionCode, pReq->cmdType));
    Bytes(pData, DataLen);
  } else {
    /* "no answer" only when none came: a refused login, say, is a failure
       the BMC answered. */
    BYTE Kind = ReasonTagKind(pEntry->describeFailure(pState, Words, sizeof Words));
    BOOL Silent = Kind == REASON_KCS_TIMEOUT || Kind == REASON_LAN_NO_ANSWER ||
                  Kind == REASON_LAN_SESSION_LOST || Kind == REASON_IPMB_NO_ANSWER;
    fputs(Silent ? "no answer: " : "failed: ", stderr);
    PutEscaped(Words, stderr);
  }
  fprintf(stderr, " in %lu.%03lu ms", (unsigned long)(Microseconds / 1000),
          (unsigned long)(Microseconds % 1000));
  if (pEntry->traceWords != NULL) {
    pEntry->traceWords(pState, Words, sizeof Words);
    fprintf(stderr, ", %s", Words);
  }
  fputc('\n', stderr);
  fflush(stderr);
}
