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

typedef struct Session_T {
  const struct Transport_T *pTransport; /* the table entry in use (transport.h) */
  void *pState;                         /* the state its open returned */
  FruFailure_T LastRequest;             /* the latest failed FRU request (FRU.h) */
} Session_T;
extern Session_T g_Session;

#endif
