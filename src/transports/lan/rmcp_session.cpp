#include "transports/lan/rmcp_session.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "transports/ipmb/ipmb.h"
#include "transports/lan/lan_crypto.h"

namespace {

enum : DWORD { DEFAULT_BOUND_MS = 5000 };
enum { DEFAULT_TRIES = 4, SEQ_WINDOW = 16 };
constexpr int kDefaultSuite = 17, kFallbackSuite = 3;

enum { AWAIT_REFUSED = 4 }; /* the host said nothing listens at the port */

/* A Take's DropWhy for a packet it does not take that is no drop: an answer
   on the way to the one awaited (Send Message's own), not traced. */
constexpr BYTE kOnTheWay = 0xFF;

bool NoteExtraSession(RmcpSession *S, const RmcpPacket &p);
int Request(RmcpSession *S, const RmcpTrace *What, BYTE NetFn, BYTE Lun, BYTE Cmd, const BYTE *Data,
            size_t DataLen, BYTE *CompletionCode, BYTE *Answer, size_t Capacity, size_t *AnswerLen);

// --trace: a record to the tracer, when one is set.
void Trace(RmcpSession *S, const RmcpTrace &T) {
  if (S->Trace != nullptr)
    S->Trace(S->TraceCtx, &T);
}

RmcpTrace Record(BYTE Event, BYTE Exchange) {
  RmcpTrace t;
  memset(&t, 0, sizeof t);
  t.Event = Event;
  t.Exchange = Exchange;
  return t;
}

// The record of the message under way, for its resends, what is dropped
// while its answer is awaited and its silence, while this lives.
class Tracing {
public:
  Tracing(RmcpSession *S, const RmcpTrace *What) : S_(S), Prev_(S->Tracing) { S->Tracing = What; }
  ~Tracing() { S_->Tracing = Prev_; }
  Tracing(const Tracing &) = delete;
  Tracing &operator=(const Tracing &) = delete;

private:
  RmcpSession *S_;
  const RmcpTrace *Prev_;
};

// Event of the message under way (its record with Event set), when traced.
void TraceUnderWay(RmcpSession *S, BYTE Event, RmcpTrace *Out) {
  *Out = *S->Tracing;
  Out->Event = Event;
}

// Waits until Take accepts a parsed packet, while the time since StartMs is
// below UntilMs: RMCP_SESSION_OK once taken, RMCP_SESSION_TIMED_OUT when the
// time is up, AWAIT_REFUSED when the host refused the datagram,
// RMCP_SESSION_ERROR with S->Failure set. Anything not taken is dropped
// (an Open Session answer to a copy is kept track of on the way).
template <typename TakeFn> int Await(RmcpSession *S, TakeFn Take, DWORD StartMs, DWORD UntilMs) {
  static BYTE in[RMCP_MAX_PACKET], plain[RMCP_MAX_PACKET];
  for (;;) {
    DWORD elapsed = S->Io.NowMs(S->Io.Ctx) - StartMs;
    int stop = S->Stop != nullptr ? S->Stop() : 0;
    if (stop != 0) {
      S->Failure.Reason = LAN_REASON_STOPPED;
      S->Failure.Err = stop;
      return RMCP_SESSION_ERROR;
    }
    if (elapsed >= UntilMs)
      return RMCP_SESSION_TIMED_OUT;
    size_t got = 0;
    int rc = S->Io.Receive(S->Io.Ctx, in, sizeof in, &got, UntilMs - elapsed);
    if (rc == LAN_IO_SILENT)
      return RMCP_SESSION_TIMED_OUT;
    if (rc == EINTR)
      continue;
    if (rc == ECONNREFUSED)
      return AWAIT_REFUSED;
    if (rc != 0) {
      S->Failure.Reason = LAN_REASON_SOCKET;
      S->Failure.Err = rc;
      return RMCP_SESSION_ERROR;
    }
    RmcpPacket p;
    const RmcpKeys *keys = S->Keys.Suite != nullptr ? &S->Keys : nullptr;
    const RmcpResult parse = got <= sizeof in ? RmcpParse(in, got, keys, plain, &p) : RMCP_TOO_LONG;
    const bool parsed = parse == RMCP_OK;
    S->DropWhy = 0;
    if (!parsed || !Take(p)) {
      const bool copy = parsed && NoteExtraSession(S, p);
      S->Dropped++;
      if (S->DropWhy == RMCP_DROP_CODE_MISMATCH)
        S->Mismatched++;
      if (S->Trace != nullptr && S->Tracing != nullptr && S->DropWhy != kOnTheWay) {
        RmcpTrace t;
        TraceUnderWay(S, RMCP_TRACE_DROPPED, &t);
        t.Drop = !parsed      ? (BYTE)RMCP_DROP_UNREADABLE
                 : copy       ? (BYTE)RMCP_DROP_EARLIER_COPY
                 : S->DropWhy ? S->DropWhy
                              : (BYTE)RMCP_DROP_NOT_AWAITED;
        t.Parse = (BYTE)parse;
        Trace(S, t);
      }
      continue;
    }
    return RMCP_SESSION_OK;
  }
}

// What Build returns to send nothing at this transmission and wait on: the
// request has been answered in part (Send Message's own answer came, the
// bridged one is awaited).
constexpr size_t kSendNothing = static_cast<size_t>(-1);

// Transmits what Build makes (called again for every retransmission, so that
// a session packet gets a fresh sequence number; a message before the
// session is sent again as it was) until Take accepts a parsed packet,
// within S->BoundMs in total, over Tries transmissions; S->Copies counts
// them. Take returns true for the awaited answer; anything else is dropped.
// A host that says twice that nothing listens ends it at once.
//
// Traced: each transmission of a message of the session's own (a resend of
// one of the run's requests), and the silence that ends the wait.
template <typename BuildFn, typename TakeFn>
int Transact(RmcpSession *S, BuildFn Build, TakeFn Take, int Tries, DWORD BoundMs) {
  static BYTE pkt[RMCP_MAX_PACKET];
  const DWORD start = S->Io.NowMs(S->Io.Ctx);
  const DWORD dropped = S->Dropped, mismatched = S->Mismatched;
  const bool traced = S->Trace != nullptr && S->Tracing != nullptr;
  const bool own = traced && S->Tracing->Exchange != RMCP_TRACE_REQUEST;
  auto Silent = [&](BYTE Refused) {
    if (!own)
      return;
    RmcpTrace r;
    TraceUnderWay(S, RMCP_TRACE_SILENT, &r);
    r.Copy = (BYTE)S->Copies;
    r.Refused = Refused;
    r.Dropped = S->Dropped - dropped;
    r.Mismatched = S->Mismatched - mismatched;
    r.BoundMs = BoundMs;
    Trace(S, r);
  };
  int refusals = 0;
  S->Copies = 0;
  for (int t = 0; t < Tries; t++) {
    size_t len = Build(pkt);
    if (len == 0)
      return RMCP_SESSION_ERROR;
    int err = 0;
    if (len != kSendNothing) {
      if (traced && (own || t > 0)) {
        RmcpTrace r;
        TraceUnderWay(S, RMCP_TRACE_SENT, &r);
        r.Copy = (BYTE)(S->Copies + 1);
        Trace(S, r);
      }
      err = S->Io.Send(S->Io.Ctx, pkt, len);
      S->LastCopyMs = S->Io.NowMs(S->Io.Ctx);
      if (t == 0)
        S->FirstCopyMs = S->LastCopyMs;
      S->Sent++;
      S->Copies++;
      if (t > 0)
        S->Retransmitted++;
      if (err != 0 && err != ECONNREFUSED) {
        S->Failure.Reason = LAN_REASON_SOCKET;
        S->Failure.Err = err;
        return RMCP_SESSION_ERROR;
      }
    }
    const DWORD until = t == Tries - 1 ? BoundMs : (DWORD)((uint64_t)BoundMs * (t + 1) / Tries);
    int rc = err == ECONNREFUSED ? (int)AWAIT_REFUSED : Await(S, Take, start, until);
    if (rc == AWAIT_REFUSED) {
      // ICMP port unreachable: the host says nothing listens. Once more at
      // once, in case the BMC was just starting; a second one ends it.
      S->Failure.Err = ECONNREFUSED;
      if (++refusals >= 2) {
        Silent(1);
        return RMCP_SESSION_TIMED_OUT;
      }
      continue;
    }
    if (rc != RMCP_SESSION_TIMED_OUT)
      return rc;
  }
  Silent(0);
  return RMCP_SESSION_TIMED_OUT;
}

// After an answer to a message sent more than once: the answers to the other
// copies, each given to Take (true: an answer to a copy), until Copies - 1
// of them came. Had the first copy been the one answered, the last copy's
// answer comes as much later as it was sent later: that long is waited,
// with a margin, and never more than the bound.
template <typename TakeFn> void AwaitCopies(RmcpSession *S, int Copies, TakeFn Take) {
  const DWORD start = S->Io.NowMs(S->Io.Ctx);
  DWORD wait = S->LastCopyMs - S->FirstCopyMs + S->BoundMs / (DWORD)(2 * S->Tries);
  if (wait > S->BoundMs)
    wait = S->BoundMs;
  for (int k = 1; k < Copies; k++) {
    if (Await(S, Take, start, wait) != RMCP_SESSION_OK)
      return;
    if (S->Trace != nullptr && S->Tracing != nullptr) {
      RmcpTrace t;
      TraceUnderWay(S, RMCP_TRACE_COPY, &t);
      Trace(S, t);
    }
  }
}

// Tells the BMC to drop a session it is setting up (a RAKP 3 with an error
// status); no answer is awaited.
void DropSetup(RmcpSession *S, DWORD BmcSid, BYTE Status) {
  BYTE msg[RMCP_RAKP3_BYTES], out[RMCP_MAX_PACKET];
  const BYTE no_code[1] = {0};
  const BYTE tag = (BYTE)(S->Sent + 1);
  size_t n = RmcpBuildRakp3(tag, Status, BmcSid, no_code, 0, msg);
  size_t len = RmcpBuildV20(RMCP_PAYLOAD_RAKP3, 0, 0, msg, n, nullptr, nullptr, out, sizeof out);
  if (S->Trace != nullptr) {
    RmcpTrace t = Record(RMCP_TRACE_SENT, RMCP_TRACE_RAKP34);
    t.Copy = 1;
    t.Tag = tag;
    t.Status = Status;
    t.BmcSid = BmcSid;
    t.Unanswered = 1;
    Trace(S, t);
  }
  S->Io.Send(S->Io.Ctx, out, len);
  S->Sent++;
}

// Whether a refusal of Open Session or RAKP, which may carry no more than
// its tag and status (the parsers give a console session ID of 0 then), is
// for this console's session: one that names another session is not.
bool RefusalForUs(const RmcpSession *S, DWORD ConsoleSid) {
  return ConsoleSid == 0 || ConsoleSid == S->ConsoleSid;
}

// Whether p is an Open Session answer to a copy of the one that opened the
// session; one that opened another session is kept, to be dropped again.
bool NoteExtraSession(RmcpSession *S, const RmcpPacket &p) {
  RmcpOpenReply r;
  if (S->BmcSid == 0 || p.AuthType != RMCP_AUTH_RMCPP || p.PayloadType != RMCP_PAYLOAD_OPEN_RSP ||
      p.Encrypted || p.Authenticated ||
      RmcpParseOpenReply(p.Payload, p.PayloadLen, &r) != RMCP_OK || r.Tag != S->OpenTag)
    return false;
  if (r.Status != RMCP_STATUS_OK)
    return true;
  if (r.ConsoleSid != S->ConsoleSid)
    return false;
  if (r.BmcSid == 0 || r.BmcSid == S->BmcSid)
    return true;
  for (int k = 0; k < S->Extra; k++)
    if (S->ExtraSids[k] == r.BmcSid)
      return true;
  if (S->Extra < RMCP_MAX_EXTRA_SESSIONS)
    S->ExtraSids[S->Extra++] = r.BmcSid;
  return true;
}

// Drops the sessions opened for copies of the Open Session not dropped yet.
void DropExtraSessions(RmcpSession *S) {
  for (; S->ExtraDropped < S->Extra; S->ExtraDropped++)
    DropSetup(S, S->ExtraSids[S->ExtraDropped], RMCP_STATUS_INVALID_SESSION);
}

// Takes an authentic session packet's sequence number into the window:
// false for one already seen or too far from the highest so far.
bool TakeSeq(RmcpSession *S, DWORD Seq) {
  // The BMC numbers its packets of the session from 1: the window starts
  // at 0, so that a replayed or forged far-ahead number cannot move it.
  if (Seq == 0)
    return false;
  if (Seq > S->InHigh) {
    DWORD ahead = Seq - S->InHigh;
    if (ahead > SEQ_WINDOW)
      return false;
    S->InSeen = ahead >= 32 ? 0 : (S->InSeen << ahead) | (1u << (ahead - 1));
    S->InHigh = Seq;
    return true;
  }
  DWORD behind = S->InHigh - Seq;
  if (behind == 0 || behind > SEQ_WINDOW)
    return false;
  DWORD bit = 1u << (behind - 1);
  if (S->InSeen & bit)
    return false;
  S->InSeen |= bit;
  return true;
}

BYTE NextTag(RmcpSession *S) { return (BYTE)(S->Sent + 1); }

void Fail(RmcpSession *S, LanReason R, BYTE Code) {
  S->Failure.Reason = R;
  S->Failure.Code = Code;
}

// The login's outcome from an RMCP+ status of Open Session or RAKP.
LanReason StatusReason(BYTE Status) {
  switch (Status) {
  case RMCP_STATUS_INVALID_AUTH_ALG:
  case RMCP_STATUS_INVALID_INTEGRITY_ALG:
  case RMCP_STATUS_NO_MATCHING_AUTH:
  case RMCP_STATUS_NO_MATCHING_INTEGRITY:
  case RMCP_STATUS_INVALID_CONF_ALG:
  case RMCP_STATUS_NO_SUITE_MATCH:
    return LAN_REASON_SUITE_REFUSED;
  case RMCP_STATUS_UNAUTHORIZED_NAME:
    return LAN_REASON_UNKNOWN_USER;
  case RMCP_STATUS_INVALID_ROLE:
  case RMCP_STATUS_UNAUTHORIZED_ROLE:
    return LAN_REASON_PRIVILEGE;
  case RMCP_STATUS_NO_RESOURCES:
  case RMCP_STATUS_NO_RESOURCES_FOR_ROLE:
    return LAN_REASON_BUSY;
  case RMCP_STATUS_INVALID_ICV:
    return LAN_REASON_WRONG_PASSWORD;
  default:
    return LAN_REASON_REFUSED;
  }
}

// The record of an answer taken to Open Session, RAKP 1 or RAKP 3: a
// refusing status with what it means to the login.
RmcpTrace Answer(BYTE Exchange, BYTE Tag, BYTE Status, DWORD ConsoleSid) {
  RmcpTrace t = Record(RMCP_TRACE_TAKEN, Exchange);
  t.Tag = Tag;
  t.Status = Status;
  t.ConsoleSid = ConsoleSid;
  t.Outcome = (BYTE)(Status != RMCP_STATUS_OK ? StatusReason(Status) : LAN_REASON_NONE);
  return t;
}

// Get Channel Authentication Capabilities, before any session (IPMI 1.5
// framing, asking for the IPMI 2.0 data).
int AskCapabilities(RmcpSession *S, BYTE Priv) {
  const BYTE rq = S->RqSeq = (BYTE)((S->RqSeq + 1) & 0x3F);
  const BYTE data[2] = {(BYTE)(IPMI_AUTH_CAP_V20_DATA | IPMI_CHANNEL_CURRENT), Priv};
  BYTE cc = 0xFF, ext = 0, types = 0;
  RmcpTrace what = Record(RMCP_TRACE_SENT, RMCP_TRACE_AUTH_CAP), got = what;
  what.Tag = rq;
  what.Priv = Priv;
  what.Info[0] = IPMI_CHANNEL_CURRENT;
  what.InfoLen = 1;
  Tracing tracing(S, &what);
  int rc = Transact(
      S,
      [&](BYTE *out) {
        BYTE msg[16];
        size_t n = RmcpBuildIpmiRequest(IPMI_NETFN_APP, 0, rq, IPMI_CMD_GET_CHANNEL_AUTH_CAP, data,
                                        sizeof data, msg, sizeof msg);
        return RmcpBuildV15(msg, n, out, RMCP_MAX_PACKET);
      },
      [&](const RmcpPacket &p) {
        RmcpIpmiReply r;
        if (p.PayloadType != RMCP_PAYLOAD_IPMI || p.Authenticated || p.Encrypted ||
            RmcpParseIpmiReply(p.Payload, p.PayloadLen, &r) != RMCP_OK ||
            r.NetFn != (IPMI_NETFN_APP | 1) || r.Cmd != IPMI_CMD_GET_CHANNEL_AUTH_CAP ||
            r.RqSeq != rq)
          return false;
        cc = r.CompletionCode;
        if (cc == 0 && r.DataLen >= 4) {
          types = r.Data[1];
          ext = r.Data[3];
        }
        got.InfoLen = (BYTE)(r.DataLen < sizeof got.Info ? r.DataLen : sizeof got.Info);
        memcpy(got.Info, r.Data, got.InfoLen);
        return true;
      },
      S->Tries, S->BoundMs);
  if (rc == RMCP_SESSION_TIMED_OUT)
    Fail(S, LAN_REASON_NO_ANSWER, 0);
  if (rc != RMCP_SESSION_OK)
    return RMCP_SESSION_ERROR;
  got.Event = RMCP_TRACE_TAKEN;
  got.Tag = rq;
  got.Status = cc;
  Trace(S, got);
  if (cc != 0) {
    Fail(S, cc == 0xC0 ? LAN_REASON_BUSY : LAN_REASON_REFUSED, cc);
    return RMCP_SESSION_ERROR;
  }
  if (!(types & IPMI_AUTH_CAP_V20_EXTENDED) || !(ext & IPMI_AUTH_CAP_V20_SUPPORTED)) {
    Fail(S, LAN_REASON_NO_RMCPP, 0);
    return RMCP_SESSION_ERROR;
  }
  return RMCP_SESSION_OK;
}

// A pre-session RMCP+ exchange: Payload of type Type out, the first answer of
// type ReplyType that Take accepts back.
template <typename TakeFn>
int PreSession(RmcpSession *S, BYTE Type, const BYTE *Payload, size_t Len, BYTE ReplyType,
               TakeFn Take) {
  int rc = Transact(
      S,
      [&](BYTE *out) {
        return RmcpBuildV20(Type, 0, 0, Payload, Len, nullptr, nullptr, out, RMCP_MAX_PACKET);
      },
      [&](const RmcpPacket &p) {
        return p.AuthType == RMCP_AUTH_RMCPP && p.PayloadType == ReplyType && !p.Encrypted &&
               !p.Authenticated && Take(p);
      },
      S->Tries, S->BoundMs);
  if (rc == RMCP_SESSION_TIMED_OUT)
    Fail(S, LAN_REASON_NO_ANSWER, 0);
  return rc;
}

// Open Session with one suite. *Refused is set when the BMC refused the
// suite itself, so that the caller may offer another.
int OpenWithSuite(RmcpSession *S, const RmcpSuite *Suite, BYTE Priv, BOOL *Refused) {
  *Refused = 0;
  BYTE req[RMCP_OPEN_REQ_BYTES];
  const BYTE tag = NextTag(S);
  RmcpBuildOpenRequest(tag, Priv, S->ConsoleSid, Suite, req);
  RmcpTrace what = Record(RMCP_TRACE_SENT, RMCP_TRACE_OPEN);
  what.Tag = tag;
  what.Priv = Priv;
  what.Suite = Suite->Id;
  what.ConsoleSid = S->ConsoleSid;
  Tracing tracing(S, &what);
  RmcpOpenReply r;
  int rc = PreSession(
      S, RMCP_PAYLOAD_OPEN_REQ, req, sizeof req, RMCP_PAYLOAD_OPEN_RSP, [&](const RmcpPacket &p) {
        return RmcpParseOpenReply(p.Payload, p.PayloadLen, &r) == RMCP_OK && r.Tag == tag &&
               (r.Status != RMCP_STATUS_OK ? RefusalForUs(S, r.ConsoleSid)
                                           : r.ConsoleSid == S->ConsoleSid);
      });
  if (rc != RMCP_SESSION_OK)
    return rc;
  if (S->Trace != nullptr) {
    RmcpTrace t = Answer(RMCP_TRACE_OPEN, r.Tag, r.Status, r.ConsoleSid);
    if (r.Status == RMCP_STATUS_OK) {
      t.Priv = r.MaxPriv;
      t.BmcSid = r.BmcSid;
      t.Info[0] = r.AuthAlg;
      t.Info[1] = r.IntegrityAlg;
      t.Info[2] = r.ConfAlg;
      t.InfoLen = 3;
      t.Suite = r.AuthAlg == Suite->AuthAlg && r.IntegrityAlg == Suite->IntegrityAlg &&
                        r.ConfAlg == Suite->ConfAlg
                    ? Suite->Id
                    : 0;
    }
    Trace(S, t);
  }
  if (r.Status != RMCP_STATUS_OK) {
    Fail(S, StatusReason(r.Status), r.Status);
    *Refused = S->Failure.Reason == LAN_REASON_SUITE_REFUSED;
    return RMCP_SESSION_ERROR;
  }
  if (r.BmcSid == 0) {
    Fail(S, LAN_REASON_REFUSED, RMCP_STATUS_INVALID_SESSION);
    return RMCP_SESSION_ERROR;
  }
  if (r.AuthAlg != Suite->AuthAlg || r.IntegrityAlg != Suite->IntegrityAlg ||
      r.ConfAlg != Suite->ConfAlg) {
    // The BMC chose other algorithms than the ones offered: refuse them too,
    // and tell it to drop the session it granted for them.
    DropSetup(S, r.BmcSid, RMCP_STATUS_NO_SUITE_MATCH);
    Fail(S, LAN_REASON_SUITE_REFUSED, RMCP_STATUS_NO_SUITE_MATCH);
    *Refused = 1;
    return RMCP_SESSION_ERROR;
  }
  S->BmcSid = r.BmcSid;
  S->OpenTag = tag;
  // A BMC may have opened a session for each copy: wait for their answers,
  // so that those sessions are dropped again.
  AwaitCopies(S, S->Copies, [&](const RmcpPacket &p) { return NoteExtraSession(S, p); });
  DropExtraSessions(S);
  return RMCP_SESSION_OK;
}

// RAKP 1 to 4 and the session keys.
int Rakp(RmcpSession *S, const RmcpSuite *Suite, const RmcpLogin *L) {
  RmcpRakpParams P;
  memset(&P, 0, sizeof P);
  P.ConsoleSid = S->ConsoleSid;
  P.BmcSid = S->BmcSid;
  P.Role = (BYTE)(RMCP_ROLE_NAME_ONLY | (L->Priv & RMCP_ROLE_PRIV_MASK));
  P.UserLen = (BYTE)strlen(L->User);
  memcpy(P.User, L->User, P.UserLen);
  if (LanRandom(P.ConsoleRandom, sizeof P.ConsoleRandom) != 0) {
    Fail(S, LAN_REASON_RANDOM, 0);
    return RMCP_SESSION_ERROR;
  }
  BYTE msg[RMCP_RAKP1_BYTES + RMCP_MAX_USER], code[RMCP_MAX_KEY];
  BYTE tag = NextTag(S);
  size_t n = RmcpBuildRakp1(tag, &P, msg);
  RmcpTrace what = Record(RMCP_TRACE_SENT, RMCP_TRACE_RAKP12);
  what.Tag = tag;
  what.BmcSid = S->BmcSid;
  what.Priv = L->Priv;
  what.User = L->User;
  what.RandomBytes = RMCP_RANDOM_BYTES;
  Tracing tracing(S, &what);
  RmcpRakpReply r;
  BYTE reply_code[RMCP_MAX_KEY];
  // Only a RAKP 2 whose code proves this RAKP 1 is taken (with a password
  // that does not fit, the first one, when RAKP 1 went out once). A BMC may
  // draw a new random for each copy of RAKP 1: the last answer is the one
  // it holds, so the answers to the other copies are awaited.
  BOOL mismatched = 0, taken_good = 0;
  auto proves = [&](const RmcpPacket &p, BOOL *Refusal) {
    *Refusal = 0;
    if (p.AuthType != RMCP_AUTH_RMCPP || p.PayloadType != RMCP_PAYLOAD_RAKP2 || p.Encrypted ||
        p.Authenticated || RmcpParseRakpReply(1, p.Payload, p.PayloadLen, &r) != RMCP_OK ||
        r.Tag != tag)
      return false;
    if (r.Status != RMCP_STATUS_OK) {
      *Refusal = RefusalForUs(S, r.ConsoleSid);
      return (bool)*Refusal;
    }
    if (r.ConsoleSid != S->ConsoleSid || r.CodeLen != Suite->HashBytes)
      return false;
    RmcpRakpParams Q = P;
    memcpy(Q.BmcRandom, r.Random, RMCP_RANDOM_BYTES);
    memcpy(Q.BmcGuid, r.Guid, RMCP_GUID_BYTES);
    bool good = RmcpRakp2Code(Suite, L->Password, L->PasswordLen, &Q, code) == 0 &&
                LanCodesEqual(code, r.Code, Suite->HashBytes);
    LanWipe(&Q, sizeof Q);
    if (!good) {
      mismatched = 1;
      if (S->Copies > 1) {
        S->DropWhy = RMCP_DROP_CODE_MISMATCH;
        return false;
      }
    }
    taken_good = good;
    memcpy(P.BmcRandom, r.Random, RMCP_RANDOM_BYTES);
    memcpy(P.BmcGuid, r.Guid, RMCP_GUID_BYTES);
    memcpy(reply_code, r.Code, r.CodeLen);
    return true;
  };
  BOOL refusal = 0;
  int rc = PreSession(S, RMCP_PAYLOAD_RAKP1, msg, n, RMCP_PAYLOAD_RAKP2,
                      [&](const RmcpPacket &p) { return proves(p, &refusal); });
  if (rc == RMCP_SESSION_TIMED_OUT && mismatched)
    Fail(S, LAN_REASON_WRONG_PASSWORD, 0);
  if (rc != RMCP_SESSION_OK)
    return rc;
  if (S->Trace != nullptr) {
    RmcpTrace t = Answer(RMCP_TRACE_RAKP12, r.Tag, r.Status, r.ConsoleSid);
    if (r.Status == RMCP_STATUS_OK) {
      t.RandomBytes = RMCP_RANDOM_BYTES;
      t.CodeBytes = (BYTE)r.CodeLen;
      t.Match = taken_good ? 1 : 2;
    }
    Trace(S, t);
  }
  if (!refusal && S->Copies > 1) {
    // A copy's refusal counts as its answer; the answer taken stands.
    const RmcpRakpReply taken = r;
    BOOL later_refusal = 0;
    AwaitCopies(S, S->Copies,
                [&](const RmcpPacket &p) { return proves(p, &later_refusal) || later_refusal; });
    r = taken;
  }
  if (r.Status != RMCP_STATUS_OK) {
    Fail(S, StatusReason(r.Status), r.Status);
    return RMCP_SESSION_ERROR;
  }
  int result = RMCP_SESSION_OK;
  BYTE status = RMCP_STATUS_OK;
  if (RmcpRakp2Code(Suite, L->Password, L->PasswordLen, &P, code) != 0 ||
      !LanCodesEqual(code, reply_code, Suite->HashBytes)) {
    // Tell the BMC to drop the half-open session; no answer is awaited.
    status = RMCP_STATUS_INVALID_ICV;
    memset(code, 0, sizeof code);
    Fail(S, LAN_REASON_WRONG_PASSWORD, 0);
    result = RMCP_SESSION_ERROR;
    S->SetupDropped = 1;
  } else if (RmcpRakp3Code(Suite, L->Password, L->PasswordLen, &P, code) != 0 ||
             RmcpDeriveKeys(Suite, L->Kg != nullptr ? L->Kg : L->Password,
                            L->Kg != nullptr ? L->KgLen : L->PasswordLen, &P, &S->Keys) != 0) {
    status = RMCP_STATUS_INVALID_ICV;
    Fail(S, LAN_REASON_REFUSED, 0);
    result = RMCP_SESSION_ERROR;
    S->SetupDropped = 1;
  }
  // While RAKP 4 is awaited the keys are not used on packets.
  RmcpKeys keys = S->Keys;
  S->Keys.Suite = nullptr;
  tag = NextTag(S);
  n = RmcpBuildRakp3(tag, status, S->BmcSid, code, status == RMCP_STATUS_OK ? Suite->HashBytes : 0,
                     msg);
  RmcpTrace what3 = Record(RMCP_TRACE_SENT, RMCP_TRACE_RAKP34);
  what3.Tag = tag;
  what3.Status = status;
  what3.BmcSid = S->BmcSid;
  what3.CodeBytes = (BYTE)(status == RMCP_STATUS_OK ? Suite->HashBytes : 0);
  Tracing tracing3(S, &what3);
  if (result != RMCP_SESSION_OK) {
    BYTE out[RMCP_MAX_PACKET];
    size_t len = RmcpBuildV20(RMCP_PAYLOAD_RAKP3, 0, 0, msg, n, nullptr, nullptr, out, sizeof out);
    what3.Copy = 1;
    what3.Unanswered = 1;
    Trace(S, what3);
    S->Io.Send(S->Io.Ctx, out, len);
    S->Sent++;
  } else {
    rc = PreSession(S, RMCP_PAYLOAD_RAKP3, msg, n, RMCP_PAYLOAD_RAKP4, [&](const RmcpPacket &p) {
      if (RmcpParseRakpReply(0, p.Payload, p.PayloadLen, &r) != RMCP_OK || r.Tag != tag)
        return false;
      if (r.Status != RMCP_STATUS_OK)
        return RefusalForUs(S, r.ConsoleSid);
      if (r.ConsoleSid != S->ConsoleSid || r.CodeLen != Suite->IntegrityBytes)
        return false;
      memcpy(reply_code, r.Code, r.CodeLen);
      return true;
    });
    BYTE match = 0;
    if (rc != RMCP_SESSION_OK) {
      result = rc;
    } else if (r.Status != RMCP_STATUS_OK) {
      Fail(S, StatusReason(r.Status), r.Status);
      result = RMCP_SESSION_ERROR;
    } else {
      S->Active = 1; // the BMC holds the session now, whatever follows
      match = 1;
      if (RmcpRakp4Code(&keys, &P, code) != 0 ||
          !LanCodesEqual(code, reply_code, Suite->IntegrityBytes)) {
        Fail(S, LAN_REASON_WRONG_BMC, 0);
        result = RMCP_SESSION_ERROR;
        match = 2;
      }
    }
    if (rc == RMCP_SESSION_OK && S->Trace != nullptr) {
      RmcpTrace t = Answer(RMCP_TRACE_RAKP34, r.Tag, r.Status, r.ConsoleSid);
      t.CodeBytes = (BYTE)(r.Status == RMCP_STATUS_OK ? r.CodeLen : 0);
      t.Match = match;
      Trace(S, t);
    }
  }
  S->Keys = keys;
  LanWipe(&keys, sizeof keys);
  LanWipe(code, sizeof code);
  LanWipe(reply_code, sizeof reply_code);
  LanWipe(&P, sizeof P);
  LanWipe(msg, sizeof msg);
  return result;
}

} // namespace

