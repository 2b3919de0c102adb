// FRU inventory requests: Get FRU Inventory Area Info, Read FRU Data and
// Write FRU Data (IPMI Storage, NetFn 0x0A), each one exchange through the
// transport chosen at start-up (transport.h). Nothing is printed; the details
// of the latest failure stay in FRU_LastFailure for the reason line.
#ifndef VUDARIDO_FRU_H
#define VUDARIDO_FRU_H

#include "types.h"

enum {
  NETFN_STORAGE_REQ = 0x0A,
  BMC_SLAVE_ADDR = 0x20,
  CMD_GET_FRU_INV_AREA_INFO = 0x10,
  CMD_READ_FRU_DATA = 0x11,
  CMD_WRITE_FRU_DATA = 0x12,
  FRU_MAX_TRANSFER = 64 /* data bytes one Read or Write FRU Data carries */
};

/* Answer data capacities: one more than the largest answer expected. */
enum { GET_FRU_INFO_CAPACITY = 4, READ_FRU_CAPACITY = 66, WRITE_FRU_CAPACITY = 2 };

typedef struct ReadFruDataReqStruc_T {
  BYTE DevId;
  BYTE OffsetLSB;
  BYTE OffsetMSB;
  BYTE Count;
} ReadFruDataReqStruc_T;

typedef struct ReadFruDataResStruc_T {
  BYTE Count;
  BYTE Data[FRU_MAX_TRANSFER];
} ReadFruDataResStruc_T;

typedef struct WriteFruDataReqStruc_T {
  BYTE DevId;
  BYTE OffsetLSB;
  BYTE OffsetMSB;
  BYTE Data[FRU_MAX_TRANSFER];
} WriteFruDataReqStruc_T;

typedef struct WriteFruDataResStruc_T {
  BYTE Count;
} WriteFruDataResStruc_T;

/* The FRU device every request names; set once by main. */
extern BYTE FRU_DEVICE_NUM;

enum FruFailureKind_E {
  FRU_FAIL_NONE = 0,
  FRU_FAIL_TRANSPORT,       /* the exchange failed: the transport describes why */
  FRU_FAIL_COMPLETION,      /* non-zero completion code */
  FRU_FAIL_SHORT_ANSWER,    /* fewer answer data bytes than the command uses */
  FRU_FAIL_COUNT_MISMATCH,  /* Write: count written differs from count sent */
  FRU_FAIL_BAD_COUNT,       /* Read: answer Count beyond what arrived or was asked */
  FRU_FAIL_ZERO_COUNT,      /* Read: the answer carried no byte */
  FRU_FAIL_INVALID_ARGUMENT /* Count of 0 or above 64: nothing sent */
};
typedef struct FruFailure_T {
  BYTE Kind;           /* FruFailureKind_E */
  BYTE Cmd;            /* command of the failed request */
  BYTE CompletionCode; /* for FRU_FAIL_COMPLETION */
  WORD Offset;         /* area offset of Read/Write FRU Data */
  BYTE CountAsked;     /* bytes asked for or sent */
  BYTE CountGot;       /* bytes the answer reported */
} FruFailure_T;
extern FruFailure_T FRU_LastFailure;

ACCESN_STATUS SendTimedImbpRequest(SystemIfcReq_T *reqPtr, BYTE *respDataPtr, INT16 *respDataLen,
                                   BYTE *completionCode);
INT16 GetFruInventoryAreaInfo(FruInvAreaInfoResStruc_T *pFruInvAreaInfoRes);
BYTE ReadFruData(BYTE *pData, WORD Offset, BYTE Count);
INT16 WriteFruData(BYTE *pData, WORD Offset, BYTE Count);

/* Back to the start-up state, the transport table with it. */
void FruReset(void);

#endif
