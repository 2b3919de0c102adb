#include "reports/trace.h"

#include <stdio.h>

#include "reports/reason_text.h"
#include "reports/reasons.h"
#include "transports/FRU.h"
#include "transports/transport.h"
#if BUILD_HAS(BUILDS_WITH_NETWORK)
#include "transports/lan/rmcp_session.h"
#endif

BOOL g_TraceOn = 0;

void TraceSetOn(BOOL On) { g_TraceOn = On; }

/* "trace: <transport> " on standard error, after what standard output holds. */
static void Begin(const char *Transport, const char *Arrow) {
  FlushStandardOutput();
  fprintf(stderr, "trace: %s %s ", Transport, Arrow);
}

static void Bytes(const BYTE *pData, INT16 Length) {
  INT16 i;
  for (i = 0; i < Length; i++)
    fprintf(stderr, " %02X", (unsigned)pData[i]);
}

/* The name of a FRU command, or "" for another. */
static const char *CommandName(const SystemIfcReq_T *pReq) {
  if (pReq->netFn != NETFN_STORAGE_REQ)
    return "";
  switch (pReq->cmdType) {
  case CMD_GET_FRU_INV_AREA_INFO:
    return " Get FRU Inventory Area Info";
  case CMD_READ_FRU_DATA:
    return " Read FRU Data";
  case CMD_WRITE_FRU_DATA:
    return " Write FRU Data";
  default:
    return "";
  }
}

void TraceRequest(const char *Transport, const SystemIfcReq_T *pReq) {
  Begin(Transport, "->");
  /* A request to a controller behind the BMC names it. */
  if (pReq->rsSa != BMC_SLAVE_ADDR)
    fprintf(stderr, "to 0x%02X on channel %u: ", (unsigned)pReq->rsSa, (unsigned)pReq->busType);
  fprintf(stderr, "NetFn 0x%02X LUN %u cmd 0x%02X%s:", (unsigned)pReq->netFn, (unsigned)pReq->rsLun,
          (unsigned)pReq->cmdType, CommandName(pReq));
  Bytes(pReq->data, pReq->dataLength);
  fputc('\n', stderr);
  fflush(stderr);
}

void TraceAnswer(const Transport_T *pEntry, const void *pState, const SystemIfcReq_T *pReq,
                 ACCESN_STATUS Status, BYTE CompletionCode, const BYTE *pData, INT16 DataLen,
                 DWORD Microseconds) {
  char Words[REASON_TEXT];
  Begin(pEntry->name, "<-");
  if (Status == ACCESN_OK) {
    fprintf(stderr, "cmd 0x%02X completion code 0x%02X (%s):", (unsigned)pReq->cmdType,
            (unsigned)CompletionCode,
            CompletionCode == 0 ? "ok" : CompletionCodeMeaning(CompletionCode, pReq->cmdType));
    Bytes(pData, DataLen);
  } else {
    /* "no answer" only when none came: a refused login, say, is a failure
       the BMC answered. */
    BYTE Kind = ReasonTagKind(pEntry->describeFailure(pState, Words, sizeof Words));
    BOOL Silent = Kind == REASON_KCS_TIMEOUT || Kind == REASON_LAN_NO_ANSWER ||
                  Kind == REASON_LAN_SESSION_LOST || Kind == REASON_IPMB_NO_ANSWER;
    fputs(Silent ? "no answer: " : "failed: ", stderr);
    PutEscaped(Words, stderr);
  }
  fprintf(stderr, " in %lu.%03lu ms", (unsigned long)(Microseconds / 1000),
          (unsigned long)(Microseconds % 1000));
  if (pEntry->traceWords != NULL) {
    pEntry->traceWords(pState, Words, sizeof Words);
    fprintf(stderr, ", %s", Words);
  }
  fputc('\n', stderr);
  fflush(stderr);
}

#if BUILD_HAS(BUILDS_WITH_NETWORK)
/* The network session's own messages. The record holds no secret; these
   words add none: the random numbers and the codes go by their length. */

