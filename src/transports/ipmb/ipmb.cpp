#include "transports/ipmb/ipmb.h"

#include <stdio.h>
#include <string.h>

#include "platform/io_access.h"
#include "reports/reasons.h"
#include "transports/session.h"

IpmbFailure_T IPMB_LastFailure;
IpmbCounts_T IPMB_LastCounts;

static BYTE m_Seq = 0;
static BOOL m_Drained = 0;       /* the receive queue was emptied before the first request */
static BOOL m_ChecksumSaid = 0;  /* a wrong checksum was said on standard error */
static BOOL m_LatestBridged = 0; /* the latest exchange went through the bridge */

void IpmbReset(void) {
  m_Seq = 0;
  m_Drained = 0;
  m_ChecksumSaid = 0;
  m_LatestBridged = 0;
  memset(&IPMB_LastFailure, 0, sizeof IPMB_LastFailure);
  memset(&IPMB_LastCounts, 0, sizeof IPMB_LastCounts);
}

BYTE IpmbNextSeq(void) {
  m_Seq = (BYTE)((m_Seq + 1) & IPMB_SEQ_MASK);
  return m_Seq;
}

void IpmbBegin(const SystemIfcReq_T *pReq) {
  memset(&IPMB_LastFailure, 0, sizeof IPMB_LastFailure);
  memset(&IPMB_LastCounts, 0, sizeof IPMB_LastCounts);
  IPMB_LastFailure.Address = pReq->rsSa;
  IPMB_LastFailure.Channel = pReq->busType;
  IPMB_LastFailure.Cmd = pReq->cmdType;
  m_LatestBridged = 1;
}

ACCESN_STATUS IpmbFail(BYTE Kind) {
  IPMB_LastFailure.Kind = Kind;
  IPMB_LastFailure.Dropped = IPMB_LastCounts.Dropped;
  return ACCESN_ERROR;
}

ACCESN_STATUS IpmbDeliver(const IpmbAnswer_T *pAnswer, BYTE *pCompletionCode, BYTE *pData,
                          INT16 *pDataLen) {
  if (pAnswer->DataLen >= *pDataLen) {
    IPMB_LastFailure.Capacity = *pDataLen;
    return IpmbFail(IPMB_FAIL_ANSWER_LONGER);
  }
  *pCompletionCode = pAnswer->CompletionCode;
  if (pAnswer->DataLen > 0)
    memcpy(pData, pAnswer->pData, (size_t)pAnswer->DataLen);
  *pDataLen = pAnswer->DataLen;
  return ACCESN_OK;
}

/* One application request to the BMC itself through Exchange. */
static ACCESN_STATUS AskBmc(IpmbExchange_T Exchange, BYTE Cmd, BYTE *pReqData, INT16 ReqLength,
                            BYTE *pCompletionCode, BYTE *pAnswer, INT16 *pAnswerLen) {
  SystemIfcReq_T Req;
  Req.cmdType = Cmd;
  Req.rsSa = BMC_SLAVE_ADDR;
  Req.busType = 0;
  Req.netFn = IPMB_NETFN_APP;
  Req.rsLun = 0;
  Req.data = pReqData;
  Req.dataLength = ReqLength;
  IPMB_LastCounts.Exchanges++;
  return Exchange(&Req, pCompletionCode, pAnswer, pAnswerLen);
}

/* Get Message answer data: the channel byte, then the frame. */
enum { GET_MESSAGE_CAPACITY = 1 + IPMB_MAX_FRAME + 64 + 1, FLAGS_CAPACITY = 2 };

/* The next message of the receive queue into pMessage: 1 with *pLength
   set, 0 when the queue is empty (or the BMC refuses), -1 when the
   exchange failed. */
static BOOL IsLengthRefusal(BYTE Code) {
  return Code == IPMB_CC_INVALID_LENGTH || Code == IPMB_CC_LENGTH_EXCEEDED ||
         Code == IPMB_CC_CANNOT_RETURN;
}

/* What TakeMessage found besides a message, an empty queue and a failed
   exchange: a message the BMC will not hand over for its length (its code
   in *pCode). A BMC may then keep it at the head of the queue for good;
   the queue is cleared (Clear Message Flags), or no later answer could
   come through. */
enum { MESSAGE_TOO_LONG = 2 };

