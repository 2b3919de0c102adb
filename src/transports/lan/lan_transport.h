// The network transport: FRU requests to a BMC over IPMI 2.0 RMCP+ (UDP).
// One session per link (LanLink, the caller's): LanOpen before the first
// request, LanClose after the last (failures included), LanLastFailure for
// the reason of a failed open or exchange.
#ifndef VUDARIDO_LAN_TRANSPORT_H
#define VUDARIDO_LAN_TRANSPORT_H

#include <stddef.h>

#include "platform/network.h"
#include "transports/lan/rmcp_session.h"
#include "types.h"

enum {
  LAN_DEFAULT_PORT = 623, /* RMCP's UDP port */
  LAN_MAX_HOST = 256      /* a host name or address and its terminating zero */
};

/* One link to a BMC: the socket, the session over it, and the latest
   failure. A link starts closed. */
struct LanLink {
  RmcpSession Session{};
  NetSocket_T Sock{-1};
  LanFailure Failure{};
  char Peer[LAN_MAX_HOST + 8]{}; /* "HOST:PORT", for LanDescribeFailure */
};

struct LanSettings {
  const char *Host;     /* a name, an IPv4 or an IPv6 address (no brackets) */
  WORD Port;            /* 0: 623 */
  const char *User;     /* nullptr or "": the null user name */
  const BYTE *Password; /* up to 20 bytes; read by LanOpen only (the caller wipes it) */
  size_t PasswordLen;
  const BYTE *Kg; /* the BMC key, nullptr when the BMC has none; read by LanOpen only */
  size_t KgLen;
  int Suite;         /* 3 or 17; -1 offers 17 and falls back to 3; others are refused */
  BYTE Priv;         /* the lowest privilege the run needs: IPMI_PRIV_USER or IPMI_PRIV_OPERATOR */
  DWORD BoundMs;     /* each request's total bound; 0: 5000 */
  int (*Stop)(void); /* non-zero ends a wait at once (a signal came); may be null */
  RmcpTraceFn Trace; /* --trace: the session's own messages (rmcp_session.h); may be null */
  void *TraceCtx;
};

/* Transport status codes, of the same meaning as the KCS module's. */
enum {
  LAN_OK = 0,
  LAN_BUFFER_FULL = 1,   /* the answer carries as many data bytes as the capacity, or more */
  LAN_TIMED_OUT = 2,     /* no answer within the bound: the session is lost */
  LAN_ERROR = 3,         /* no session, or the socket failed */
  LAN_BRIDGE_REFUSED = 4 /* the BMC refused to pass a request on (LanExchangeBridged) */
};

/* Opens the socket and the session. LAN_OK, or LAN_ERROR with the failure
   recorded (nothing left open). */
DWORD LanOpen(LanLink *L, const LanSettings *Settings);

/* One request: NetFn, LUN, command and data out; the completion code and
   the answer's data (at most Capacity - 1 bytes) back, as the BMC sent them.
   On a non-zero result no output is written. */
DWORD LanExchange(LanLink *L, BYTE NetFn, BYTE LUN, BYTE Cmd, const BYTE *Data, DWORD DataLen,
                  BYTE *CompletionCode, BYTE *Answer, DWORD Capacity, DWORD *AnswerLen);

/* The same to the controller at Address on the BMC's channel Channel, bridged
   by the BMC (RmcpSessionBridged, whose record *pBridge receives): LAN_OK,
   LAN_BUFFER_FULL, LAN_BRIDGE_REFUSED (Send Message refused), LAN_TIMED_OUT
   (with pBridge->SendAnswered: the controller did not answer, the session
   lives on) or LAN_ERROR. */
DWORD LanExchangeBridged(LanLink *L, RmcpBridge *pBridge, BYTE NetFn, BYTE LUN, BYTE Cmd,
                         const BYTE *Data, DWORD DataLen, BYTE *CompletionCode, BYTE *Answer,
                         DWORD Capacity, DWORD *AnswerLen);

/* Closes the session (Close Session) and the socket; wipes the keys. Safe to
   call at any time, more than once. */
void LanClose(LanLink *L);

/* The recorded failure; Reason is LAN_REASON_NONE when there is none. */
const LanFailure *LanLastFailure(const LanLink *L);

/* Prints "vudarido: REASON" and a newline on standard error for the
   recorded failure, naming the BMC's address. */
void LanDescribeFailure(const LanLink *L);

/* Counts of the current or last session (for the benchmark). */
const RmcpSession *LanSessionForCounts(const LanLink *L);

#endif