/* The RMCP+ status codes of Open Session and RAKP 2 to 4 (IPMI 2.0). */
static const char *StatusMeaning(BYTE Status) {
  static const char *const kWords[] = {
      "no errors",
      "insufficient resources to create a session",
      "invalid session ID",
      "invalid payload type",
      "invalid authentication algorithm",
      "invalid integrity algorithm",
      "no matching authentication payload",
      "no matching integrity payload",
      "inactive session ID",
      "invalid role",
      "unauthorized role or privilege level",
      "insufficient resources for a session at the role asked",
      "invalid name length",
      "unauthorized name",
      "unauthorized GUID",
      "invalid integrity check value",
      "invalid confidentiality algorithm",
      "no cipher suite match with the algorithms offered",
      "illegal or unrecognized parameter",
  };
  return Status < sizeof kWords / sizeof kWords[0] ? kWords[Status] : "unknown status";
}

/* What a refusing status means to the login, as the session judged it. */
static const char *Refusal(BYTE Outcome) {
  switch (Outcome) {
  case LAN_REASON_SUITE_REFUSED:
    return "the suite is refused";
  case LAN_REASON_UNKNOWN_USER:
    return "the login is refused: unknown user name";
  case LAN_REASON_WRONG_PASSWORD:
    return "the login is refused: wrong password";
  case LAN_REASON_PRIVILEGE:
    return "the login is refused: the account may not have the privilege asked";
  case LAN_REASON_BUSY:
    return "the login is refused: no room for another session";
  default:
    return "the login is refused";
  }
}

static void Privilege(BYTE Priv) {
  static const char *const kNames[] = {"none",     "callback",      "user",
                                       "operator", "administrator", "OEM"};
  fprintf(stderr, "%s (0x%02X)", Priv < sizeof kNames / sizeof kNames[0] ? kNames[Priv] : "unknown",
          (unsigned)Priv);
}

static void Status(BYTE Tag, BYTE Code) {
  fprintf(stderr, "tag 0x%02X, status 0x%02X (%s)", (unsigned)Tag, (unsigned)Code,
          StatusMeaning(Code));
}

static void Completion(BYTE Code, BYTE Cmd) {
  const char *Meaning = Code == 0 ? "ok" : CompletionCodeMeaning(Code, Cmd);
  /* Set Session Privilege Level's own codes. */
  if (Cmd == IPMI_CMD_SET_SESSION_PRIV && Code == 0x80)
    Meaning = "the level is not available to this user";
  else if (Cmd == IPMI_CMD_SET_SESSION_PRIV && Code == 0x81)
    Meaning = "the level is above the user's or the channel's limit";
  fprintf(stderr, "completion code 0x%02X (%s)", (unsigned)Code, Meaning);
}

static void Session(const char *Whose, DWORD Id) {
  fprintf(stderr, ", %s session 0x%08lX", Whose, (unsigned long)Id);
}

/* What is not shown, by its length. */
static void NotShown(const char *What, BYTE Length) {
  fprintf(stderr, ", %s (%u bytes, not shown)", What, (unsigned)Length);
}

/* The message's name: the request's going out, the answer's coming in. */
static void MessageName(const RmcpTrace *T, BOOL Answer) {
  switch (T->Exchange) {
  case RMCP_TRACE_AUTH_CAP:
    fputs("Get Channel Authentication Capabilities", stderr);
    break;
  case RMCP_TRACE_OPEN:
    fputs(Answer ? "Open Session response" : "Open Session request", stderr);
    break;
  case RMCP_TRACE_RAKP12:
    fputs(Answer ? "RAKP 2" : "RAKP 1", stderr);
    break;
  case RMCP_TRACE_RAKP34:
    fputs(Answer ? "RAKP 4" : "RAKP 3", stderr);
    break;
  case RMCP_TRACE_SET_PRIV:
    fputs("Set Session Privilege Level", stderr);
    break;
  case RMCP_TRACE_CLOSE:
    fputs("Close Session", stderr);
    break;
  default:
    fprintf(stderr, "NetFn 0x%02X cmd 0x%02X", (unsigned)T->NetFn, (unsigned)T->Cmd);
    break;
  }
}

