// The RMCP+ session as a state machine over a tiny datagram interface: it
// opens a session (Get Channel Authentication Capabilities, Open Session,
// RAKP 1-4, Set Session Privilege Level), exchanges IPMI requests in it and
// closes it. It knows nothing of sockets: tests drive it over any datagram
// pair, the LAN transport over UDP.
#ifndef VUDARIDO_RMCP_SESSION_H
#define VUDARIDO_RMCP_SESSION_H

#include <stddef.h>

#include "transports/lan/rmcp_packet.h"
#include "types.h"

/* The most sessions a BMC may open for copies of one Open Session that the
   login keeps track of (one per transmission). */
enum { RMCP_MAX_EXTRA_SESSIONS = 8 };

/* The way to the BMC. Send: 0 when the datagram went out, otherwise an errno.
   Receive: waits at most WaitMs for one datagram; 0 with *Got set (the
   datagram's true length; only Cap bytes are stored), LAN_IO_SILENT when none
   came, otherwise an errno. NowMs: a monotonic clock in milliseconds. */
enum { LAN_IO_SILENT = -1 };
struct LanDatagram {
  void *Ctx;
  int (*Send)(void *Ctx, const BYTE *Pkt, size_t Len);
  int (*Receive)(void *Ctx, BYTE *Buf, size_t Cap, size_t *Got, DWORD WaitMs);
  DWORD (*NowMs)(void *Ctx);
};

/* Why a session could not be opened or a request had no answer. */
enum LanReason {
  LAN_REASON_NONE = 0,
  LAN_REASON_SETTINGS,       /* a setting cannot be used (name or key too long) */
  LAN_REASON_UNSAFE_SUITE,   /* suite 0 or 1 (or one this client does not speak) asked for */
  LAN_REASON_ADDRESS,        /* the host name did not resolve; Code: getaddrinfo's */
  LAN_REASON_SOCKET,         /* the socket failed; Err: errno */
  LAN_REASON_RANDOM,         /* no random numbers */
  LAN_REASON_NO_ANSWER,      /* nothing answered within the bound (Err ECONNREFUSED: the host
                                said twice that nothing listens) */
  LAN_REASON_NO_RMCPP,       /* the BMC does not offer IPMI 2.0 sessions */
  LAN_REASON_SUITE_REFUSED,  /* the BMC refused the cipher suite(s); Code: status */
  LAN_REASON_UNKNOWN_USER,   /* RAKP 2 status 0Dh */
  LAN_REASON_WRONG_PASSWORD, /* RAKP 2's code does not match, or RAKP 4 says 0Fh */
  LAN_REASON_WRONG_BMC,      /* RAKP 4's code does not match */
  LAN_REASON_PRIVILEGE,      /* the account lacks the privilege; Code: status or 0xD4 */
  LAN_REASON_BUSY,           /* the BMC has no room for a session; Code: status or cc */
  LAN_REASON_REFUSED,        /* any other refusal of the login; Code: status or cc */
  LAN_REASON_SESSION_LOST,   /* the session went silent after it was opened */
  LAN_REASON_STOPPED,        /* the run's Stop said so while waiting; Err: its value */
};

struct LanFailure {
  LanReason Reason;
  BYTE Code;          /* the RMCP+ status or completion code, when the reason has one */
  int Err;            /* errno or getaddrinfo code, when the reason has one */
  const char *Detail; /* the resolver's words for Err (static text), or nullptr */
  BYTE Suite;         /* the suite last tried */
  BYTE Priv;          /* the privilege asked for */
  DWORD BoundMs;
};

/* One line without "vudarido: " and without the newline into Out (always
   terminated). */
void LanFormatFailure(const LanFailure *F, char *Out, size_t Cap);

/* --trace's view of the session's own traffic: Get Channel Authentication
   Capabilities, Open Session, RAKP 1 to 4, Set Session Privilege Level and
   Close Session, each message as it goes out (again: a resend) and as its
   answer comes in, the datagrams dropped while an answer was awaited, and
   the silence that ended a wait. The session's other IPMI requests (the
   run's own, which the transport table traces) show here only when sent
   again, and with what was dropped while their answer was awaited.

   A record carries no secret, nor what would let one be searched for
   offline: no password, no key, no random number, no key exchange code or
   integrity check value; only how long they are. */
