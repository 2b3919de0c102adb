#include "transports/FRU.h"

#include <string.h>

#include "platform/io_access.h"
#include "transports/transport.h"

BYTE FRU_DEVICE_NUM = FRU_DEFAULT_DEVICE;

enum { REQ_BUF_SIZE = 100, RES_BUF_SIZE = 100 };

#if BUILD_HAS(BUILDS_WITH_IPMB)
BYTE FruTransferLimit(void) {
  return g_Session.Target.Address == BMC_SLAVE_ADDR ? (BYTE)FRU_MAX_TRANSFER
                                                    : (BYTE)FRU_BRIDGED_TRANSFER;
}
#endif

void FruSetTarget(BYTE Address, BYTE Channel, BYTE Lun) {
  g_Session.Target.Address = Address;
  g_Session.Target.Channel = Channel;
  g_Session.Target.Lun = Lun;
}

void FruReset(void) {
  FRU_DEVICE_NUM = FRU_DEFAULT_DEVICE;
  memset(&g_Session.LastRequest, 0, sizeof(g_Session.LastRequest));
  FruSetTarget(BMC_SLAVE_ADDR, 0, 0);
  TransportReset();
}

static void NoteFailure(BYTE Kind, BYTE Cmd, WORD Offset, BYTE CountAsked) {
  g_Session.LastRequest.Kind = Kind;
  g_Session.LastRequest.Cmd = Cmd;
  g_Session.LastRequest.Offset = Offset;
  g_Session.LastRequest.CountAsked = CountAsked;
  g_Session.LastRequest.CountGot = 0;
  g_Session.LastRequest.CompletionCode = 0;
  g_Session.LastRequest.Tries = 0;
}

/* Whether a request the BMC answered busy goes again: after the seconds
   clock has ticked, when that is before Goal. A busy poll of the platform
   clock, as every wait on the interface is. */
static BOOL BusyTryAgain(DWORD Goal) {
  DWORD Start = Sec();
  DWORD Now;
  do {
    Now = Sec();
    if (Now >= Goal)
      return 0;
  } while (Now == Start);
  return 1;
}

/* The request goes through the transport chosen at start-up (traced there
   with --trace). */
ACCESN_STATUS SendTimedImbpRequest(SystemIfcReq_T *reqPtr, BYTE *respDataPtr, INT16 *respDataLen,
                                   BYTE *completionCode) {
  return TransportExchange(reqPtr, completionCode, respDataPtr, respDataLen);
}

/* Fills the Storage request record every FRU command sends, addressed to
   the session's target: busType carries the channel to it. */
static void FillRequest(SystemIfcReq_T *pReq, BYTE Cmd, BYTE *pData, INT16 Length) {
  pReq->cmdType = Cmd;
  pReq->rsSa = g_Session.Target.Address;
  pReq->busType = g_Session.Target.Channel;
  pReq->netFn = NETFN_STORAGE_REQ;
  pReq->rsLun = g_Session.Target.Lun;
  pReq->data = pData;
  pReq->dataLength = Length;
}

/* One exchange and the judgement every command shares: the exchange must
   succeed and the completion code be 0. Returns 1 when both hold. */
static INT16 Exchange(SystemIfcReq_T *pReq, BYTE *resData, INT16 *resDataLen, WORD Offset,
                      BYTE CountAsked) {
  BYTE compCode = 0;
  INT16 Capacity = *resDataLen;
  BOOL MayRetry = pReq->cmdType == CMD_READ_FRU_DATA || pReq->cmdType == CMD_WRITE_FRU_DATA;
  DWORD Goal = 0;
  NoteFailure(FRU_FAIL_NONE, pReq->cmdType, Offset, CountAsked);
  for (;;) {
    *resDataLen = Capacity;
    g_Session.LastRequest.Tries++;
    if (SendTimedImbpRequest(pReq, resData, resDataLen, &compCode) != ACCESN_OK) {
      g_Session.LastRequest.Kind = FRU_FAIL_TRANSPORT;
      return 0;
    }
    if (compCode != FRU_DEVICE_BUSY || !MayRetry || g_Session.LastRequest.Tries >= FRU_BUSY_TRIES)
      break;
    if (Goal == 0)
      Goal = Sec() + FRU_BUSY_SECONDS;
    if (!BusyTryAgain(Goal))
      break;
  }
  if (compCode != 0) {
    g_Session.LastRequest.Kind = FRU_FAIL_COMPLETION;
    g_Session.LastRequest.CompletionCode = compCode;
    return 0;
  }
  return 1;
}

