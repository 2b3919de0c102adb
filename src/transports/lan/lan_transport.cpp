/*
 * Runs one RMCP+ session over a UDP socket for a caller-owned link, turning the session layer's
 * results into transport status codes. LanOpen opens the socket and then the session, the exchange
 * functions send requests through it, and LanClose ends both. The session reaches the network and
 * the clock through the socket callbacks it is given. L->Failure holds the latest recorded cause,
 * so it can be read after the call that failed.
 */
#include "transports/lan/lan_transport.h"

#include <stdio.h>
#include <string.h>

#include "transports/lan/lan_crypto.h"

namespace {

// The session's datagrams over the platform's socket (network.h).
int SocketSend(void *Ctx, const BYTE *Pkt, size_t Len) {
  return NetUdpSend(static_cast<NetSocket_T *>(Ctx), Pkt, Len);
}

int SocketReceive(void *Ctx, BYTE *Buf, size_t Cap, size_t *Got, DWORD WaitMs) {
  int rc = NetUdpReceive(static_cast<NetSocket_T *>(Ctx), Buf, Cap, Got, WaitMs);
  // Only the silence code differs between the socket's and the session's numbering; other results
  // pass through unchanged.
  return rc == NET_SILENT ? (int)LAN_IO_SILENT : rc;
}

DWORD SocketNowMs(void *) { return NetMonotonicMs(); }

} // namespace

DWORD LanOpen(LanLink *L, const LanSettings *Settings) {
  // Closing comes first because it needs the old socket and session state, which the memset below
  // erases.
  LanClose(L);
  memset(&L->Failure, 0, sizeof L->Failure);
  memset(&L->Session, 0, sizeof L->Session);
  L->Failure.Priv = Settings->Priv;
  L->Failure.Suite = (BYTE)(Settings->Suite < 0 ? 17 : Settings->Suite);
  L->Failure.BoundMs = Settings->BoundMs;
  WORD port = Settings->Port ? Settings->Port : (WORD)LAN_DEFAULT_PORT;
  // A colon in Host marks an IPv6 address, bracketed to keep the port apart: "::1" with Port 0
  // gives "[::1]:623".
  snprintf(L->Peer, sizeof L->Peer, strchr(Settings->Host, ':') ? "[%s]:%u" : "%s:%u",
           Settings->Host, (unsigned)port);
  // The suite is checked before anything is sent.
  if (Settings->Suite >= 0 && RmcpFindSuite(Settings->Suite) == nullptr) {
    L->Failure.Reason = LAN_REASON_UNSAFE_SUITE;
    return LAN_ERROR;
  }
  NetOpenError_T OpenError;
  if (!NetUdpOpen(Settings->Host, port, &L->Sock, &OpenError)) {
    L->Failure.Reason =
        OpenError.Failure == NET_OPEN_ADDRESS ? LAN_REASON_ADDRESS : LAN_REASON_SOCKET;
    L->Failure.Err = OpenError.Code;
    L->Failure.Detail = OpenError.Detail;
    return LAN_ERROR;
  }
  LanDatagram io = {&L->Sock, SocketSend, SocketReceive, SocketNowMs};
  RmcpLogin login;
  memset(&login, 0, sizeof login);
  login.User = Settings->User != nullptr ? Settings->User : "";
  login.Password = Settings->Password;
  login.PasswordLen = Settings->PasswordLen;
  login.Kg = Settings->Kg;
  login.KgLen = Settings->KgLen;
  login.Suite = Settings->Suite;
  login.Priv = Settings->Priv;
  login.BoundMs = Settings->BoundMs;
  login.Stop = Settings->Stop;
  login.Trace = Settings->Trace;
  login.TraceCtx = Settings->TraceCtx;
  if (RmcpSessionOpen(&L->Session, &io, &login) != RMCP_SESSION_OK) {
    // The session's record replaces all of L->Failure, including the fields preset above.
    L->Failure = L->Session.Failure;
    NetUdpClose(&L->Sock);
    return LAN_ERROR;
  }
  return LAN_OK;
}