enum RmcpTraceEvent {
  RMCP_TRACE_SENT,    /* a message out; Copy 1 the first transmission, 2... a resend */
  RMCP_TRACE_TAKEN,   /* the answer awaited */
  RMCP_TRACE_COPY,    /* after it, an answer to another copy of the message */
  RMCP_TRACE_DROPPED, /* a datagram not taken while the answer was awaited: Drop says why */
  RMCP_TRACE_SILENT,  /* the wait ended without the answer, after Copy transmissions */
};
enum RmcpTraceExchange {
  RMCP_TRACE_AUTH_CAP = 1, /* Get Channel Authentication Capabilities */
  RMCP_TRACE_OPEN,         /* Open Session request and response */
  RMCP_TRACE_RAKP12,       /* RAKP 1 and RAKP 2 */
  RMCP_TRACE_RAKP34,       /* RAKP 3 and RAKP 4 */
  RMCP_TRACE_SET_PRIV,     /* Set Session Privilege Level */
  RMCP_TRACE_CLOSE,        /* Close Session */
  RMCP_TRACE_REQUEST,      /* one of the run's requests (NetFn, Cmd) */
};
enum RmcpTraceDrop {
  RMCP_DROP_NOT_AWAITED = 1, /* a packet, but not the answer awaited */
  RMCP_DROP_UNREADABLE,      /* not a packet this client takes: Parse says why */
  RMCP_DROP_EARLIER_COPY,    /* an Open Session answer to an earlier copy */
  RMCP_DROP_CODE_MISMATCH,   /* a RAKP 2 whose key exchange code does not match */
};
enum { RMCP_TRACE_INFO = 4 };
struct RmcpTrace {
  BYTE Event, Exchange;
  BYTE Copy;   /* SENT: the transmission (1: the first); SILENT: how many went out */
  BYTE Tag;    /* the message tag (Open Session, RAKP) or the rqSeq */
  BYTE Status; /* an answer's RMCP+ status or completion code; RAKP 3's status */
  BYTE Priv;   /* the privilege asked (out), granted or allowed (in); 0: none said */
  BYTE Suite;  /* the cipher suite offered (out) or chosen (in); 0: other algorithms */
  BYTE NetFn, Cmd;
  DWORD ConsoleSid, BmcSid;
  const char *User; /* RAKP 1: the user name ("": the null user) */
  BYTE RandomBytes; /* RAKP 1, 2: the length of the random number carried */
  BYTE CodeBytes;   /* RAKP 2, 3, 4: the length of the code carried */
  BYTE Match;       /* RAKP 2, 4: 1 the code matches, 2 it does not */
  BYTE Outcome;     /* an answer's refusing status: the LanReason it means */
  BYTE Unanswered;  /* SENT: no answer is awaited (a RAKP 3 that drops a session) */
  /* Get Channel Authentication Capabilities: the channel asked (out), the
     answer's first data bytes (in); Open Session's answer: its algorithms. */
  BYTE InfoLen;
  BYTE Info[RMCP_TRACE_INFO];
  BYTE Drop, Parse; /* DROPPED: an RmcpTraceDrop, and the parser's RmcpResult */
  BYTE Refused;     /* SILENT: the host said twice that nothing listens */
  DWORD Dropped;    /* SILENT: the datagrams dropped during the wait */
  DWORD Mismatched; /* SILENT: of them, RAKP 2s whose code did not match */
  DWORD BoundMs;    /* SILENT: the bound of the wait */
};
/* Called with each record while it is set; null (the default) traces
   nothing and costs nothing. */
typedef void (*RmcpTraceFn)(void *Ctx, const RmcpTrace *Record);

/* What a login needs. Password and Kg are read during RmcpSessionOpen only;
   the session keeps neither. */
struct RmcpLogin {
  const char *User; /* up to 16 bytes; "" is the null user */
  const BYTE *Password;
  size_t PasswordLen; /* up to 20 */
  const BYTE *Kg;     /* nullptr: the password serves as Kg */
  size_t KgLen;       /* up to 20 */
  int Suite;          /* 3 or 17; -1 offers 17 and falls back to 3 at once */
  BYTE Priv;          /* IPMI_PRIV_USER or IPMI_PRIV_OPERATOR (or ADMIN) */
  DWORD BoundMs;      /* each request's total bound; 0: 5000 */
  int Tries;          /* transmissions per request within the bound; 0: 4 */
  /* Non-zero when the run must stop (a signal came): a wait for an answer
     ends at once, what was sent stays sent. May be null. */
  int (*Stop)(void);
  RmcpTraceFn Trace; /* --trace; may be null */
  void *TraceCtx;
};