void LanFormatFailure(const LanFailure *F, char *Out, size_t Cap) {
  const char *priv = F->Priv == IPMI_PRIV_OPERATOR ? "operator"
                     : F->Priv == IPMI_PRIV_ADMIN  ? "administrator"
                                                   : "user";
  // The bound in seconds, with tenths where it is not whole ("5", "0.8").
  const DWORD tenths = (F->BoundMs ? F->BoundMs : DEFAULT_BOUND_MS) / 100;
  char secs[16];
  if (tenths % 10 == 0)
    snprintf(secs, sizeof secs, "%u", (unsigned)(tenths / 10));
  else
    snprintf(secs, sizeof secs, "%u.%u", (unsigned)(tenths / 10), (unsigned)(tenths % 10));
  switch (F->Reason) {
  case LAN_REASON_NONE:
    snprintf(Out, Cap, "the network session did not fail");
    break;
  case LAN_REASON_SETTINGS:
    snprintf(Out, Cap,
             "the user name may have at most 16 bytes, the password and the BMC key at "
             "most 20");
    break;
  case LAN_REASON_UNSAFE_SUITE:
    snprintf(Out, Cap,
             "cipher suite %u is refused: only suites 3 and 17 protect the session's "
             "integrity and confidentiality",
             F->Suite);
    break;
  case LAN_REASON_ADDRESS:
    snprintf(Out, Cap, "the BMC's name cannot be resolved: %s",
             F->Detail != nullptr ? F->Detail : "no such host");
    break;
  case LAN_REASON_SOCKET:
    snprintf(Out, Cap, "the network socket failed: %s", strerror(F->Err));
    break;
  case LAN_REASON_RANDOM:
    snprintf(Out, Cap, "no random numbers for the session");
    break;
  case LAN_REASON_NO_ANSWER:
    if (F->Err == ECONNREFUSED)
      snprintf(Out, Cap,
               "no answer from the BMC: the host says nothing listens at that port (ICMP port "
               "unreachable, twice)");
    else
      snprintf(Out, Cap,
               "no answer from the BMC within %s seconds (is IPMI over LAN enabled and the "
               "port right?)",
               secs);
    break;
  case LAN_REASON_NO_RMCPP:
    snprintf(Out, Cap, "the BMC does not offer IPMI 2.0 (RMCP+) sessions on this channel");
    break;
  case LAN_REASON_SUITE_REFUSED:
    // Suite 17 is refused only when it was asked for alone: by default the
    // run falls back to 3 by itself.
    snprintf(Out, Cap, "the BMC refused cipher suite %u (RMCP+ status 0x%02X)%s", F->Suite, F->Code,
             F->Suite == 17 ? "; try --cipher 3, or leave --cipher out to fall back to it" : "");
    break;
  case LAN_REASON_UNKNOWN_USER:
    snprintf(Out, Cap, "the BMC refused the login: unknown user name");
    break;
  case LAN_REASON_WRONG_PASSWORD:
    snprintf(Out, Cap, "the BMC refused the login: wrong password (or not the BMC asked for)");
    break;
  case LAN_REASON_WRONG_BMC:
    snprintf(Out, Cap,
             "the BMC's session key does not match: wrong BMC key, or not the BMC "
             "asked for");
    break;
  case LAN_REASON_PRIVILEGE:
    snprintf(Out, Cap, "insufficient privilege: the account may not act at %s level (0x%02X)", priv,
             F->Code);
    break;
  case LAN_REASON_BUSY:
    snprintf(Out, Cap, "the BMC is busy: no room for another session (0x%02X)", F->Code);
    break;
  case LAN_REASON_REFUSED:
    snprintf(Out, Cap, "the BMC refused the login (0x%02X)", F->Code);
    break;
  case LAN_REASON_SESSION_LOST:
    snprintf(Out, Cap, "the network session was lost: no answer within %s seconds", secs);
    break;
  case LAN_REASON_STOPPED:
    snprintf(Out, Cap,
             "stopped while waiting for the BMC's answer (what was sent may have taken "
             "effect)");
    break;
  }
}

