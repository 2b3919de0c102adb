// The run's state that crosses modules: the transport the FRU requests go
// through, chosen once at start-up, and how the latest request failed.
#ifndef VUDARIDO_SESSION_H
#define VUDARIDO_SESSION_H

#include "types.h"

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
  BYTE Tries;          /* times it was sent: more than 1 after busy answers (FRU.h) */
} FruFailure_T;

struct Transport_T;

/* The BMC's own IPMB slave address: the address of every request that goes
   to the BMC itself. */
enum { BMC_SLAVE_ADDR = 0x20 };

/* Where the FRU requests go: the BMC itself (Address BMC_SLAVE_ADDR, as at
   start-up) or a management controller behind it, at its IPMB slave address
   on the BMC's channel Channel (0: the primary IPMB), its FRU device reached
   through LUN Lun. The transports bridge a request whose address is not the
   BMC's (transports/ipmb/ipmb.h). DeviceId is the FRU device ID the FRU
   requests name there. A run sets it once (-t, -b, and -d through
   FRU_DEVICE_NUM); a run over several devices may set it before each
   device's requests. */
typedef struct FruTarget_T {
  BYTE Address;
  BYTE Channel;
  BYTE Lun;
  BYTE DeviceId;
} FruTarget_T;

typedef struct Session_T {
  const struct Transport_T *pTransport; /* the table entry in use (transport.h) */
  void *pState;                         /* the state its open returned */
  FruFailure_T LastRequest;             /* the latest failed FRU request (FRU.h) */
  FruTarget_T Target;                   /* the controller and device the FRU requests go to */
} Session_T;
extern Session_T g_Session;

#endif