INT16 GetFruInventoryAreaInfo(FruInvAreaInfoResStruc_T *pFruInvAreaInfoRes) {
  SystemIfcReq_T SysIfcReq;
  BYTE reqData[REQ_BUF_SIZE];
  BYTE resData[RES_BUF_SIZE];
  INT16 resDataLen = GET_FRU_INFO_CAPACITY;

  reqData[0] = FRU_DEVICE_NUM;
  FillRequest(&SysIfcReq, CMD_GET_FRU_INV_AREA_INFO, reqData, 1);
  if (!Exchange(&SysIfcReq, resData, &resDataLen, 0, 0))
    return 0;
  /* Missing size bytes must not read as an area size. */
  if (resDataLen < (INT16)sizeof(FruInvAreaInfoResStruc_T)) {
    g_Session.LastRequest.Kind = FRU_FAIL_SHORT_ANSWER;
    g_Session.LastRequest.CountGot = (BYTE)resDataLen;
    return 0;
  }
  pFruInvAreaInfoRes->FruSizeLSB = resData[0];
  pFruInvAreaInfoRes->FruSizeMSB = resData[1];
  pFruInvAreaInfoRes->AccessMethod = resData[2];
  return 1;
}

BYTE ReadFruData(BYTE *pData, WORD Offset, BYTE Count) {
  SystemIfcReq_T SysIfcReq;
  BYTE reqData[REQ_BUF_SIZE];
  BYTE resData[RES_BUF_SIZE];
  INT16 resDataLen = READ_FRU_CAPACITY;
  ReadFruDataReqStruc_T *pReadReq = (ReadFruDataReqStruc_T *)reqData;
  ReadFruDataResStruc_T *pReadRes = (ReadFruDataResStruc_T *)resData;

  if (Count == 0 || Count > FRU_MAX_TRANSFER) {
    NoteFailure(FRU_FAIL_INVALID_ARGUMENT, CMD_READ_FRU_DATA, Offset, Count);
    return 0;
  }
  pReadReq->DevId = FRU_DEVICE_NUM;
  pReadReq->OffsetLSB = (BYTE)(Offset & 0xFF);
  pReadReq->OffsetMSB = (BYTE)(Offset >> 8);
  pReadReq->Count = Count;
  FillRequest(&SysIfcReq, CMD_READ_FRU_DATA, reqData, sizeof(ReadFruDataReqStruc_T));
  if (!Exchange(&SysIfcReq, resData, &resDataLen, Offset, Count))
    return 0;
  if (resDataLen < 1) {
    g_Session.LastRequest.Kind = FRU_FAIL_SHORT_ANSWER;
    return 0;
  }
  g_Session.LastRequest.CountGot = pReadRes->Count;
  if (pReadRes->Count == 0) {
    g_Session.LastRequest.Kind = FRU_FAIL_ZERO_COUNT;
    return 0;
  }
  /* Copy only bytes that arrived and that the caller has room for. */
  if (pReadRes->Count > Count || pReadRes->Count > resDataLen - 1) {
    g_Session.LastRequest.Kind = FRU_FAIL_BAD_COUNT;
    return 0;
  }
  memcpy(pData, pReadRes->Data, pReadRes->Count);
  return pReadRes->Count;
}

INT16 WriteFruData(BYTE *pData, WORD Offset, BYTE Count) {
  SystemIfcReq_T SysIfcReq;
  BYTE reqData[REQ_BUF_SIZE];
  BYTE resData[RES_BUF_SIZE];
  INT16 resDataLen = WRITE_FRU_CAPACITY;
  WriteFruDataReqStruc_T *pWriteReq = (WriteFruDataReqStruc_T *)reqData;
  WriteFruDataResStruc_T *pWriteRes = (WriteFruDataResStruc_T *)resData;

  if (Count == 0 || Count > FRU_MAX_TRANSFER) {
    NoteFailure(FRU_FAIL_INVALID_ARGUMENT, CMD_WRITE_FRU_DATA, Offset, Count);
    return 0;
  }
  pWriteReq->DevId = FRU_DEVICE_NUM;
  pWriteReq->OffsetLSB = (BYTE)(Offset & 0xFF);
  pWriteReq->OffsetMSB = (BYTE)(Offset >> 8);
  memcpy(pWriteReq->Data, pData, Count);
  FillRequest(&SysIfcReq, CMD_WRITE_FRU_DATA, reqData, (INT16)(Count + 3));
  if (!Exchange(&SysIfcReq, resData, &resDataLen, Offset, Count))
    return 0;
  if (resDataLen < 1) {
    g_Session.LastRequest.Kind = FRU_FAIL_SHORT_ANSWER;
    return 0;
  }
  g_Session.LastRequest.CountGot = pWriteRes->Count;
  if (pWriteRes->Count != Count) {
    g_Session.LastRequest.Kind = FRU_FAIL_COUNT_MISMATCH;
    return 0;
  }
  return 1;
}