int RmcpSessionOpen(RmcpSession *S, const LanDatagram *Io, const RmcpLogin *L) {
  memset(S, 0, sizeof *S);
  S->Io = *Io;
  S->Stop = L->Stop;
  S->Trace = L->Trace;
  S->TraceCtx = L->TraceCtx;
  S->BoundMs = L->BoundMs ? L->BoundMs : DEFAULT_BOUND_MS;
  S->Tries = L->Tries > 0 ? L->Tries : DEFAULT_TRIES;
  S->Failure.Priv = L->Priv;
  S->Failure.BoundMs = S->BoundMs;
  S->Failure.Suite = (BYTE)(L->Suite < 0 ? kDefaultSuite : L->Suite);
  const RmcpSuite *suite = RmcpFindSuite(L->Suite < 0 ? kDefaultSuite : L->Suite);
  if (suite == nullptr) {
    Fail(S, LAN_REASON_UNSAFE_SUITE, 0);
    return RMCP_SESSION_ERROR;
  }
  if (L->Priv < IPMI_PRIV_USER || L->Priv > IPMI_PRIV_ADMIN || strlen(L->User) > RMCP_MAX_USER ||
      L->PasswordLen > RMCP_MAX_KEY_IN || (L->Kg != nullptr && L->KgLen > RMCP_MAX_KEY_IN)) {
    Fail(S, LAN_REASON_SETTINGS, 0);
    return RMCP_SESSION_ERROR;
  }
  BYTE sid[4];
  do {
    if (LanRandom(sid, sizeof sid) != 0) {
      Fail(S, LAN_REASON_RANDOM, 0);
      return RMCP_SESSION_ERROR;
    }
    S->ConsoleSid = RmcpGet32(sid);
  } while (S->ConsoleSid == 0);

  int rc = AskCapabilities(S, L->Priv);
  if (rc != RMCP_SESSION_OK)
    return rc;
  BOOL refused = 0;
  rc = OpenWithSuite(S, suite, L->Priv, &refused);
  if (rc != RMCP_SESSION_OK && refused && L->Suite < 0) {
    S->FellBack = 1;
    S->FellBackStatus = S->Failure.Code;
    suite = RmcpFindSuite(kFallbackSuite);
    S->Failure.Suite = kFallbackSuite;
    S->ConsoleSid++;
    if (S->ConsoleSid == 0)
      S->ConsoleSid = 1;
    rc = OpenWithSuite(S, suite, L->Priv, &refused);
  }
  if (rc == RMCP_SESSION_OK)
    rc = Rakp(S, suite, L);
  if (rc == RMCP_SESSION_OK && L->Priv > IPMI_PRIV_USER) {
    // A session starts at user level; raise it to what the run needs.
    BYTE cc = 0, got[4];
    size_t got_len = 0;
    const BYTE priv = L->Priv;
    RmcpTrace what = Record(RMCP_TRACE_SENT, RMCP_TRACE_SET_PRIV);
    what.Priv = priv;
    rc = Request(S, &what, IPMI_NETFN_APP, 0, IPMI_CMD_SET_SESSION_PRIV, &priv, 1, &cc, got,
                 sizeof got, &got_len);
    if (rc == RMCP_SESSION_OK && S->Trace != nullptr) {
      RmcpTrace t = Record(RMCP_TRACE_TAKEN, RMCP_TRACE_SET_PRIV);
      t.Status = cc;
      t.Priv = cc == 0 && got_len >= 1 ? got[0] : 0;
      Trace(S, t);
    }
    if (rc == RMCP_SESSION_OK && cc != 0) {
      Fail(S, cc == 0xC0 ? LAN_REASON_BUSY : LAN_REASON_PRIVILEGE, cc);
      rc = RMCP_SESSION_ERROR;
    }
  }
  if (rc != RMCP_SESSION_OK) {
    LanFailure f = S->Failure;
    // A session the BMC opened but never granted is dropped as well.
    if (S->BmcSid != 0 && !S->Active && !S->SetupDropped)
      DropSetup(S, S->BmcSid, RMCP_STATUS_INVALID_SESSION);
    RmcpSessionClose(S);
    S->Failure = f;
    return RMCP_SESSION_ERROR;
  }
  return RMCP_SESSION_OK;
}

