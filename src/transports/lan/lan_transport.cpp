#include "transports/lan/lan_transport.h"

#include <stdio.h>
#include <string.h>

#include "platform/linux/lan_udp.h"
#include "transports/lan/lan_crypto.h"

namespace {

RmcpSession g_session;
LanUdp g_udp = {-1};
LanFailure g_failure;
char g_peer[LAN_MAX_HOST + 8];

} // namespace

DWORD LanOpen(const LanSettings *Settings) {
  LanClose();
  memset(&g_failure, 0, sizeof g_failure);
  memset(&g_session, 0, sizeof g_session);
  g_failure.Priv = Settings->Priv;
  g_failure.Suite = (BYTE)(Settings->Suite < 0 ? 17 : Settings->Suite);
  g_failure.BoundMs = Settings->BoundMs;
  WORD port = Settings->Port ? Settings->Port : (WORD)LAN_DEFAULT_PORT;
  snprintf(g_peer, sizeof g_peer, strchr(Settings->Host, ':') ? "[%s]:%u" : "%s:%u", Settings->Host,
           (unsigned)port);
  // The suite is checked before anything is sent.
  if (Settings->Suite >= 0 && RmcpFindSuite(Settings->Suite) == nullptr) {
    g_failure.Reason = LAN_REASON_UNSAFE_SUITE;
    return LAN_ERROR;
  }
  if (LanUdpOpen(Settings->Host, port, &g_udp, &g_failure) != 0)
    return LAN_ERROR;
  LanDatagram io;
  LanUdpDatagram(&g_udp, &io);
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
  if (RmcpSessionOpen(&g_session, &io, &login) != RMCP_SESSION_OK) {
    g_failure = g_session.Failure;
    LanUdpClose(&g_udp);
    return LAN_ERROR;
  }
  return LAN_OK;
}

DWORD LanExchange(BYTE NetFn, BYTE LUN, BYTE Cmd, const BYTE *Data, DWORD DataLen,
                  BYTE *CompletionCode, BYTE *Answer, DWORD Capacity, DWORD *AnswerLen) {
  if (g_udp.Fd < 0 || !g_session.Active) {
    if (g_failure.Reason == LAN_REASON_NONE)
      g_failure.Reason = LAN_REASON_SESSION_LOST;
    return LAN_ERROR;
  }
  size_t n = 0;
  int rc = RmcpSessionRequest(&g_session, NetFn, LUN, Cmd, Data, DataLen, CompletionCode, Answer,
                              Capacity, &n);
  if (rc == RMCP_SESSION_OK) {
    *AnswerLen = (DWORD)n;
    if (*CompletionCode == 0xD4) {
      g_failure.Reason = LAN_REASON_PRIVILEGE;
      g_failure.Code = *CompletionCode;
    } else if (*CompletionCode == 0xC0) {
      g_failure.Reason = LAN_REASON_BUSY;
      g_failure.Code = *CompletionCode;
    }
    return LAN_OK;
  }
  if (rc == RMCP_SESSION_BUFFER_FULL)
    return LAN_BUFFER_FULL;
  g_failure = g_session.Failure;
  return rc == RMCP_SESSION_TIMED_OUT ? LAN_TIMED_OUT : LAN_ERROR;
}

DWORD LanExchangeBridged(RmcpBridge *pBridge, BYTE NetFn, BYTE LUN, BYTE Cmd, const BYTE *Data,
                         DWORD DataLen, BYTE *CompletionCode, BYTE *Answer, DWORD Capacity,
                         DWORD *AnswerLen) {
  if (g_udp.Fd < 0 || !g_session.Active) {
    if (g_failure.Reason == LAN_REASON_NONE)
      g_failure.Reason = LAN_REASON_SESSION_LOST;
    return LAN_ERROR;
  }
  size_t n = 0;
  int rc = RmcpSessionBridged(&g_session, pBridge, NetFn, LUN, Cmd, Data, DataLen, CompletionCode,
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
    if (pBridge->SendAnswered)
      return LAN_TIMED_OUT;
    break;
  default:
    break;
  }
  g_failure = g_session.Failure;
  return rc == RMCP_SESSION_TIMED_OUT ? LAN_TIMED_OUT : LAN_ERROR;
}

void LanClose(void) {
  if (g_udp.Fd >= 0)
    RmcpSessionClose(&g_session);
  LanWipe(&g_session.Keys, sizeof g_session.Keys);
  LanUdpClose(&g_udp);
}

const LanFailure *LanLastFailure(void) { return &g_failure; }

const RmcpSession *LanSessionForCounts(void) { return &g_session; }

void LanDescribeFailure(void) {
  char line[256];
  LanFormatFailure(&g_failure, line, sizeof line);
  fprintf(stderr, "vudarido: %s: %s\n", g_peer, line);
}