struct RmcpSession {
  LanDatagram Io;
  RmcpKeys Keys;
  DWORD ConsoleSid, BmcSid;
  DWORD OutSeq; /* the last session sequence number sent */
  DWORD InHigh,
      InSeen;  /* the highest BMC sequence number taken (0: none), and a mask of the 16 below */
  BYTE RqSeq;  /* the last IPMI request sequence number (6 bits) */
  BOOL Active; /* the BMC granted the session (it must be closed) */
  DWORD BoundMs;
  int Tries;
  LanFailure Failure;
  int (*Stop)(void); /* as RmcpLogin's */
  /* The login: the tag of the Open Session that opened the session, the
     other sessions the BMC opened for copies of it (refused again with a
     RAKP 3, Dropped: how many of them so far), whether the default fell
     back from suite 17 to 3, and the transmissions of the exchange under
     way. */
  BYTE OpenTag;
  DWORD ExtraSids[RMCP_MAX_EXTRA_SESSIONS];
  int Extra, ExtraDropped;
  BOOL SetupDropped; /* a RAKP 3 told the BMC to drop the session being set up */
  BOOL FellBack;
  BYTE FellBackStatus; /* the RMCP+ status that refused suite 17 */
  int Copies;
  DWORD FirstCopyMs, LastCopyMs; /* when its first and last copy went out */
  /* Counts for the benchmark and the tests. */
  DWORD Sent, Retransmitted, Dropped;
  DWORD Mismatched; /* RAKP 2s dropped because their code did not match */
  /* --trace (as RmcpLogin's), the record of the message under way, and why
     its Take refused the packet it was given (an RmcpTraceDrop, 0: not said;
     the session's own value for an answer on the way, which is no drop). */
  RmcpTraceFn Trace;
  void *TraceCtx;
  const RmcpTrace *Tracing;
  BYTE DropWhy;
};

/* Results. */
enum {
  RMCP_SESSION_OK = 0,
  RMCP_SESSION_BUFFER_FULL = 1,    /* the answer holds Capacity data bytes or more */
  RMCP_SESSION_TIMED_OUT = 2,      /* no answer within the bound */
  RMCP_SESSION_ERROR = 3,          /* see Failure */
  RMCP_SESSION_BRIDGE_REFUSED = 4, /* Send Message was refused: RmcpBridge's SendCode */
};

/* Opens a session; on failure S->Failure says why, and a session the BMC
   granted before the failure has been closed again. */
int RmcpSessionOpen(RmcpSession *S, const LanDatagram *Io, const RmcpLogin *L);

/* One request in the session, with its retransmissions within the bound.
   CompletionCode and the answer's data come back as the BMC sent them. */
int RmcpSessionRequest(RmcpSession *S, BYTE NetFn, BYTE Lun, BYTE Cmd, const BYTE *Data,
                       size_t DataLen, BYTE *CompletionCode, BYTE *Answer, size_t Capacity,
                       size_t *AnswerLen);

/* A request to the controller at Address behind the BMC, on the BMC's
   channel Channel: Send Message with tracking carrying its IPMB frame, then
   the controller's answer, which the BMC sends after Send Message's own.
   Answers are matched on the controller, NetFn, command and sequence
   number, and taken only with right checksums; anything else is dropped
   (counted here). Once Send Message was answered, the request is not sent
   again. RMCP_SESSION_TIMED_OUT with SendAnswered set: the BMC took the
   request on, and no answer of the controller came within the bound (the
   session is not lost). */
struct RmcpBridge {
  BYTE Address, Channel;
  BYTE SendCode;     /* Send Message's completion code, for RMCP_SESSION_BRIDGE_REFUSED */
  BOOL SendAnswered; /* the BMC answered Send Message: it took the request on */
  DWORD Dropped, BadChecksums;
};
int RmcpSessionBridged(RmcpSession *S, RmcpBridge *B, BYTE NetFn, BYTE Lun, BYTE Cmd,
                       const BYTE *Data, size_t DataLen, BYTE *CompletionCode, BYTE *Answer,
                       size_t Capacity, size_t *AnswerLen);

/* Closes an active session (one try of Close Session within the bound) and
   wipes the keys. Safe to call on any session. */
void RmcpSessionClose(RmcpSession *S);

#endif
