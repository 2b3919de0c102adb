// The IPMB frame alone (ipmb.h), without state: the network transport's
// library takes it too.
#include <string.h>

#include "checksum.h"
#include "transports/ipmb/ipmb.h"

INT16 IpmbBuildRequest(const SystemIfcReq_T *pReq, BYTE RqSa, BYTE RqLun, BYTE RqSeq, BYTE *pOut,
                       INT16 Cap) {
  INT16 Length = (INT16)(pReq->dataLength + IPMB_REQUEST_OVERHEAD);
  if (pReq->dataLength < 0 || Length > Cap)
    return 0;
  pOut[0] = pReq->rsSa;
  pOut[1] = (BYTE)((pReq->netFn << 2) | (pReq->rsLun & IPMB_LUN_MASK));
  pOut[2] = ZeroChecksum(pOut, 2);
  pOut[3] = RqSa;
  pOut[4] = (BYTE)(((RqSeq & IPMB_SEQ_MASK) << 2) | (RqLun & IPMB_LUN_MASK));
  pOut[5] = pReq->cmdType;
  if (pReq->dataLength > 0)
    memcpy(pOut + 6, pReq->data, (size_t)pReq->dataLength);
  pOut[Length - 1] = ZeroChecksum(pOut + 3, (size_t)(Length - 4));
  return Length;
}

/* Whether the NetFn in a netFn/LUN byte is that of an answer (odd). */
static BOOL IsAnswerNetFn(BYTE NetFnLun) {
  return ((NetFnLun >> 2) & IPMB_NETFN_RESPONSE_BIT) != 0;
}

BOOL IpmbParseAnswer(const BYTE *pFrame, INT16 Length, BYTE RqSa, IpmbAnswer_T *pOut) {
  /* A whole frame starts with the address it goes to and an answer's NetFn;
     a frame without rqSA starts with the NetFn, and no answer's NetFn/LUN
     byte equals an address whose NetFn (its upper six bits) is even, as
     every requester's here is. */
  BOOL Whole = Length >= IPMB_ANSWER_OVERHEAD && pFrame[0] == RqSa && IsAnswerNetFn(pFrame[1]);
  const BYTE *p = Whole ? pFrame + 1 : pFrame;
  INT16 Rest = (INT16)(Whole ? Length - 1 : Length); /* from netFn/rqLUN on */
  BYTE Header[2];
  if (Rest < IPMB_ANSWER_OVERHEAD - 1)
    return 0;
  pOut->RqSa = RqSa;
  pOut->NetFn = (BYTE)(p[0] >> 2);
  pOut->RqLun = (BYTE)(p[0] & IPMB_LUN_MASK);
  pOut->RsSa = p[2];
  pOut->RqSeq = (BYTE)((p[3] >> 2) & IPMB_SEQ_MASK);
  pOut->RsLun = (BYTE)(p[3] & IPMB_LUN_MASK);
  pOut->Cmd = p[4];
  pOut->CompletionCode = p[5];
  pOut->pData = p + 6;
  pOut->DataLen = (INT16)(Rest - 7);
  Header[0] = RqSa;
  Header[1] = p[0];
  pOut->ChecksumsOk =
      ZeroChecksum(Header, 2) == p[1] && ZeroChecksum(p + 2, (size_t)(Rest - 3)) == p[Rest - 1];
  return 1;
}

BOOL IpmbAnswers(const IpmbAnswer_T *pAnswer, const SystemIfcReq_T *pReq, BYTE RqSeq) {
  return pAnswer->RsSa == pReq->rsSa && pAnswer->NetFn == (pReq->netFn | IPMB_NETFN_RESPONSE_BIT) &&
         pAnswer->Cmd == pReq->cmdType && pAnswer->RqSeq == (RqSeq & IPMB_SEQ_MASK);
}
