// The transports that carry the FRU requests to the BMC, one table entry
// each; the session (session.h) holds the entry chosen once at start-up.
//
// Each build lists the entries it can serve (src/transports/transports_linux.cpp and its kin);
// an option whose entry the build lacks is refused as not available in it.
// Nothing above this table knows which entry runs: SendTimedImbpRequest calls
// the session's, and a failure is put into words by the entry that failed.
#ifndef VUDARIDO_TRANSPORT_H
#define VUDARIDO_TRANSPORT_H

#include <stddef.h>

#include "reports/reason_kinds.h"
#include "transports/session.h"
#include "types.h"

/* What an entry needs to open (an entry that needs more, as a network
   address, adds its fields here). */
typedef struct TransportParams_T {
  const char *SimFile; /* --sim: the file that holds the simulated area, else null */
  WORD DataPort;       /* the KCS ports, which name the interface's locks */
  WORD CmdPort;
  /* The network transport ("lan"): the BMC's address as --lan gave it, the
     user name ("": the null user), the files of the password and the BMC
     key (null: none given), the cipher suite (0: offer 17, fall back to 3),
     and whether the run writes (it then needs the operator privilege). */
  const char *LanAddress;
  const char *LanUser;
  const char *PasswordFile;
  const char *KgFile;
  BYTE Cipher;
  BOOL Writes;
} TransportParams_T;

typedef struct Transport_T {
  const char *name;     /* as the table names it: "kcs", "kernel", "sim", "lan" */
  const char *answerer; /* who sent a completion code, for the reason line */
  /* Readies the transport for the run: 1, or 0 with the reason on standard
     error. It may hand the session to another entry (the KCS ports, refused,
     give way to the kernel's IPMI device). */
  INT16 (*open)(const TransportParams_T *pParams);
  /* One request and its answer: ACCESN_OK with the completion code and at
     most *pDataLen answer data bytes at pData (*pDataLen set to the count);
     ACCESN_ERROR when no answer was had, the details kept for describeFailure.
     On entry *pDataLen is the capacity: one more than the largest answer. */
  ACCESN_STATUS(*exchange)
  (const SystemIfcReq_T *pReq, BYTE *pCompletionCode, BYTE *pData, INT16 *pDataLen);
  /* Ends the run's use of the transport: 1, or 0 with the reason on
     standard error. */
  INT16 (*close)(void);
  /* The latest failed exchange in words, into Text; returns its kind (and
     code or errno) for the reasons' record. */
  ReasonTag_T (*describeFailure)(char *Text, size_t Size);
  /* Back to the start-up state (tests start clean); may be null. */
  void (*reset)(void);
  /* What the latest exchange adds to its --trace line (the KCS ports: the
     status polls), into Text; may be null. */
  void (*traceWords)(char *Text, size_t Size);
} Transport_T;

/* The entries of this build, null-terminated, and the build's name as a
   refusal says it ("UEFI"). Each build's src/transports_<build>.cpp
   supplies them, with PortsGiveWay (transport_kcs.h). */
extern const Transport_T *const TRANSPORTS[];
extern const char *const TRANSPORT_BUILD_NAME;

/* The entry named Name in the table in use, or null when this build lacks it. */
const Transport_T *TransportFind(const char *Name);
/* Opens the entry Name for the run (it must exist) and makes it the
   session's: 1, or 0 with the reason on standard error. */
INT16 TransportOpen(const char *Name, const TransportParams_T *pParams);
/* Makes Entry the session's without opening it (an entry handing over). */
void TransportHandOver(const Transport_T *pEntry);
/* One request and its answer through the session's entry, as its exchange
   (above) does; with --trace each is also shown on standard error (trace.h). */
ACCESN_STATUS TransportExchange(const SystemIfcReq_T *pReq, BYTE *pCompletionCode, BYTE *pData,
                                INT16 *pDataLen);
/* Closes the session's entry: 1, or 0 with the reason on standard error. */
INT16 TransportClose(void);
/* Every entry back to its start-up state; the session back to "kcs". */
void TransportReset(void);

/* Tests: pTable (null-terminated) and BuildName in place of the build's own;
   null restores them. */
void TransportTableUse(const Transport_T *const *pTable, const char *BuildName);
/* The build's name in use. */
const char *TransportBuildName(void);

#endif