static void Sent(const RmcpTrace *T) {
  switch (T->Exchange) {
  case RMCP_TRACE_AUTH_CAP:
    fprintf(stderr, "channel 0x%02X%s, privilege ", (unsigned)T->Info[0],
            T->Info[0] == IPMI_CHANNEL_CURRENT ? " (this channel)" : "");
    Privilege(T->Priv);
    fputs(", IPMI v2.0 data asked", stderr);
    break;
  case RMCP_TRACE_OPEN:
    fprintf(stderr, "tag 0x%02X, privilege ", (unsigned)T->Tag);
    Privilege(T->Priv);
    fprintf(stderr, ", suite %u%s", (unsigned)T->Suite,
            T->Suite == 17  ? " (HMAC-SHA256, HMAC-SHA256-128, AES-CBC-128)"
            : T->Suite == 3 ? " (HMAC-SHA1, HMAC-SHA1-96, AES-CBC-128)"
                            : "");
    Session("console", T->ConsoleSid);
    break;
  case RMCP_TRACE_RAKP12:
    fprintf(stderr, "tag 0x%02X", (unsigned)T->Tag);
    Session("BMC", T->BmcSid);
    fputs(", privilege ", stderr);
    Privilege(T->Priv);
    fputs(" by name only, ", stderr);
    if (T->User == NULL || T->User[0] == 0) {
      fputs("the null user", stderr);
    } else {
      fputs("user \"", stderr);
      PutEscaped(T->User, stderr);
      fputc('"', stderr);
    }
    NotShown("console random number", T->RandomBytes);
    break;
  case RMCP_TRACE_RAKP34:
    Status(T->Tag, T->Status);
    Session("BMC", T->BmcSid);
    if (T->Status == RMCP_STATUS_OK)
      NotShown("auth code", T->CodeBytes);
    else
      fputs(": the BMC is told to drop the session", stderr);
    break;
  case RMCP_TRACE_SET_PRIV:
    Privilege(T->Priv);
    break;
  case RMCP_TRACE_CLOSE:
    fprintf(stderr, "BMC session 0x%08lX", (unsigned long)T->BmcSid);
    break;
  default:
    break;
  }
  if (T->Unanswered)
    fputs(" (no answer awaited)", stderr);
}

/* Get Channel Authentication Capabilities' answer: what the channel offers. */
static void Capabilities(const RmcpTrace *T) {
  if (T->InfoLen < 4) {
    fprintf(stderr, ": a short answer (%u data bytes)", (unsigned)T->InfoLen);
    return;
  }
  const BYTE Types = T->Info[1], Logins = T->Info[2], Extended = T->Info[3];
  fprintf(stderr, ": channel %u, IPMI v2.0 (RMCP+) sessions %s", (unsigned)(T->Info[0] & 0x0F),
          (Types & IPMI_AUTH_CAP_V20_EXTENDED) && (Extended & IPMI_AUTH_CAP_V20_SUPPORTED)
              ? "offered"
              : "not offered");
  /* The kinds of login enabled: by name, the null user name, anonymous. */
  static const char *const kLogins[] = {"anonymous", "null user name", "by user name"};
  const char *Between = ", logins: ";
  for (int k = 2; k >= 0; k--) {
    if (Logins & (1 << k)) {
      fprintf(stderr, "%s%s", Between, kLogins[k]);
      Between = " and ";
    }
  }
  if (!(Logins & 0x07))
    fputs(", logins: none said", stderr);
  fprintf(stderr, ", BMC key (Kg) %s", (Logins & 0x20) ? "set" : "not set");
}

static void Taken(const RmcpTrace *T) {
  switch (T->Exchange) {
  case RMCP_TRACE_AUTH_CAP:
    Completion(T->Status, IPMI_CMD_GET_CHANNEL_AUTH_CAP);
    if (T->Status == 0)
      Capabilities(T);
    return;
  case RMCP_TRACE_SET_PRIV:
    Completion(T->Status, IPMI_CMD_SET_SESSION_PRIV);
    if (T->Status == 0) {
      fputs(": ", stderr);
      Privilege(T->Priv);
    }
    return;
  case RMCP_TRACE_CLOSE:
    Completion(T->Status, IPMI_CMD_CLOSE_SESSION);
    return;
  default:
    break;
  }
  Status(T->Tag, T->Status);
  if (T->Status != RMCP_STATUS_OK) {
    fprintf(stderr, ": %s", Refusal(T->Outcome));
    return;
  }
  switch (T->Exchange) {
  case RMCP_TRACE_OPEN:
    fputs(", privilege up to ", stderr);
    Privilege(T->Priv);
    Session("console", T->ConsoleSid);
    Session("BMC", T->BmcSid);
    if (T->Suite != 0)
      fprintf(stderr, ", suite %u", (unsigned)T->Suite);
    else
      fprintf(stderr, ", algorithms 0x%02X 0x%02X 0x%02X: not those offered", (unsigned)T->Info[0],
              (unsigned)T->Info[1], (unsigned)T->Info[2]);
    break;
  case RMCP_TRACE_RAKP12:
    Session("console", T->ConsoleSid);
    NotShown("BMC random number", T->RandomBytes);
    NotShown("auth code", T->CodeBytes);
    fputs(T->Match == 1 ? ": it matches the password"
                        : ": it does not match: wrong password (or not the BMC asked for)",
          stderr);
    break;
  case RMCP_TRACE_RAKP34:
    Session("console", T->ConsoleSid);
    NotShown("integrity check value", T->CodeBytes);
    fputs(T->Match == 1 ? ": it matches, the session is open"
                        : ": it does not match: wrong BMC key (Kg), or not the BMC asked for",
          stderr);
    break;
  default:
    break;
  }
}