DWORD LanExchange(LanLink *L, BYTE NetFn, BYTE LUN, BYTE Cmd, const BYTE *Data, DWORD DataLen,
                  BYTE *CompletionCode, BYTE *Answer, DWORD Capacity, DWORD *AnswerLen) {
  if (L->Sock.Fd < 0 || !L->Session.Active) {
    // An earlier reason is kept because it says more than this general one.
    if (L->Failure.Reason == LAN_REASON_NONE)
      L->Failure.Reason = LAN_REASON_SESSION_LOST;
    return LAN_ERROR;
  }
  size_t n = 0;
  int rc = RmcpSessionRequest(&L->Session, NetFn, LUN, Cmd, Data, DataLen, CompletionCode, Answer,
                              Capacity, &n);
  if (rc == RMCP_SESSION_OK) {
    *AnswerLen = (DWORD)n;
    // Both codes still return LAN_OK, since the BMC did answer; the reason is recorded on the side
    // for the caller to report.
    if (*CompletionCode == 0xD4) {
      L->Failure.Reason = LAN_REASON_PRIVILEGE;
      L->Failure.Code = *CompletionCode;
    } else if (*CompletionCode == 0xC0) {
      L->Failure.Reason = LAN_REASON_BUSY;
      L->Failure.Code = *CompletionCode;
    }
    return LAN_OK;
  }
  if (rc == RMCP_SESSION_BUFFER_FULL)
    return LAN_BUFFER_FULL;
  L->Failure = L->Session.Failure;
  return rc == RMCP_SESSION_TIMED_OUT ? LAN_TIMED_OUT : LAN_ERROR;
}

DWORD LanExchangeBridged(LanLink *L, RmcpBridge *pBridge, BYTE NetFn, BYTE LUN, BYTE Cmd,
                         const BYTE *Data, DWORD DataLen, BYTE *CompletionCode, BYTE *Answer,
                         DWORD Capacity, DWORD *AnswerLen) {
  if (L->Sock.Fd < 0 || !L->Session.Active) {
    if (L->Failure.Reason == LAN_REASON_NONE)
      L->Failure.Reason = LAN_REASON_SESSION_LOST;
    return LAN_ERROR;
  }
  size_t n = 0;
  int rc = RmcpSessionBridged(&L->Session, pBridge, NetFn, LUN, Cmd, Data, DataLen, CompletionCode,
                              Answer, Capacity, &n);
  switch (rc) {
  case RMCP_SESSION_OK:
    *AnswerLen = (DWORD)n;
    return LAN_OK;
  case RMCP_SESSION_BUFFER_FULL:
    return LAN_BUFFER_FULL;
  case RMCP_SESSION_BRIDGE_REFUSED:
    return LAN_BRIDGE_REFUSED;
  case RMCP_SESSION_TIMED_OUT:
    // Here the BMC accepted the message and only the controller behind it stayed silent, so
    // L->Failure is left untouched. Without SendAnswered the timeout is the session's own, and its
    // failure is copied below.
    if (pBridge->SendAnswered)
      return LAN_TIMED_OUT;
    break;
  default:
    break;
  }
  L->Failure = L->Session.Failure;
  return rc == RMCP_SESSION_TIMED_OUT ? LAN_TIMED_OUT : LAN_ERROR;
}

void LanClose(LanLink *L) {
  // Close Session travels over the socket, so it must precede NetUdpClose.
  if (L->Sock.Fd >= 0)
    RmcpSessionClose(&L->Session);
  // The wipe is limited to the keys, so LanSessionForCounts can still be used after closing.
  LanWipe(&L->Session.Keys, sizeof L->Session.Keys);
  NetUdpClose(&L->Sock);
}

const LanFailure *LanLastFailure(const LanLink *L) { return &L->Failure; }

const RmcpSession *LanSessionForCounts(const LanLink *L) { return &L->Session; }

void LanDescribeFailure(const LanLink *L) {
  char line[256];
  LanFormatFailure(&L->Failure, line, sizeof line);
  fprintf(stderr, "vudarido: %s: %s\n", L->Peer, line);
}