namespace {

/* The RMCP+ packet carrying the IPMI message Msg inside the IPMI session,
   numbered with its next sequence number, into Out; 0 when no IV could be
   had. */
size_t BuildInSession(RmcpSession *S, const BYTE *Msg, size_t MsgLen, BYTE *Out) {
  BYTE iv[LAN_AES_BLOCK];
  if (LanRandom(iv, sizeof iv) != 0)
    return 0;
  S->OutSeq = S->OutSeq == 0xFFFFFFFFu ? 1 : S->OutSeq + 1;
  return RmcpBuildV20(RMCP_PAYLOAD_IPMI, S->BmcSid, S->OutSeq, Msg, MsgLen, &S->Keys, iv, Out,
                      RMCP_MAX_PACKET);
}

/* Whether p is an authentic IPMI packet of the session, not seen before. */
bool InSession(RmcpSession *S, const RmcpPacket &p) {
  return p.AuthType == RMCP_AUTH_RMCPP && p.Authenticated && p.Encrypted &&
         p.PayloadType == RMCP_PAYLOAD_IPMI && p.SessionId == S->ConsoleSid && TakeSeq(S, p.Seq);
}

// A request in the session; What: the record of a message of the session's
// own (Set Session Privilege Level, Close Session), null for one of the run's.
int Request(RmcpSession *S, const RmcpTrace *What, BYTE NetFn, BYTE Lun, BYTE Cmd, const BYTE *Data,
            size_t DataLen, BYTE *CompletionCode, BYTE *Answer, size_t Capacity,
            size_t *AnswerLen) {
  if (S->Keys.Suite == nullptr) {
    Fail(S, LAN_REASON_SESSION_LOST, 0);
    return RMCP_SESSION_ERROR;
  }
  BYTE msg[RMCP_MAX_PACKET];
  const BYTE rq = S->RqSeq = (BYTE)((S->RqSeq + 1) & 0x3F);
  RmcpTrace what;
  if (What == nullptr && S->Trace != nullptr) {
    what = Record(RMCP_TRACE_SENT, RMCP_TRACE_REQUEST);
    what.Tag = rq;
    what.NetFn = NetFn;
    what.Cmd = Cmd;
    What = &what;
  }
  Tracing tracing(S, What);
  size_t msg_len = RmcpBuildIpmiRequest(NetFn, Lun, rq, Cmd, Data, DataLen, msg, 512);
  if (msg_len == 0) {
    Fail(S, LAN_REASON_SETTINGS, 0);
    return RMCP_SESSION_ERROR;
  }
  BYTE cc = 0;
  size_t n = 0;
  BOOL full = 0;
  int rc = Transact(
      S, [&](BYTE *out) -> size_t { return BuildInSession(S, msg, msg_len, out); },
      [&](const RmcpPacket &p) {
        if (!InSession(S, p))
          return false;
        RmcpIpmiReply r;
        if (RmcpParseIpmiReply(p.Payload, p.PayloadLen, &r) != RMCP_OK || r.NetFn != (NetFn | 1) ||
            r.Cmd != Cmd || r.RqSeq != rq)
          return false;
        cc = r.CompletionCode;
        full = r.DataLen >= Capacity;
        n = full ? 0 : r.DataLen;
        if (!full)
          memcpy(Answer, r.Data, n);
        return true;
      },
      S->Tries, S->BoundMs);
  LanWipe(msg, sizeof msg);
  if (rc == RMCP_SESSION_TIMED_OUT) {
    Fail(S, LAN_REASON_SESSION_LOST, 0);
    return rc;
  }
  if (rc != RMCP_SESSION_OK)
    return rc;
  if (full)
    return RMCP_SESSION_BUFFER_FULL;
  *CompletionCode = cc;
  *AnswerLen = n;
  return RMCP_SESSION_OK;
}

} // namespace