static const char *ParseWords(BYTE Parse) {
  switch (Parse) {
  case RMCP_TRUNCATED:
    return "truncated";
  case RMCP_NOT_RMCP:
    return "not an IPMI RMCP packet";
  case RMCP_BAD_FORMAT:
    return "a field holds a value this client does not take";
  case RMCP_BAD_CHECKSUM:
    return "a wrong IPMI checksum";
  case RMCP_BAD_INTEGRITY:
    return "its integrity code does not match";
  case RMCP_BAD_PADDING:
    return "a malformed confidentiality pad";
  case RMCP_NO_KEYS:
    return "protected, while the session has no keys yet";
  case RMCP_TOO_LONG:
    return "longer than the 1024 bytes of a packet";
  default:
    return "unreadable";
  }
}

static void Dropped(const RmcpTrace *T) {
  switch (T->Drop) {
  case RMCP_DROP_UNREADABLE:
    fprintf(stderr, "not a packet this client takes: %s", ParseWords(T->Parse));
    break;
  case RMCP_DROP_EARLIER_COPY:
    fputs("an answer to an earlier copy", stderr);
    break;
  case RMCP_DROP_CODE_MISMATCH:
    fputs("a RAKP 2 whose auth code does not match the password (an answer to another copy, or "
          "a wrong password)",
          stderr);
    break;
  default:
    fputs("not the answer awaited", stderr);
    break;
  }
}

static void Silent(const RmcpTrace *T) {
  if (T->Refused) {
    fputs("no answer: the host says nothing listens at that port (ICMP port unreachable, twice)",
          stderr);
    return;
  }
  const DWORD Tenths = T->BoundMs / 100;
  fprintf(stderr, "no answer within %lu", (unsigned long)(Tenths / 10));
  if (Tenths % 10 != 0)
    fprintf(stderr, ".%lu", (unsigned long)(Tenths % 10));
  fprintf(stderr, " seconds, %u transmission%s", (unsigned)T->Copy, T->Copy == 1 ? "" : "s");
  if (T->Dropped != 0)
    fprintf(stderr, ", %lu datagram%s dropped", (unsigned long)T->Dropped,
            T->Dropped == 1 ? "" : "s");
  if (T->Mismatched != 0)
    fputs(": no RAKP 2 whose auth code matches the password came: wrong password (or not the "
          "BMC asked for)",
          stderr);
}

void TraceLanSession(void *Ctx, const RmcpTrace *T) {
  const char *Transport = (const char *)Ctx;
  Begin(Transport, T->Event == RMCP_TRACE_SENT ? "->" : "<-");
  switch (T->Event) {
  case RMCP_TRACE_SENT:
    MessageName(T, 0);
    if (T->Copy > 1)
      fprintf(stderr, " (resent, copy %u)", (unsigned)T->Copy);
    if (T->Exchange != RMCP_TRACE_REQUEST) {
      fputs(": ", stderr);
      Sent(T);
    }
    break;
  case RMCP_TRACE_TAKEN:
    MessageName(T, 1);
    fputs(": ", stderr);
    Taken(T);
    break;
  case RMCP_TRACE_COPY:
    MessageName(T, 1);
    fputs(": an answer to another copy of the request", stderr);
    break;
  case RMCP_TRACE_DROPPED:
    fputs("dropped while awaiting ", stderr);
    MessageName(T, 1);
    fputs(": ", stderr);
    Dropped(T);
    break;
  default:
    MessageName(T, 1);
    fputs(": ", stderr);
    Silent(T);
    break;
  }
  fputc('\n', stderr);
  fflush(stderr);
}
#endif
