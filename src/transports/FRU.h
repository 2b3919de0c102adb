// FRU inventory requests: Get FRU Inventory Area Info, Read FRU Data and
// Write FRU Data (IPMI Storage, NetFn 0x0A), each one exchange through the
// transport chosen at start-up (transport.h). Nothing is printed; the details
// of the latest failure stay in the session (g_Session.LastRequest) for the
// reason line.
#ifndef VUDARIDO_FRU_H
#define VUDARIDO_FRU_H

#include "builds.h"
#include "transports/session.h"
#include "types.h"

enum {
  NETFN_STORAGE_REQ = 0x0A,
  CMD_GET_FRU_INV_AREA_INFO = 0x10,
  CMD_READ_FRU_DATA = 0x11,
  CMD_WRITE_FRU_DATA = 0x12,
  FRU_MAX_TRANSFER = 64 /* data bytes one Read or Write FRU Data carries */
};

/* A Read or Write FRU Data answered FRU_DEVICE_BUSY (IPMI 2.0: a transient,
   as a write still being committed) is sent again, up to FRU_BUSY_TRIES
   times in all, each try after the platform's seconds clock has ticked, none
   FRU_BUSY_SECONDS or more after the first busy answer. */
enum { FRU_DEVICE_BUSY = 0x81, FRU_BUSY_TRIES = 5, FRU_BUSY_SECONDS = 5 };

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
/* The compiled-in device, where -d names none. */
enum { FRU_DEFAULT_DEVICE = 0 };

ACCESN_STATUS SendTimedImbpRequest(SystemIfcReq_T *reqPtr, BYTE *respDataPtr, INT16 *respDataLen,
                                   BYTE *completionCode);
INT16 GetFruInventoryAreaInfo(FruInvAreaInfoResStruc_T *pFruInvAreaInfoRes);
BYTE ReadFruData(BYTE *pData, WORD Offset, BYTE Count);
INT16 WriteFruData(BYTE *pData, WORD Offset, BYTE Count);

/* The most data bytes one Read or Write FRU Data carries to the session's
   target by default: FRU_MAX_TRANSFER at the BMC itself; behind it, what
   keeps the controller's answer and a write's request within one IPMB
   message of 32 bytes: 9 frame bytes around a Read FRU Data answer's data,
   10 around a Write FRU Data request's. A BMC may lose a longer bridged
   answer rather than refuse it (ipmi_sim does on its system interface). */
enum { FRU_BRIDGED_TRANSFER = 22 };
#if !BUILD_HAS(BUILDS_WITH_IPMB) /* the DOS build reaches the BMC itself only */
#define FruTransferLimit() ((BYTE)FRU_MAX_TRANSFER)
#else
BYTE FruTransferLimit(void);
#endif

/* Makes the FRU requests go to the controller at IPMB slave address
   Address on channel Channel, LUN Lun (BMC_SLAVE_ADDR, 0, 0: the BMC). */
void FruSetTarget(BYTE Address, BYTE Channel, BYTE Lun);

/* Back to the start-up state, the transport table with it. */
void FruReset(void);

#endif
