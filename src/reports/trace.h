// --trace: every request to the BMC and every answer on standard error, one
// line each, as the transport table carries them (TransportExchange), so
// that every transport is traced alike; over the network, the session's own
// messages too (TraceLanSession). Nothing else of the run changes.
//
//   trace: kcs -> NetFn 0x0A cmd 0x11 Read FRU Data: 00 40 00 40
//   trace: kcs <- cmd 0x11 completion code 0x00 (ok): 40 ... in 0.210 ms, 130 status polls
#ifndef VUDARIDO_TRACE_H
#define VUDARIDO_TRACE_H

#include "builds.h"
#include "types.h"

struct Transport_T;

/* 1 while --trace is on; set once before the first request. */
extern BOOL g_TraceOn;
void TraceSetOn(BOOL On);

/* The request line, before the exchange through the entry named Transport. */
void TraceRequest(const char *Transport, const SystemIfcReq_T *pReq);
/* The answer line after it: with Status ACCESN_OK the completion code, its
   meaning and the DataLen answer bytes at pData; else why no answer came (the
   entry's words, from its state pState). Then the time it took and what the
   entry adds. */
void TraceAnswer(const struct Transport_T *pEntry, const void *pState, const SystemIfcReq_T *pReq,
                 ACCESN_STATUS Status, BYTE CompletionCode, const BYTE *pData, INT16 DataLen,
                 DWORD Microseconds);

#if BUILD_HAS(BUILDS_WITH_NETWORK)
/* The network session's own messages (the login, Set Session Privilege
   Level, Close Session), their resends, what was dropped and the silences:
   one line each from the session's record (transports/lan/rmcp_session.h,
   its RmcpTraceFn); Ctx is the transport's name. No secret is in the record,
   nor in the line: the random numbers and the codes are told by their
   length only.

     trace: lan -> Open Session request: tag 0x01, privilege operator (0x03), suite 17 (...)
     trace: lan <- RAKP 2: tag 0x02, status 0x0D (unauthorized name): the login is refused */
struct RmcpTrace;
void TraceLanSession(void *Ctx, const struct RmcpTrace *pRecord);
#endif

#endif