static INT16 TakeMessage(IpmbExchange_T Exchange, BYTE *pMessage, INT16 *pLength, BYTE *pCode) {
  BYTE Clear = IPMB_CLEAR_RECEIVE_QUEUE, Ignored[FLAGS_CAPACITY];
  INT16 IgnoredLength = FLAGS_CAPACITY;
  *pLength = GET_MESSAGE_CAPACITY;
  if (AskBmc(Exchange, IPMB_CMD_GET_MESSAGE, NULL, 0, pCode, pMessage, pLength) != ACCESN_OK)
    return -1;
  if (*pCode == 0 && *pLength >= 1)
    return 1;
  if (!IsLengthRefusal(*pCode))
    return 0;
  if (AskBmc(Exchange, IPMB_CMD_CLEAR_MESSAGE_FLAGS, &Clear, 1, pCode + 1, Ignored,
             &IgnoredLength) != ACCESN_OK)
    return -1;
  return MESSAGE_TOO_LONG;
}

/* Messages left in the receive queue before the run's first bridged request
   (answers to requests of an earlier run that ran out of time) go unread by
   it; read and dropped here, a bounded number. */
static BOOL DrainQueue(IpmbExchange_T Exchange) {
  BYTE Message[GET_MESSAGE_CAPACITY];
  BYTE Codes[2];
  INT16 Length, k, Got;
  for (k = 0; k < IPMB_DRAIN_MAX; k++) {
    Got = TakeMessage(Exchange, Message, &Length, Codes);
    if (Got < 0)
      return 0;
    if (Got != 1)
      break;
  }
  m_Drained = 1;
  return 1;
}

/* A wrong checksum over the system interface: said once, not relied on. */
static void NoteChecksum(const IpmbAnswer_T *pAnswer) {
  if (pAnswer->ChecksumsOk)
    return;
  if (m_ChecksumSaid)
    return;
  m_ChecksumSaid = 1;
  ReportNote("the answer of the controller at 0x%02X carries a wrong IPMB checksum; taken as the "
             "BMC handed it (not every BMC fills the checksums in on its system interface)",
             (unsigned)pAnswer->RsSa);
}

ACCESN_STATUS IpmbBridgeByQueue(IpmbExchange_T Exchange, const SystemIfcReq_T *pReq,
                                BYTE *pCompletionCode, BYTE *pData, INT16 *pDataLen) {
  BYTE Send[1 + IPMB_MAX_FRAME + 64];
  BYTE Message[GET_MESSAGE_CAPACITY];
  BYTE Answer[FLAGS_CAPACITY];
  BYTE Code = 0;
  BYTE Codes[2];
  BYTE Seq;
  INT16 Length, FrameLength, Got;
  DWORD Goal;
  IpmbAnswer_T Parsed;

  IpmbBegin(pReq);
  if (pReq->rsSa == BMC_SLAVE_ADDR)
    return IpmbFail(IPMB_FAIL_TOO_DEEP);
  if (!m_Drained && !DrainQueue(Exchange))
    return IpmbFail(IPMB_FAIL_EXCHANGE);
  Seq = IpmbNextSeq();
  /* No tracking: the frame comes from the BMC's own address and the system
     software's LUN, so that the controller's answer lands in the BMC's
     receive message queue. */
  Send[0] = (BYTE)(pReq->busType & IPMB_CHANNEL_MASK);
  FrameLength =
      IpmbBuildRequest(pReq, BMC_SLAVE_ADDR, IPMB_SMS_LUN, Seq, Send + 1, (INT16)(sizeof Send - 1));
  if (FrameLength == 0)
    return IpmbFail(IPMB_FAIL_TOO_LONG);
  Length = FLAGS_CAPACITY;
  if (AskBmc(Exchange, IPMB_CMD_SEND_MESSAGE, Send, (INT16)(FrameLength + 1), &Code, Answer,
             &Length) != ACCESN_OK)
    return IpmbFail(IPMB_FAIL_EXCHANGE);
  /* A BMC that finds the frame too long for the bus says so as it would of
     a FRU request too long for the controller: the code goes up as the
     request's, and the steps shrink their pieces. */
  if (IsLengthRefusal(Code)) {
    *pCompletionCode = Code;
    *pDataLen = 0;
    return ACCESN_OK;
  }
  if (Code != 0) {
    IPMB_LastFailure.CompletionCode = Code;
    return IpmbFail(IPMB_FAIL_SEND_REFUSED);
  }
  Goal = Sec() + IPMB_WAIT_SECONDS;
  for (;;) {
    Length = FLAGS_CAPACITY;
    if (AskBmc(Exchange, IPMB_CMD_GET_MESSAGE_FLAGS, NULL, 0, &Code, Answer, &Length) != ACCESN_OK)
      return IpmbFail(IPMB_FAIL_EXCHANGE);
    if (Code == 0 && Length >= 1 && (Answer[0] & IPMB_FLAG_MESSAGE_WAITING) != 0) {
      while ((Got = TakeMessage(Exchange, Message, &Length, Codes)) == 1) {
        /* Message[0] is the channel it came from (and its privilege). */
        if (IpmbParseAnswer(Message + 1, (INT16)(Length - 1), BMC_SLAVE_ADDR, &Parsed) &&
            (Message[0] & IPMB_CHANNEL_MASK) == (pReq->busType & IPMB_CHANNEL_MASK) &&
            IpmbAnswers(&Parsed, pReq, Seq)) {
          NoteChecksum(&Parsed);
          return IpmbDeliver(&Parsed, pCompletionCode, pData, pDataLen);
        }
        IPMB_LastCounts.Dropped++;
      }
      if (Got < 0)
        return IpmbFail(IPMB_FAIL_EXCHANGE);
      /* The queue held only this request's answer (it was emptied before
         the run's first): too long for the BMC to hand over, which goes up
         as the request's own code, so that the steps shrink their pieces. */
      if (Got == MESSAGE_TOO_LONG) {
        *pCompletionCode = Codes[0];
        *pDataLen = 0;
        return ACCESN_OK;
      }
    }
    if (Sec() >= Goal)
      return IpmbFail(IPMB_FAIL_NO_ANSWER);
  }
}

