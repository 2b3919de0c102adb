// The network transport's entry over the RMCP+ module. Opening the entry
// reads the password and the BMC key (nothing is sent); the first request
// opens the session, so that a refused login fails the query like any other
// request and is put into words by describeFailure. The run's end closes
// the session on every path (StepsEnd), and the secrets are wiped as soon
// as the session has used them.
#include "transports/lan/transport_lan.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/interface_lock.h"
#include "platform/network.h"
#include "platform/secret_input.h"
#include "platform/signals.h"
#include "reports/reasons.h"
#include "reports/trace.h"
#include "transports/ipmb/ipmb.h"
#include "transports/lan/lan_crypto.h"
#include "transports/lan/lan_transport.h"

namespace {

/* Room for "--password-file FILE" and its kin, FILE of at most 255 bytes. */
constexpr size_t kWhatSize = 256 + 32;

/* The environment variable a password may come from. */
const char kPasswordVariable[] = LAN_PASSWORD_VARIABLE;

/* The entry's state: the settings, the secrets until the session has used
   them, the link, and who answers a completion code. */
struct LanRun {
  char Host[LAN_HOST_FIELD];
  WORD Port;
  char User[LAN_MAX_USER + 1];
  BYTE Password[RMCP_MAX_KEY_IN];
  size_t PasswordLen;
  BYTE Kg[RMCP_MAX_KEY_IN];
  size_t KgLen; /* 0: no BMC key */
  int Suite;    /* -1: offer 17, fall back to 3 */
  BYTE Priv;
  bool Tried;         /* the session was asked for */
  bool Open;          /* and granted */
  bool Locked;        /* the run holds the BMC's lock */
  DWORD BufferFullAt; /* the capacity an over-long answer exceeded, else 0 */
  LanLink Link;
  /* Who answered a completion code, for the reasons: the BMC with its
     address, the account and the session's privilege (a 0xD4 is about
     that). */
  char Answerer[LAN_HOST_FIELD + LAN_MAX_USER + 96];
};

/* One run at a time. */
LanRun g_State;

LanRun &Of(const TransportState_T *pState) { return *(LanRun *)pState; }

void WipeSecrets(LanRun &Run) {
  LanWipe(Run.Password, sizeof Run.Password);
  LanWipe(Run.Kg, sizeof Run.Kg);
  Run.PasswordLen = Run.KgLen = 0;
}

/* "HOST:PORT" ("[HOST]:PORT" for an IPv6 address) and the account, for the
   reasons. */
void PeerWords(const LanRun &Run, char *Text, size_t Size) {
  const char *Format = strchr(Run.Host, ':') != nullptr ? "[%s]:%u" : "%s:%u";
  int n = snprintf(Text, Size, Format, Run.Host, (unsigned)Run.Port);
  if (n < 0 || (size_t)n >= Size)
    return;
  if (Run.User[0] == 0)
    snprintf(Text + n, Size - (size_t)n, " as the null user");
  else
    snprintf(Text + n, Size - (size_t)n, " as \"%s\"", Run.User);
}

/* Why a secret could not be had, for "--password-file FILE" and its kin. */
void ReportSecretFailure(const char *What, int Rc) {
  if (Rc == LAN_SECRET_TOO_LONG)
    ReportFailure(ReasonOf(REASON_LAN_PASSWORD),
                  "%s: longer than %d bytes, the most IPMI 2.0 takes", What, (int)RMCP_MAX_KEY_IN);
  else if (Rc == LAN_SECRET_NO_LINE)
    ReportFailure(ReasonOf(REASON_LAN_PASSWORD), "%s: empty, not even an empty line", What);
  else if (Rc == EINTR && InterruptSignal() != 0)
    ReportFailure(ReasonSignal(InterruptSignal()), "%s: stopped by %s", What,
                  InterruptSignalName(InterruptSignal()));
  else
    ReportFailure(ReasonWithErrno(REASON_LAN_PASSWORD, Rc), "%s: %s", What, strerror(Rc));
}

/* The password: --password-file, else IPMI_PASSWORD, else asked for on the
   terminal (and --password-file - on a terminal asks too). 1, or 0 with the
   reason said. */
/* A secret file that group or others may read: said, as ssh says it of a
   key, and used all the same. */
void WarnSharedSecret(const char *What, BOOL Shared) {
  if (Shared)
    ReportWarning("%s can be read by its group or by others: anyone on this machine who can "
                  "read it has the BMC's secret (chmod 600 it)",
                  What);
}

bool TakePassword(LanRun &Run, const LanEntrySettings_T *pParams) {
  char What[kWhatSize];
  const char *Env = getenv(kPasswordVariable);
  const char *File = pParams->PasswordFile;
  BOOL Shared = 0;
  int Rc;
  /* "-" on a terminal is a question like any other: asked without echo. */
  bool Ask =
      File == nullptr ? Env == nullptr && LanCanAsk() : strcmp(File, "-") == 0 && LanCanAsk();
  if (Ask) {
    char Prompt[LAN_HOST_FIELD + LAN_MAX_USER + 64];
    char Peer[LAN_HOST_FIELD + LAN_MAX_USER + 32];
    PeerWords(Run, Peer, sizeof Peer);
    snprintf(What, sizeof What, "the password typed");
    snprintf(Prompt, sizeof Prompt, "Password for %s: ", Peer);
    Rc = LanAskSecret(Prompt, Run.Password, sizeof Run.Password, &Run.PasswordLen);
  } else if (File != nullptr) {
    snprintf(What, sizeof What, "--password-file %s", File);
    Rc = LanReadSecretFile(File, Run.Password, sizeof Run.Password, &Run.PasswordLen, &Shared);
    WarnSharedSecret(What, Shared);
  } else if (Env != nullptr) {
    snprintf(What, sizeof What, "%s", kPasswordVariable);
    Rc = LanTakeSecretVariable(kPasswordVariable, Run.Password, sizeof Run.Password,
                               &Run.PasswordLen);
  } else {
    ReportFailure(ReasonOf(REASON_LAN_PASSWORD),
                  "no password for the BMC: give --password-file FILE (- for standard input) or "
                  "set %s; standard input is not a terminal to ask on",
                  kPasswordVariable);
    return false;
  }
  if (Rc != LAN_SECRET_OK) {
    WipeSecrets(Run);
    ReportSecretFailure(What, Rc);
    return false;
  }
  /* With no password (and no BMC key) anyone who sees the login can derive
     the session's keys; an empty one is most likely a mistake. */
  if (Run.PasswordLen == 0 && !(File != nullptr && pParams->AllowEmptyPassword)) {
    ReportFailure(ReasonOf(REASON_LAN_PASSWORD),
                  "%s: the password is empty, refused: anyone who sees the login could derive "
                  "the session's keys; for an account without a password, give "
                  "--allow-empty-password with a --password-file whose first line is empty",
                  What);
    return false;
  }
  return true;
}

int HexDigit(BYTE c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

/* The BMC key: the first line of the file, 40 hexadecimal digits for the 20
   key bytes, or else the key's own text (as a BMC's key is often set). */
bool TakeKg(LanRun &Run, const char *Path) {
  char What[kWhatSize];
  BYTE Line[2 * RMCP_MAX_KEY_IN];
  size_t Length = 0;
  snprintf(What, sizeof What, "--kg-file %s", Path);
  BOOL Shared = 0;
  int Rc = LanReadSecretFile(Path, Line, sizeof Line, &Length, &Shared);
  WarnSharedSecret(What, Shared);
  bool Hex = Rc == LAN_SECRET_OK && Length == sizeof Line;
  for (size_t k = 0; Hex && k < Length; k++)
    Hex = HexDigit(Line[k]) >= 0;
  if (Hex) {
    for (size_t k = 0; k < RMCP_MAX_KEY_IN; k++)
      Run.Kg[k] = (BYTE)(HexDigit(Line[2 * k]) * 16 + HexDigit(Line[2 * k + 1]));
    Run.KgLen = RMCP_MAX_KEY_IN;
  } else if (Rc == LAN_SECRET_OK && Length > RMCP_MAX_KEY_IN) {
    Rc = LAN_SECRET_TOO_LONG;
  } else if (Rc == LAN_SECRET_OK) {
    memcpy(Run.Kg, Line, Length);
    Run.KgLen = Length;
  }
  LanWipe(Line, sizeof Line);
  if (Rc != LAN_SECRET_OK && Rc != LAN_SECRET_TOO_LONG)
    ReportSecretFailure(What, Rc);
  else if (Rc == LAN_SECRET_TOO_LONG)
    ReportFailure(ReasonOf(REASON_LAN_PASSWORD),
                  "%s: neither 40 hexadecimal digits nor a key of at most %d bytes", What,
                  (int)RMCP_MAX_KEY_IN);
  else if (Length == 0)
    ReportFailure(ReasonOf(REASON_LAN_PASSWORD), "%s: the first line is empty", What);
  return Rc == LAN_SECRET_OK && Length > 0;
}

/* Locks the BMC for the run, named after the address its name resolves to
   now and the port, so that two runs of this host on one BMC never
   interleave however each names it. The name holds no controller behind
   the BMC (-t) nor FRU device: a run with --all walks every controller in
   one session, so the whole BMC is the unit a run holds; runs on two
   controllers behind one BMC wait for each other. A name that does not
   resolve takes no lock: nothing will be sent, and the session's open says
   why. 1 with the lock held, or 0 after the reason. */
bool LockBmc(LanRun &Run) {
  NetSocket_T Socket;
  NetOpenError_T Error;
  char Bmc[INTERFACE_LOCK_NAME];
  if (!NetUdpOpen(Run.Host, Run.Port != 0 ? Run.Port : (WORD)LAN_DEFAULT_PORT, &Socket, &Error))
    return true;
  int Rc = NetUdpPeer(&Socket, Bmc, sizeof Bmc);
  NetUdpClose(&Socket);
  if (Rc != 0)
    return true;
  InterfaceLockError_T Lock;
  if (InterfaceLockTakeNetwork(Bmc, &Lock))
    return Run.Locked = true;
  ReportNetworkLockFailure(Bmc, &Lock);
  return false;
}

void ReleaseBmc(LanRun &Run) {
  if (Run.Locked)
    InterfaceLockRelease();
  Run.Locked = false;
}

TransportState_T *LanEntryOpen(const void *pSettings) {
  const LanEntrySettings_T *pParams = (const LanEntrySettings_T *)pSettings;
  LanRun &Run = g_State;
  LanClose(&Run.Link);
  ReleaseBmc(Run);
  WipeSecrets(Run);
  Run = LanRun();
  snprintf(Run.Host, sizeof Run.Host, "%s", pParams->Host);
  Run.Port = pParams->Port;
  snprintf(Run.User, sizeof Run.User, "%s", pParams->User != nullptr ? pParams->User : "");
  Run.Suite = pParams->Cipher != 0 ? pParams->Cipher : -1;
  /* The lowest privilege the run needs: reading takes a user session,
     writing an operator one. */
  Run.Priv = pParams->Writes ? IPMI_PRIV_OPERATOR : IPMI_PRIV_USER;
  snprintf(Run.Answerer, sizeof Run.Answerer, "BMC");
  /* From here until the session's keys are wiped (LanEntryClose) no core
     file or other process of the user may read them. */
  LanHoldSecrets(1);
  if ((pParams->KgFile != nullptr && !TakeKg(Run, pParams->KgFile)) ||
      !TakePassword(Run, pParams) || !LockBmc(Run)) {
    WipeSecrets(Run);
    LanHoldSecrets(0);
    return nullptr;
  }
  char Peer[LAN_HOST_FIELD + LAN_MAX_USER + 32];
  PeerWords(Run, Peer, sizeof Peer);
  snprintf(Run.Answerer, sizeof Run.Answerer, "BMC at %s (a session at %s level)", Peer,
           Run.Priv == IPMI_PRIV_OPERATOR ? "operator" : "user");
  IpmbReset();
  return &Run;
}

/* Opens the session for the first request; the secrets are wiped whatever
   the outcome. */
bool SessionReady(LanRun &Run) {
  if (!Run.Tried) {
    LanSettings Settings;
    memset(&Settings, 0, sizeof Settings);
    Settings.Host = Run.Host;
    Settings.Port = Run.Port;
    Settings.User = Run.User;
    Settings.Password = Run.Password;
    Settings.PasswordLen = Run.PasswordLen;
    Settings.Kg = Run.KgLen != 0 ? Run.Kg : nullptr;
    Settings.KgLen = Run.KgLen;
    Settings.Suite = Run.Suite;
    Settings.Priv = Run.Priv;
    Settings.Stop = InterruptSignal; /* SIGINT, SIGTERM, SIGHUP end a wait at once */
#if BUILD_HAS(BUILDS_WITH_TRACE)
    /* --trace: the login's messages (and the close's) between the first
       request's line and its answer's. */
    if (g_TraceOn) {
      Settings.Trace = TraceLanSession;
      Settings.TraceCtx = (void *)LAN_TRANSPORT.name;
    }
#endif
    Run.Tried = true;
    Run.Open = LanOpen(&Run.Link, &Settings) == LAN_OK;
    WipeSecrets(Run);
    if (LanSessionForCounts(&Run.Link)->FellBack)
      ReportSuiteFallback(LanSessionForCounts(&Run.Link)->FellBackStatus, Run.Open);
  }
  return Run.Open;
}

/* A request to a controller behind the BMC: Send Message with tracking
   (RmcpSessionBridged); its failures are the bridge's to describe, but for
   a lost session. */
ACCESN_STATUS LanBridgedExchange(LanRun &Run, const SystemIfcReq_T *pReq, BYTE *pCompletionCode,
                                 BYTE *pData, INT16 *pDataLen) {
  RmcpBridge Bridge;
  DWORD Got = 0;
  memset(&Bridge, 0, sizeof Bridge);
  Bridge.Address = pReq->rsSa;
  Bridge.Channel = pReq->busType;
  IpmbBegin(pReq);
  DWORD Rc =
      LanExchangeBridged(&Run.Link, &Bridge, pReq->netFn, pReq->rsLun, pReq->cmdType, pReq->data,
                         (DWORD)pReq->dataLength, pCompletionCode, pData, (DWORD)*pDataLen, &Got);
  IPMB_LastCounts.Dropped = Bridge.Dropped;
  IPMB_LastFailure.BadChecksums = Bridge.BadChecksums;
  switch (Rc) {
  case LAN_OK:
    *pDataLen = (INT16)Got;
    return ACCESN_OK;
  case LAN_BUFFER_FULL:
    IPMB_LastFailure.Capacity = *pDataLen;
    return IpmbFail(IPMB_FAIL_ANSWER_LONGER);
  case LAN_BRIDGE_REFUSED:
    /* A refusal for its length goes up as the request's own, so that the
       steps shrink their pieces (as over the KCS ports). */
    if (Bridge.SendCode == IPMB_CC_INVALID_LENGTH || Bridge.SendCode == IPMB_CC_LENGTH_EXCEEDED ||
        Bridge.SendCode == IPMB_CC_CANNOT_RETURN) {
      *pCompletionCode = Bridge.SendCode;
      *pDataLen = 0;
      return ACCESN_OK;
    }
    IPMB_LastFailure.CompletionCode = Bridge.SendCode;
    return IpmbFail(IPMB_FAIL_SEND_REFUSED);
  case LAN_TIMED_OUT:
    return IpmbFail(Bridge.SendAnswered ? IPMB_FAIL_NO_ANSWER : IPMB_FAIL_EXCHANGE);
  default:
    return IpmbFail(IPMB_FAIL_EXCHANGE);
  }
}

ACCESN_STATUS LanEntryExchange(TransportState_T *pState, const SystemIfcReq_T *pReq,
                               BYTE *pCompletionCode, BYTE *pData, INT16 *pDataLen) {
  LanRun &Run = Of(pState);
  DWORD Got = 0;
  Run.BufferFullAt = 0;
  IpmbNotBridged();
  if (!SessionReady(Run))
    return ACCESN_ERROR;
  if (pReq->rsSa != BMC_SLAVE_ADDR)
    return LanBridgedExchange(Run, pReq, pCompletionCode, pData, pDataLen);
  DWORD Rc = LanExchange(&Run.Link, pReq->netFn, pReq->rsLun, pReq->cmdType, pReq->data,
                         (DWORD)pReq->dataLength, pCompletionCode, pData, (DWORD)*pDataLen, &Got);
  if (Rc == LAN_BUFFER_FULL)
    Run.BufferFullAt = (DWORD)*pDataLen;
  if (Rc != LAN_OK)
    return ACCESN_ERROR;
  *pDataLen = (INT16)Got;
  return ACCESN_OK;
}

INT16 LanEntryClose(TransportState_T *pState) {
  LanRun &Run = Of(pState);
  LanClose(&Run.Link);
  ReleaseBmc(Run);
  WipeSecrets(Run);
  LanHoldSecrets(0);
  Run.Open = false;
  return 1;
}

/* The kind of each recorded network failure. */
ReasonTag_T LanFailureKind(const LanFailure *F) {
  static const struct {
    BYTE Reason, Kind;
  } kKinds[] = {
      {LAN_REASON_SETTINGS, REASON_LAN_SETTINGS},
      {LAN_REASON_UNSAFE_SUITE, REASON_LAN_UNSAFE_SUITE},
      {LAN_REASON_ADDRESS, REASON_LAN_ADDRESS},
      {LAN_REASON_SOCKET, REASON_LAN_SOCKET},
      {LAN_REASON_NO_ANSWER, REASON_LAN_NO_ANSWER},
      {LAN_REASON_NO_RMCPP, REASON_LAN_NO_RMCPP},
      {LAN_REASON_SUITE_REFUSED, REASON_LAN_SUITE_REFUSED},
      {LAN_REASON_UNKNOWN_USER, REASON_LAN_UNKNOWN_USER},
      {LAN_REASON_WRONG_PASSWORD, REASON_LAN_WRONG_PASSWORD},
      {LAN_REASON_WRONG_BMC, REASON_LAN_WRONG_KEY},
      {LAN_REASON_PRIVILEGE, REASON_LAN_PRIVILEGE},
      {LAN_REASON_BUSY, REASON_LAN_BUSY},
      {LAN_REASON_REFUSED, REASON_LAN_REFUSED},
      {LAN_REASON_SESSION_LOST, REASON_LAN_SESSION_LOST},
  };
  if (F->Reason == LAN_REASON_STOPPED)
    return ReasonSignal(F->Err);
  for (const auto &k : kKinds) {
    if (k.Reason != F->Reason)
      continue;
    switch (F->Reason) {
    case LAN_REASON_SOCKET:
    case LAN_REASON_NO_ANSWER:
      return ReasonWithErrno(k.Kind, F->Err);
    case LAN_REASON_SUITE_REFUSED:
    case LAN_REASON_PRIVILEGE:
    case LAN_REASON_BUSY:
    case LAN_REASON_REFUSED:
      return ReasonWithCode(k.Kind, F->Code);
    default:
      return ReasonOf(k.Kind);
    }
  }
  return ReasonOf(REASON_OTHER);
}

ReasonTag_T LanEntryDescribeFailure(const TransportState_T *pState, char *Text, size_t Size) {
  const LanRun &Run = Of(pState);
  const LanFailure *pFailure = LanLastFailure(&Run.Link);
  char Peer[LAN_HOST_FIELD + LAN_MAX_USER + 32];
  char Why[256];
  PeerWords(Run, Peer, sizeof Peer);
  if (IpmbDescribeFailure(Why, sizeof Why))
    ; /* the bridge's words */
  else if (Run.BufferFullAt != 0)
    snprintf(Why, sizeof Why, "the answer was longer than the %lu data bytes this request allows",
             (unsigned long)(Run.BufferFullAt - 1));
  else if (pFailure->Reason == LAN_REASON_STOPPED)
    snprintf(Why, sizeof Why,
             "stopped by %s while waiting for the BMC's answer (what was sent may have taken "
             "effect)",
             InterruptSignalName(pFailure->Err));
  else
    LanFormatFailure(pFailure, Why, sizeof Why);
  snprintf(Text, Size, "%s: %s", Peer, Why);
  return Run.BufferFullAt != 0 ? ReasonOf(REASON_BMC_ANSWER) : LanFailureKind(pFailure);
}

} // namespace

/* The answerer is the text of the one state (one run at a time). */
const Transport_T LAN_TRANSPORT = {
    "lan",         g_State.Answerer,        LanEntryOpen, LanEntryExchange,
    LanEntryClose, LanEntryDescribeFailure, nullptr};