int RmcpSessionRequest(RmcpSession *S, BYTE NetFn, BYTE Lun, BYTE Cmd, const BYTE *Data,
                       size_t DataLen, BYTE *CompletionCode, BYTE *Answer, size_t Capacity,
                       size_t *AnswerLen) {
  return Request(S, nullptr, NetFn, Lun, Cmd, Data, DataLen, CompletionCode, Answer, Capacity,
                 AnswerLen);
}

int RmcpSessionBridged(RmcpSession *S, RmcpBridge *B, BYTE NetFn, BYTE Lun, BYTE Cmd,
                       const BYTE *Data, size_t DataLen, BYTE *CompletionCode, BYTE *Answer,
                       size_t Capacity, size_t *AnswerLen) {
  B->SendCode = 0;
  B->SendAnswered = 0;
  B->Dropped = B->BadChecksums = 0;
  if (S->Keys.Suite == nullptr) {
    Fail(S, LAN_REASON_SESSION_LOST, 0);
    return RMCP_SESSION_ERROR;
  }
  const BYTE rq = S->RqSeq = (BYTE)((S->RqSeq + 1) & 0x3F);
  // The IPMB frame: to the controller, from the BMC (which tracks the
  // request and answers the console with the controller's answer), with the
  // session's sequence number, which the answer carries back.
  SystemIfcReq_T inner = {Cmd,
                          B->Address,
                          B->Channel,
                          NetFn,
                          Lun,
                          const_cast<BYTE *>(Data),
                          static_cast<INT16>(DataLen)};
  BYTE send[1 + RMCP_MAX_PACKET / 2];
  send[0] = (BYTE)(IPMB_TRACK_REQUEST | (B->Channel & IPMB_CHANNEL_MASK));
  INT16 frame =
      DataLen > 255 ? 0 : IpmbBuildRequest(&inner, IPMI_BMC_ADDR, 0, rq, send + 1, sizeof send - 1);
  BYTE msg[RMCP_MAX_PACKET];
  size_t msg_len = frame == 0 ? 0
                              : RmcpBuildIpmiRequest(IPMI_NETFN_APP, 0, rq, IPMB_CMD_SEND_MESSAGE,
                                                     send, (size_t)frame + 1, msg, 512);
  if (msg_len == 0) {
    Fail(S, LAN_REASON_SETTINGS, 0);
    return RMCP_SESSION_ERROR;
  }
  RmcpTrace what;
  if (S->Trace != nullptr) {
    what = Record(RMCP_TRACE_SENT, RMCP_TRACE_REQUEST);
    what.Tag = rq;
    what.NetFn = NetFn;
    what.Cmd = Cmd;
  }
  Tracing tracing(S, S->Trace != nullptr ? &what : nullptr);
  BYTE cc = 0;
  size_t n = 0;
  BOOL full = 0, refused = 0;
  // A console message in LAN framing is an IPMB frame to the console's
  // software ID; the answer of a Send Message that carries the controller's
  // answer inside it is taken too.
  auto TakeControllers = [&](const BYTE *Frame, size_t Len, BYTE To) {
    IpmbAnswer_T a;
    if (!IpmbParseAnswer(Frame, (INT16)Len, To, &a) || !IpmbAnswers(&a, &inner, rq))
      return false;
    if (!a.ChecksumsOk) {
      B->BadChecksums++;
      return false;
    }
    cc = a.CompletionCode;
    full = a.DataLen >= 0 && (size_t)a.DataLen >= Capacity;
    n = full ? 0 : (size_t)a.DataLen;
    if (!full)
      memcpy(Answer, a.pData, n);
    return true;
  };
  int rc = Transact(
      S,
      [&](BYTE *out) -> size_t {
        // Once the BMC has taken the request on, it is not sent again: the
        // controller would carry it out twice.
        return B->SendAnswered ? kSendNothing : BuildInSession(S, msg, msg_len, out);
      },
      [&](const RmcpPacket &p) {
        if (!InSession(S, p))
          return false;
        IpmbAnswer_T a;
        bool taken = false, sendAnswer = false;
        if (IpmbParseAnswer(p.Payload, (INT16)p.PayloadLen, IPMI_CONSOLE_SWID, &a) &&
            a.NetFn == (IPMI_NETFN_APP | 1) && a.Cmd == IPMB_CMD_SEND_MESSAGE && a.RqSeq == rq) {
          if (!a.ChecksumsOk) {
            B->BadChecksums++;
          } else if (a.CompletionCode != 0) {
            refused = 1;
            B->SendCode = a.CompletionCode;
            taken = true;
          } else if (a.DataLen == 0) {
            B->SendAnswered = 1;
            sendAnswer = true;
            S->DropWhy = kOnTheWay;
          } else {
            taken = TakeControllers(a.pData, (size_t)a.DataLen, IPMI_BMC_ADDR) ||
                    TakeControllers(a.pData, (size_t)a.DataLen, IPMI_CONSOLE_SWID);
          }
        } else {
          // The controller's answer as the BMC hands it on: to the console,
          // or still to the BMC's address the frame named.
          taken = TakeControllers(p.Payload, p.PayloadLen, IPMI_CONSOLE_SWID) ||
                  TakeControllers(p.Payload, p.PayloadLen, IPMI_BMC_ADDR);
        }
        if (!taken && !sendAnswer)
          B->Dropped++;
        return taken;
      },
      S->Tries, S->BoundMs);
  LanWipe(msg, sizeof msg);
  if (rc == RMCP_SESSION_TIMED_OUT && !B->SendAnswered) {
    Fail(S, LAN_REASON_SESSION_LOST, 0);
    return rc;
  }
  if (rc != RMCP_SESSION_OK)
    return rc;
  if (refused)
    return RMCP_SESSION_BRIDGE_REFUSED;
  if (full)
    return RMCP_SESSION_BUFFER_FULL;
  *CompletionCode = cc;
  *AnswerLen = n;
  return RMCP_SESSION_OK;
}

