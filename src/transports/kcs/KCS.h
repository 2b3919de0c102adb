// KCS system interface transport (IPMI 2.0, KCS interface).
//
// Frames a request, moves it into the BMC through the write phase, reads the
// answer back through the read phase and unpacks it. Every handshake is a busy
// poll of the status register bounded by KCS_WAIT_SECONDS. The transport
// prints nothing; a failure goes up as a code, and the details of the latest
// failure stay in the record in use (KcsUseRecord), the kcs entry's state,
// for the reason line.
#ifndef VUDARIDO_KCS_H
#define VUDARIDO_KCS_H

#include "platform/io_access.h"
#include "types.h"

/* Transport status codes. */
enum {
  KCS_OK = 0,
  KCS_BUFFER_FULL = 1, /* the answer did not end within the buffer */
  KCS_TIMED_OUT = 2,   /* a wait reached its limit */
  KCS_ERROR = 3,       /* wrong state, short answer, no memory, no port access */
  KCS_BUSY = 4         /* IBF never cleared before the write phase began */
};

/* Status register bits and states. The state is compared in place (AND 0xC0). */
enum {
  OBF = 0x01,
  IBF = 0x02,
  KCS_STATE_MASK = 0xC0,
  IDLE_STATE = 0x00,
  READ_STATE = 0x40,
  WRITE_STATE = 0x80,
  ERROR_STATE = 0xC0
};

/* Control codes. WRITE_START and WRITE_END go to the command/status port,
   READ to the data port. */
enum { WRITE_START = 0x61, WRITE_END = 0x62, READ = 0x68 };

enum { KCS_WAIT_SECONDS = 5 };

/* The compiled-in ports, where -p1 and -p2 name none. */
enum { KCS_DEFAULT_DATA_PORT = 0xCA2, KCS_DEFAULT_CMD_STATUS_PORT = 0xCA3 };

/* Port settings: written once by main before the first request. */
extern WORD KCS_BASE_ADDRESS;
extern WORD KCS_BMC_DATA;
extern WORD KCS_CMD_STATUS_ADDRESS;
extern WORD KCS_BMC_CMD_STATUS;

/* What went wrong in the latest failed transport call. */
enum KcsFailureKind_E {
  KCS_FAIL_NONE = 0,
  KCS_FAIL_IBF_WAIT,      /* IBF did not clear in time */
  KCS_FAIL_OBF_WAIT,      /* OBF did not set in time */
  KCS_FAIL_STATE,         /* the state was not the one the step needs */
  KCS_FAIL_BUFFER_FULL,   /* the answer is longer than the buffer allows */
  KCS_FAIL_SHORT_ANSWER,  /* the answer ended before its 3-byte header */
  KCS_FAIL_NO_MEMORY,     /* no frame buffer */
  KCS_FAIL_NO_PORT_ACCESS /* the platform refused the two ports */
};
enum KcsStep_E {
  KCS_STEP_BEFORE_START = 0, /* waiting for IBF before WRITE_START */
  KCS_STEP_AFTER_START,      /* after WRITE_START */
  KCS_STEP_AFTER_DATA,       /* after frame byte `Index` */
  KCS_STEP_AFTER_END,        /* after WRITE_END */
  KCS_STEP_READ_BYTE,        /* before answer byte `Index` */
  KCS_STEP_READ_CLOSE        /* the dummy byte that closes the answer */
};
typedef struct KcsFailure_T {
  DWORD Code;               /* the KCS_* code returned */
  BYTE Kind;                /* KcsFailureKind_E */
  BYTE Step;                /* KcsStep_E */
  DWORD Index;              /* frame byte index or answer bytes stored */
  BYTE LastStatus;          /* the status that showed a failed wait or state test */
  BYTE StatusRead;          /* 1 when LastStatus holds such a reading */
  PortAccessError_T Access; /* for KCS_FAIL_NO_PORT_ACCESS */
} KcsFailure_T;
/* What the module keeps across calls: the latest failure, the status
   register reads of the waits (WaitWhileIbf, WaitTilObf), for the trace of
   an exchange, and whether the platform granted the two ports. */
typedef struct KcsRecord_T {
  KcsFailure_T LastFailure;
  DWORD StatusPolls;
  BOOL PortsAcquired;
} KcsRecord_T;

/* Makes *pRecord the record the module keeps its failures and polls in (the
   kcs entry's state); null: the module's own, as at start-up. */
void KcsUseRecord(KcsRecord_T *pRecord);
/* The record in use. */
KcsRecord_T *KcsRecordInUse(void);

DWORD SendMessage(BYTE NetFn, BYTE LUN, BYTE Cmd, BYTE *Data, DWORD DataLen);
DWORD GetMessage(BYTE *NetFn, BYTE *LUN, BYTE *Cmd, BYTE *CompletionCode, BYTE *Data,
                 DWORD *DataLen);
DWORD KCSSendMessage(BYTE *MsgBuf, DWORD Length);
DWORD KCSReadBMCData(BYTE *MsgBuf, DWORD BufSize, DWORD *NumRead);
DWORD WaitWhileIbf(DWORD Timeout);
DWORD WaitTilObf(DWORD Timeout);
void SetTimeout(DWORD *Goal, DWORD TimeoutInSec);
DWORD CheckTimeout(DWORD Goal);

/* Back to the start-up state: default ports, the module's own record,
   cleared (ports not yet acquired). */
void KcsReset(void);

#endif