#if BUILD_HAS(BUILDS_WITH_JSON)
ReasonTag_T IpmbFailureTag(void) {
  switch (IPMB_LastFailure.Kind) {
  case IPMB_FAIL_SEND_REFUSED:
    return ReasonWithCode(REASON_IPMB_SEND_REFUSED, IPMB_LastFailure.CompletionCode);
  case IPMB_FAIL_NO_ANSWER:
    return ReasonOf(REASON_IPMB_NO_ANSWER);
  case IPMB_FAIL_ANSWER_LONGER:
    return ReasonOf(REASON_BMC_ANSWER);
  default:
    return ReasonOf(REASON_IPMB_FAILED);
  }
}
#else
ReasonTag_T IpmbFailureTag(void) { return ReasonOf(REASON_IPMB_FAILED); }
#endif

BOOL IpmbDescribeFailure(char *Text, size_t Size) {
  const IpmbFailure_T *f = &IPMB_LastFailure;
  char Dropped[96] = "";
  if (!m_LatestBridged || f->Kind == IPMB_FAIL_NONE || f->Kind == IPMB_FAIL_EXCHANGE)
    return 0;
  if (f->Dropped != 0)
    snprintf(Dropped, sizeof Dropped, "; %lu other message%s dropped%s", (unsigned long)f->Dropped,
             f->Dropped == 1 ? "" : "s",
             f->BadChecksums != 0 ? ", some for a wrong IPMB checksum" : "");
  switch (f->Kind) {
  case IPMB_FAIL_TOO_LONG:
    snprintf(Text, Size, "the request is too long for one IPMB message; nothing was sent");
    break;
  case IPMB_FAIL_SEND_REFUSED:
    snprintf(Text, Size,
             "the BMC did not pass the request on to the controller at 0x%02X on channel %u: Send "
             "Message answered completion code 0x%02X",
             (unsigned)f->Address, (unsigned)f->Channel, (unsigned)f->CompletionCode);
    break;
  case IPMB_FAIL_NO_ANSWER:
    snprintf(Text, Size,
             "no answer from the controller at 0x%02X on channel %u within %d seconds after the "
             "BMC passed the request on%s",
             (unsigned)f->Address, (unsigned)f->Channel, (int)IPMB_WAIT_SECONDS, Dropped);
    break;
  case IPMB_FAIL_ANSWER_LONGER:
    snprintf(Text, Size,
             "the answer of the controller at 0x%02X was longer than the %d data byte%s this "
             "request allows",
             (unsigned)f->Address, (int)(f->Capacity - 1), f->Capacity - 1 == 1 ? "" : "s");
    break;
  default:
    snprintf(Text, Size, "0x%02X is the BMC's own address: it is not behind the BMC",
             (unsigned)f->Address);
    break;
  }
  return 1;
}

BOOL IpmbTraceWords(char *Text, size_t Size) {
  if (!m_LatestBridged)
    return 0;
  snprintf(Text, Size, "bridged to 0x%02X on channel %u: %lu requests to the BMC, %lu dropped",
           (unsigned)IPMB_LastFailure.Address, (unsigned)IPMB_LastFailure.Channel,
           (unsigned long)IPMB_LastCounts.Exchanges, (unsigned long)IPMB_LastCounts.Dropped);
  return 1;
}

void IpmbNotBridged(void) { m_LatestBridged = 0; }