void RmcpSessionClose(RmcpSession *S) {
  if (S->Active && S->Keys.Suite != nullptr) {
    BYTE sid[4], cc = 0, got[4];
    size_t got_len = 0;
    RmcpPut32(sid, S->BmcSid);
    // One transmission with a short wait: the run is over either way.
    int tries = S->Tries;
    DWORD bound = S->BoundMs;
    LanFailure kept = S->Failure;
    S->Tries = 1;
    S->BoundMs = bound / (DWORD)tries;
    RmcpTrace what = Record(RMCP_TRACE_SENT, RMCP_TRACE_CLOSE);
    what.BmcSid = S->BmcSid;
    if (Request(S, &what, IPMI_NETFN_APP, 0, IPMI_CMD_CLOSE_SESSION, sid, sizeof sid, &cc, got,
                sizeof got, &got_len) == RMCP_SESSION_OK &&
        S->Trace != nullptr) {
      RmcpTrace t = Record(RMCP_TRACE_TAKEN, RMCP_TRACE_CLOSE);
      t.Status = cc;
      Trace(S, t);
    }
    S->Tries = tries;
    S->BoundMs = bound;
    S->Failure = kept;
  }
  if (S->Io.Send != nullptr)
    DropExtraSessions(S); // those whose answers came late
  S->Active = 0;
  LanWipe(&S->Keys, sizeof S->Keys);
}
