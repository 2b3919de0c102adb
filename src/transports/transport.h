// The transports (src/transports/): this table and the session, the FRU
// requests above it (FRU.h), and one folder per entry (kcs/, kernel/, lan/,
// ipmb/). They may call the platform contract and the reports; the steps,
// the box runs and the front end call them.
//
// The transports that carry the FRU requests to the BMC, one table entry
// each; the session (session.h) holds the entry chosen once at start-up and
// the state its open returned.
//
// Each build lists the entries it has (src/transports/transports_linux.cpp
// and its kin); which options a build serves, and so which entries the front
// end may choose, the switch table says (builds.h). Nothing above this table
// knows which entry runs:
// SendTimedImbpRequest calls the session's, and a failure is put into words
// by the entry that failed, from its own state.
//
// An entry that reaches the BMC through another (a bridge to the controllers
// behind the BMC) opens the inner entry from its own open, keeps the inner
// entry and its state in its own state, and wraps each request: its exchange
// gets the request record as FRU.cpp filled it (rsSa, busType, netFn, rsLun,
// cmdType, data) and calls the inner entry's exchange with the request that
// carries it there.
#ifndef VUDARIDO_TRANSPORT_H
#define VUDARIDO_TRANSPORT_H

#include <stddef.h>

#include "builds.h"
#include "reports/reason_kinds.h"
#include "transports/session.h"
#include "types.h"

/* An entry's state for the run, as its open made it; only that entry reads
   or writes it (each entry's file defines the record behind it). */
typedef void TransportState_T;

typedef struct Transport_T {
  const char *name;     /* as the table names it: "kcs", "kernel", "lan" */
  const char *answerer; /* who sent a completion code, for the reason line */
  /* Readies the transport for the run from its own settings record (its
     header names the type; the front end fills it in the plan): the entry's
     state, or null with the reason on standard error. Nothing is sent. It
     may hand the session to another entry (TransportHandOver: the KCS ports,
     refused, give way to the kernel's IPMI device). */
  TransportState_T *(*open)(const void *pSettings);
  /* One request and its answer: ACCESN_OK with the completion code and at
     most *pDataLen answer data bytes at pData (*pDataLen set to the count);
     ACCESN_ERROR when no answer was had, the details kept in the state for
     describeFailure. On entry *pDataLen is the capacity: one more than the
     largest answer. */
  ACCESN_STATUS(*exchange)
  (TransportState_T *pState, const SystemIfcReq_T *pReq, BYTE *pCompletionCode, BYTE *pData,
   INT16 *pDataLen);
  /* Ends the run's use of the transport: 1, or 0 with the reason on
     standard error. */
  INT16 (*close)(TransportState_T *pState);
  /* The latest failed exchange in words, into Text; returns its kind (and
     code or errno) for the reasons' record. */
  ReasonTag_T (*describeFailure)(const TransportState_T *pState, char *Text, size_t Size);
  /* What the latest exchange adds to its --trace line (the KCS ports: the
     status polls), into Text; may be null. */
  void (*traceWords)(const TransportState_T *pState, char *Text, size_t Size);
} Transport_T;

/* A build's transports: its entries (null-terminated). Each build's
   src/transports/transports_<build>.cpp supplies them, with PortsGiveWay
   (transport_kcs.h). */
typedef struct TransportBuild_T {
  const Transport_T *const *entries;
} TransportBuild_T;
extern const TransportBuild_T TRANSPORT_BUILD;

/* The entry named Name in the build in use, or null when it lacks it. */
const Transport_T *TransportFind(const char *Name);
/* Opens the entry Name for the run (it must exist) from its settings record
   and makes it the session's: 1, or 0 with the reason on standard error. */
INT16 TransportOpen(const char *Name, const void *pSettings);
/* Makes pEntry, with the state pState it opened, the session's (an entry
   handing over from its open). */
void TransportHandOver(const Transport_T *pEntry, TransportState_T *pState);
/* One request and its answer through the session's entry, as its exchange
   (above) does; with --trace each is also shown on standard error (trace.h). */
ACCESN_STATUS TransportExchange(const SystemIfcReq_T *pReq, BYTE *pCompletionCode, BYTE *pData,
                                INT16 *pDataLen);
/* Closes the session's entry: 1, or 0 with the reason on standard error. */
INT16 TransportClose(void);

#if BUILD_HAS(BUILDS_WITH_TIMEOUT)
/* The run's deadline (--timeout): Seconds from now, 0 for none. Once it has
   passed no request goes out: TransportExchange fails the next one at once
   (a request under way keeps its own bound), and the run stops between two
   requests. Counted on the platform's microsecond clock, summed at every
   request. */
void TransportSetDeadline(DWORD Seconds);
/* The seconds set, and whether a request was refused because they passed. */
DWORD TransportDeadline(void);
BOOL TransportDeadlinePassed(void);
#endif
/* The session back to the kcs entry in its start-up state. */
void TransportReset(void);

/* Tests: pBuild in place of the build's own; null restores it. */
void TransportBuildUse(const TransportBuild_T *pBuild);

#endif
