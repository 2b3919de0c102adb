// The network login as RmcpSessionOpen plays it - Get Channel
// Authentication Capabilities, Open Session, RAKP 1 to 4, Set Session
// Privilege Level - then a few requests in the session and Close Session,
// against a BMC that plays its part honestly: it knows the account (user,
// password, its own key), draws its own random numbers and session IDs and
// computes every answer itself, in its own message layouts over the HMAC
// and AES wrappers of lan_crypto.h. For every datagram the console waits
// for, the input chooses what arrives: the BMC's answer to the datagram just
// sent, its answer to an earlier copy of that message or to an earlier
// message, a replay, an answer for another console session or with another
// tag, a refusal, a RAKP 2 whose code proves another password or another
// random number, a RAKP 4 with a wrong integrity value, a truncated answer,
// one with a bit flipped, forged bytes, silence (on a virtual clock), or the
// host's word that nothing listens.
//
// What must hold (abort() otherwise):
// - A login reported opened holds the session the BMC granted, under the
//   BMC's own keys: the session RAKP 1 went to, whose RAKP 3 the BMC checked
//   and took, with the BMC's SIK, K1 and K2, at the privilege asked for, in
//   the suite asked for (the default falls back from 17 to 3 only after an
//   answer to its Open Session refused 17).
// - A failed login gives a reason that the datagrams delivered give, read as
//   answers to the message under way (its tag, and the console's session ID
//   where one is named): a wrong password only after a refusal with status
//   0Fh, a RAKP 2 whose code does not prove RAKP 1 under the password that
//   came first while RAKP 1 had gone out once, or such a one and none that
//   proves it within the whole bound; an unknown user only after a refusal
//   with status 0Dh; a wrong BMC only after a RAKP 4 that is not the BMC's,
//   or when the BMC keys differ; a refused suite only after a refusal with
//   a status of the suite's, or an answer with other algorithms; no IPMI 2.0
//   only after a capabilities answer that says so; busy or privilege only
//   after a status or completion code that says so; no answer only when the
//   whole bound passed since the message's first copy, or the host refused;
//   any other refusal only after hostile bytes.
// - With a right account and a network that only loses, repeats, delays,
//   reorders and truncates answers and mixes in answers to other messages
//   and for other sessions, the login opens or says that no answer came
//   (where the BMC draws a new random for every RAKP 1 copy: unless the
//   last answer to a copy it waited for was an earlier copy's).
// - What rmcp_session.h promises: when the login fails and after Close, the
//   session RAKP 1 went to has been told (a RAKP 3 with an error status, or
//   Close Session), and so have the other sessions the BMC opened for copies
//   of the Open Session that opened it whose grants came - those among the
//   first RMCP_MAX_EXTRA_SESSIONS other session IDs that grants for it named.
//   A second Close sends nothing.
// - A request reported answered took the BMC's answer to that request.
// - Traced, each record is one of the kinds rmcp_session.h names, a user name
//   in it is the login's, and there is one SENT record for every datagram
//   sent but the first transmission of each of the run's own requests.
//
// The input, each byte read from the front (past the end: zeros, and every
// wait is silent):
//   byte 0: bits 0-1 the suite asked (0, 3: the default, 17 then 3; 1: 3;
//           2: 17); bit 2 the BMC refuses suite 17 (status 04h); bit 3 it
//           opens a new session for every copy of Open Session; bit 4 it
//           draws a new random number for every copy of RAKP 1; bits 5-6
//           the privilege asked (0, 3: operator; 1: user; 2: administrator);
//           bit 7 the BMC has a key of its own (Kg), which the console gets
//   byte 1: bit 0 the console's password is wrong; bit 1 its user is not the
//           BMC's; bit 2 its BMC key is not the BMC's (none where the BMC has
//           one, one where it has none); bit 3 the account may act at user
//           level only, refused (bit 4 clear) in RAKP 2 with status 09h or
//           (bit 4 set) by Set Session Privilege with code 81h; bit 5 the BMC
//           does not offer IPMI 2.0 (nor answers it); bits 6-7 transmissions
//           per request: 4, 1, 2, 9
//   byte 2: bits 0-1 the user ("admin", "" the null user, a 16-byte name,
//           "admin"); bits 2-3 the password ("secret", 20 bytes, empty,
//           "secret"); bits 4-6 N: the run's Stop says so from its 3N-th call
//           on (0: never); bit 7 the session is traced (--trace)
//   then, for every wait, one byte: its low four bits the datagram, its high
//   four bits P, a detail; some read more bytes after it:
//     0, 15      the BMC's answer to the datagram the console sent last
//     14         that answer, (P + 1) sixteenths of the wait late
//     1          the BMC's answer to an earlier copy of that message (the
//                P-th, modulo their number)
//     2 +1 byte  its answer to an earlier message (that many back)
//     3 +1 byte  a datagram delivered before, again (that many back)
//     4          the answer for another console session ID (XOR P + 1)
//     5          the answer with another tag or rqSeq (XOR P + 1)
//     6 (+1)     a refusal: status (the P-th of kStatuses; one more byte: 2
//                bytes, 8, or the answer's length) or completion code (the
//                P-th of kCodes)
//     7 (+1)     a wrong code: RAKP 2 (P % 4: under a wrong password, for
//                another console random, carrying another BMC random, one
//                byte short), RAKP 4 (P % 2: a byte flipped, under another
//                BMC key), Open Session (P odd: BMC session ID 0, else other
//                algorithms), capabilities (no IPMI 2.0); in the session a
//                sequence number out of the window (one more byte: how far)
//     8 +1 byte  the answer cut short (1 + byte modulo its length, bytes)
//     9 +2 bytes the answer with one bit flipped (the bit, modulo its length)
//     10 +1+n    forged bytes (n, then the bytes)
//     11, 13     silence for the whole wait
//     12         the host says nothing listens (ECONNREFUSED)
//
// With VUDARIDO_FUZZ_EXPLAIN set, each datagram sent, each wait and the
// login's outcome go to standard error.
#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "fuzz_input.h"
#include "transports/lan/lan_crypto.h"
#include "transports/lan/rmcp_session.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const char *S) { return Bytes(S, S + strlen(S)); }

void Put32(Bytes &B, uint32_t V) {
  for (int i = 0; i < 4; i++)
    B.push_back((uint8_t)(V >> (8 * i)));
}

uint32_t Get32(const uint8_t *P) {
  return (uint32_t)P[0] | (uint32_t)P[1] << 8 | (uint32_t)P[2] << 16 | (uint32_t)P[3] << 24;
}

void Append(Bytes &B, const uint8_t *P, size_t N) { B.insert(B.end(), P, P + N); }
void Append(Bytes &B, const Bytes &X) { B.insert(B.end(), X.begin(), X.end()); }

// ---------------------------------------------------------------------------
// The BMC's cryptography: the RAKP codes, the session keys and the session
// packets in its own layouts, over the HMAC and AES of lan_crypto.h.

struct Alg {
  int Id;
  uint8_t Auth, Integrity, Conf;
  size_t Hash, Icv;
};
const Alg kSuite3 = {3, 0x01, 0x01, 0x01, LAN_SHA1_BYTES, 12};
const Alg kSuite17 = {17, 0x03, 0x04, 0x01, LAN_SHA256_BYTES, 16};

Bytes Mac(const Alg &A, const Bytes &Key, const Bytes &Data) {
  static const uint8_t kNoKey[1] = {0};
  const uint8_t *key = Key.empty() ? kNoKey : Key.data();
  Bytes out(A.Hash);
  const int rc = A.Hash == LAN_SHA256_BYTES
                     ? LanHmacSha256(key, Key.size(), Data.data(), Data.size(), out.data())
                     : LanHmacSha1(key, Key.size(), Data.data(), Data.size(), out.data());
  FUZZ_REQUIRE(rc == 0);
  return out;
}

struct Keys {
  const Alg *A = nullptr;
  Bytes Sik, K1, K2;
};

// What both sides of a RAKP exchange know.
struct Rakp {
  uint32_t ConsoleSid = 0, BmcSid = 0;
  uint8_t ConsoleRandom[16] = {}, BmcRandom[16] = {}, Guid[16] = {};
  uint8_t Role = 0;
  Bytes User;
};

Bytes RoleAndName(const Rakp &R) {
  Bytes m = {R.Role, (uint8_t)R.User.size()};
  Append(m, R.User);
  return m;
}

// RAKP 2's key exchange code: HMAC under the password of both session IDs,
// both randoms, the BMC's GUID, the role and the name.
Bytes Rakp2Code(const Alg &A, const Bytes &Password, const Rakp &R) {
  Bytes m;
  Put32(m, R.ConsoleSid);
  Put32(m, R.BmcSid);
  Append(m, R.ConsoleRandom, 16);
  Append(m, R.BmcRandom, 16);
  Append(m, R.Guid, 16);
  Append(m, RoleAndName(R));
  return Mac(A, Password, m);
}

// RAKP 3's: the BMC's random, the console's session ID, the role and name.
Bytes Rakp3Code(const Alg &A, const Bytes &Password, const Rakp &R) {
  Bytes m(R.BmcRandom, R.BmcRandom + 16);
  Put32(m, R.ConsoleSid);
  Append(m, RoleAndName(R));
  return Mac(A, Password, m);
}

// SIK under Kg (the BMC key, or the password), K1 and K2 under SIK.
Keys Derive(const Alg &A, const Bytes &Kg, const Rakp &R) {
  Keys k;
  k.A = &A;
  Bytes m(R.ConsoleRandom, R.ConsoleRandom + 16);
  Append(m, R.BmcRandom, 16);
  Append(m, RoleAndName(R));
  k.Sik = Mac(A, Kg, m);
  k.K1 = Mac(A, k.Sik, Bytes(20, 0x01));
  k.K2 = Mac(A, k.Sik, Bytes(20, 0x02));
  return k;
}

// RAKP 4's integrity check value: under SIK, the console's random, the BMC
// session ID and the GUID, cut to the suite's length.
Bytes Rakp4Value(const Keys &K, const Rakp &R) {
  Bytes m(R.ConsoleRandom, R.ConsoleRandom + 16);
  Put32(m, R.BmcSid);
  Append(m, R.Guid, 16);
  Bytes v = Mac(*K.A, K.Sik, m);
  v.resize(K.A->Icv);
  return v;
}

const uint8_t kRmcpHeader[4] = {0x06, 0x00, 0xFF, 0x07};

// IPMI 1.5 framing without authentication, as the capabilities answer comes.
Bytes WrapV15(const Bytes &Msg, uint32_t Sid) {
  Bytes w(kRmcpHeader, kRmcpHeader + 4);
  w.push_back(0x00);
  Put32(w, 0);
  Put32(w, Sid);
  w.push_back((uint8_t)Msg.size());
  Append(w, Msg);
  return w;
}

// An IPMI 2.0 packet before the session: in the clear, session 0.
Bytes WrapPre(uint8_t Type, const Bytes &Payload) {
  Bytes w(kRmcpHeader, kRmcpHeader + 4);
  w.push_back(0x06);
  w.push_back(Type);
  Put32(w, 0);
  Put32(w, 0);
  w.push_back((uint8_t)Payload.size());
  w.push_back((uint8_t)(Payload.size() >> 8));
  Append(w, Payload);
  return w;
}

// A packet of the session: the message encrypted (AES-CBC-128 under K2's
// first 16 bytes, after the IV; pad bytes 1, 2, ... and their count), then
// FFh pad bytes to a multiple of four, their count, next header 07h, and the
// AuthCode (HMAC under K1 from the auth type on, cut to the suite's length).
Bytes WrapSession(const Keys &K, uint32_t Sid, uint32_t Seq, const Bytes &Msg, const uint8_t *Iv) {
  Bytes clear = Msg;
  uint8_t pad = 0;
  while ((clear.size() + pad + 1) % LAN_AES_BLOCK != 0)
    pad++;
  for (uint8_t i = 1; i <= pad; i++)
    clear.push_back(i);
  clear.push_back(pad);
  Bytes body(Iv, Iv + LAN_AES_BLOCK);
  body.resize(LAN_AES_BLOCK + clear.size());
  FUZZ_REQUIRE(LanAesCbcEncrypt(K.K2.data(), Iv, clear.data(), clear.size(),
                                body.data() + LAN_AES_BLOCK) == 0);
  Bytes h = {0x06, 0xC0};
  Put32(h, Sid);
  Put32(h, Seq);
  h.push_back((uint8_t)body.size());
  h.push_back((uint8_t)(body.size() >> 8));
  Append(h, body);
  uint8_t trail = 0;
  while ((h.size() + trail + 2) % 4 != 0)
    trail++;
  h.insert(h.end(), trail, 0xFF);
  h.push_back(trail);
  h.push_back(0x07);
  Bytes code = Mac(*K.A, K.K1, h);
  Bytes w(kRmcpHeader, kRmcpHeader + 4);
  Append(w, h);
  Append(w, code.data(), K.A->Icv);
  return w;
}

// The message a packet of the session carries, when it is authentic under K.
bool UnwrapSession(const Keys &K, const Bytes &W, Bytes *Msg) {
  if (W.size() < 16 || W[4] != 0x06 || W[5] != 0xC0)
    return false;
  const size_t body = (size_t)W[14] | (size_t)W[15] << 8, covered = 12 + body;
  if (W.size() < 4 + covered + 2 + K.A->Icv)
    return false;
  const size_t trailer = W.size() - 4 - covered - K.A->Icv;
  if (trailer > 5)
    return false;
  const Bytes h(W.begin() + 4, W.begin() + 4 + covered + trailer);
  const Bytes code = Mac(*K.A, K.K1, h);
  if (memcmp(code.data(), W.data() + 4 + covered + trailer, K.A->Icv) != 0)
    return false;
  if (body < 2 * LAN_AES_BLOCK || body % LAN_AES_BLOCK != 0)
    return false;
  Bytes clear(body - LAN_AES_BLOCK);
  FUZZ_REQUIRE(LanAesCbcDecrypt(K.K2.data(), W.data() + 16, W.data() + 16 + LAN_AES_BLOCK,
                                clear.size(), clear.data()) == 0);
  const size_t pad = clear.back();
  if (pad + 1 > clear.size())
    return false;
  clear.resize(clear.size() - 1 - pad);
  *Msg = clear;
  return true;
}

// ---------------------------------------------------------------------------
// IPMI messages in LAN framing.

uint8_t Sum(const uint8_t *P, size_t N) {
  uint8_t s = 0;
  while (N-- > 0)
    s = (uint8_t)(s + *P++);
  return (uint8_t)-s;
}

struct Ipmi {
  uint8_t NetFn = 0, RqSeq = 0, Cmd = 0, Cc = 0;
  Bytes Data;
};

// The answer to a request (NetFn of the request).
Bytes Reply(const Ipmi &M) {
  Bytes m = {0x81, (uint8_t)((M.NetFn | 1) << 2)};
  m.push_back(Sum(m.data(), 2));
  Append(m, Bytes{0x20, (uint8_t)(M.RqSeq << 2), M.Cmd, M.Cc});
  Append(m, M.Data);
  m.push_back(Sum(m.data() + 3, m.size() - 3));
  return m;
}

bool ParseRequest(const uint8_t *M, size_t N, Ipmi *Out) {
  if (N < 7 || M[0] != 0x20 || Sum(M, 2) != M[2] || M[3] != 0x81 || Sum(M + 3, N - 4) != M[N - 1])
    return false;
  Out->NetFn = (uint8_t)(M[1] >> 2);
  Out->RqSeq = (uint8_t)(M[4] >> 2);
  Out->Cmd = M[5];
  Out->Data.assign(M + 6, M + N - 1);
  return true;
}

// ---------------------------------------------------------------------------
// The run: the account, the BMC's ways, the console's settings.

struct Config {
  int Suite = -1;
  bool Refuse17 = false, SessionPerCopy = false, RandomPerCopy = false;
  BYTE Priv = IPMI_PRIV_OPERATOR;
  bool BmcHasKg = false;
  bool WrongPassword = false, UnknownUser = false, KgMismatch = false;
  bool AccountUser = false, PrivAtSet = false, NoRmcpp = false;
  int Tries = 4;
  Bytes User, Password;
  int StopAfter = 0;
  bool Traced = false;

  Bytes BmcKg() const { return BmcHasKg ? Text("the BMC's own key") : Password; }
  Bytes ConsoleUser() const { return UnknownUser ? Text("someone-else") : User; }
  Bytes ConsolePassword() const { return WrongPassword ? Text("wrong password") : Password; }
  // The console's BMC key; empty: none given.
  Bytes ConsoleKg() const {
    if (BmcHasKg)
      return KgMismatch ? Bytes() : BmcKg();
    return KgMismatch ? Text("not the BMC's key") : Bytes();
  }
  uint8_t AccountPriv() const { return AccountUser ? IPMI_PRIV_USER : IPMI_PRIV_ADMIN; }
  bool Right() const {
    return !WrongPassword && !UnknownUser && !KgMismatch &&
           !(AccountUser && Priv > IPMI_PRIV_USER) && !NoRmcpp && !(Refuse17 && Suite == 17) &&
           StopAfter == 0;
  }
};

Config ReadConfig(fuzz::Input &In) {
  static const int kSuites[4] = {-1, 3, 17, -1};
  static const BYTE kPriv[4] = {IPMI_PRIV_OPERATOR, IPMI_PRIV_USER, IPMI_PRIV_ADMIN,
                                IPMI_PRIV_OPERATOR};
  static const int kTries[4] = {4, 1, 2, 9};
  static const char *const kUsers[4] = {"admin", "", "a-16-byte-name-x", "admin"};
  static const char *const kPasswords[4] = {"secret", "a-20-byte-password-x", "", "secret"};
  const uint8_t a = In.Byte(), b = In.Byte(), d = In.Byte();
  Config c;
  c.Suite = kSuites[a & 3];
  c.Refuse17 = a & 0x04;
  c.SessionPerCopy = a & 0x08;
  c.RandomPerCopy = a & 0x10;
  c.Priv = kPriv[(a >> 5) & 3];
  c.BmcHasKg = a & 0x80;
  c.WrongPassword = b & 0x01;
  c.UnknownUser = b & 0x02;
  c.KgMismatch = b & 0x04;
  c.AccountUser = b & 0x08;
  c.PrivAtSet = b & 0x10;
  c.NoRmcpp = b & 0x20;
  c.Tries = kTries[b >> 6];
  c.User = Text(kUsers[d & 3]);
  c.Password = Text(kPasswords[(d >> 2) & 3]);
  c.StopAfter = 3 * ((d >> 4) & 7);
  c.Traced = d & 0x80;
  return c;
}

// The run's Stop.
int g_stopAfter = 0, g_stopCalls = 0;
bool g_stopped = false;
int Stop() {
  if (g_stopAfter == 0 || ++g_stopCalls < g_stopAfter)
    return 0;
  g_stopped = true;
  return SIGINT;
}

// VUDARIDO_FUZZ_EXPLAIN set: each datagram, each wait and the outcome on
// standard error.
bool g_explain = false;

const char *KindWord(int K) {
  static const char *const kWords[] = {"nothing", "capabilities", "Open Session",
                                       "RAKP 2",  "RAKP 4",       "session"};
  return kWords[K];
}

// --trace: the records of a traced run, checked as they come.
struct TraceLog {
  const char *User = nullptr;
  int Sent = 0; // SENT records
};

void TraceRecord(void *Ctx, const RmcpTrace *R) {
  TraceLog *t = static_cast<TraceLog *>(Ctx);
  FUZZ_REQUIRE(R->Event <= RMCP_TRACE_SILENT);
  FUZZ_REQUIRE(R->Exchange >= RMCP_TRACE_AUTH_CAP && R->Exchange <= RMCP_TRACE_REQUEST);
  FUZZ_REQUIRE(R->User == nullptr || !strcmp(R->User, t->User));
  FUZZ_REQUIRE(R->InfoLen <= RMCP_TRACE_INFO);
  FUZZ_REQUIRE(R->Event != RMCP_TRACE_DROPPED ||
               (R->Drop >= RMCP_DROP_NOT_AWAITED && R->Drop <= RMCP_DROP_CODE_MISMATCH));
  FUZZ_REQUIRE(R->Event != RMCP_TRACE_SENT || R->Copy >= 1);
  t->Sent += R->Event == RMCP_TRACE_SENT;
}

// The console, for what only it knows: its keys (to read what it sends in
// the session) and its sequence window (to place an answer outside it).
RmcpSession *g_console = nullptr;

// ---------------------------------------------------------------------------
// The BMC.

enum Kind { NONE, CAPS, OPEN, RAKP2, RAKP4, SESSION };

const uint8_t kStatuses[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                               0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11};
const uint8_t kCodes[16] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
                            0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCE, 0xD4, 0xFF};
const uint8_t kGuid[16] = {0x47, 0x55, 0x49, 0x44, 0x2D, 0x6F, 0x66, 0x2D,
                           0x74, 0x68, 0x65, 0x2D, 0x42, 0x4D, 0x43, 0x21};

// Whether an answer before the session is for the console session Ours: a
// grant names it; a refusal may name none (its ID then reads 0).
bool ForUs(uint8_t Status, uint32_t Sid, uint32_t Ours) {
  return Sid == Ours || (Status != RMCP_STATUS_OK && Sid == 0);
}

bool SuiteStatus(uint8_t S) {
  return S == RMCP_STATUS_INVALID_AUTH_ALG || S == RMCP_STATUS_INVALID_INTEGRITY_ALG ||
         S == RMCP_STATUS_NO_MATCHING_AUTH || S == RMCP_STATUS_NO_MATCHING_INTEGRITY ||
         S == RMCP_STATUS_INVALID_CONF_ALG || S == RMCP_STATUS_NO_SUITE_MATCH;
}

uint8_t PayloadType(Kind K) {
  return K == OPEN ? RMCP_PAYLOAD_OPEN_RSP : K == RAKP2 ? RMCP_PAYLOAD_RAKP2 : RMCP_PAYLOAD_RAKP4;
}

// The BMC's answer to one datagram.
struct Answer {
  Kind K = NONE;
  Bytes Payload; // OPEN, RAKP2, RAKP4: the payload
  Ipmi Msg;      // CAPS, SESSION: the message
  int Sess = -1; // the session it speaks for (OPEN grants, RAKP2, RAKP4, SESSION)
  Bytes Wire;
};

// What the console awaits after a datagram.
enum Step { NOT_AWAITED, CAPS_STEP, OPEN_STEP, RAKP1_STEP, RAKP3_STEP, SESSION_STEP };

struct Sent {
  Bytes Wire;
  Bytes Key; // equal for the copies of one message
  int Group = 0;
  DWORD AtMs = 0;
  Step Awaits = NOT_AWAITED;
  uint8_t Cmd = 0; // a request in the session: its command
  Answer A;
};

struct Delivery {
  Bytes Wire;
  size_t SentBefore; // how many datagrams the console had sent by then
};

struct Session {
  uint32_t Sid = 0, ConsoleSid = 0;
  const Alg *A = nullptr;
  uint8_t OpenTag = 0;
  bool Served = false; // a RAKP 1 was served: R and K hold
  Rakp R;
  Keys K; // under the BMC's key, from the random it holds
  bool Active = false, Closed = false;
  bool Dropped = false;   // a RAKP 3 with an error status named it
  bool CloseSent = false; // the console sent Close Session for it (under its own keys)
  uint8_t Priv = 0;
  uint32_t OutSeq = 0;
  bool Told() const { return Dropped || CloseSent; }
};

struct OpenSent {
  uint8_t Tag;
  uint32_t ConsoleSid;
  const Alg *A;
  size_t First; // the index of its first copy among the datagrams sent
};

struct Bmc {
  Bmc(const Config &C, fuzz::Input &In) : C(C), In(In) {}
  const Config &C;
  fuzz::Input &In;
  uint64_t Rng = 0x5EED0F7E1B3C0A2DULL;
  DWORD NowMs = 1000;
  std::vector<Session> Sessions;
  std::vector<Sent> Out;
  int Groups = 0;
  std::vector<Delivery> Delivered;
  // What the console sent, as far as the login goes.
  int CapsRq = -1;
  std::vector<OpenSent> Opens;
  struct {
    bool Sent = false;
    uint8_t Tag = 0;
    Rakp R; // the console's part: its session ID, the BMC session, random, role, name
  } Rakp1;
  struct {
    bool Sent = false;
    uint8_t Tag = 0;
    uint32_t Sid = 0;
  } Rakp3;
  // What the datagrams delivered said, to the message under way.
  int PortRefusals = 0;
  bool Hostile = false; // a refusal, a wrong code, a flipped bit or forged bytes came
  // A BMC that draws a random for every RAKP 1 copy holds the last one's,
  // which the login cannot tell from the others: whether the latest answer
  // to a copy that came is an earlier copy's; whether the login waited for
  // another after it; and whether, when RAKP 3 went out, the latest was an
  // earlier copy's and the login had waited for another or had as many
  // answers as copies (it waits for no more).
  bool StaleRakp2 = false, StaleWaited = false, StaleAtRakp3 = false;
  int Rakp2Answers = 0;  // RAKP 2s the login counts as answers to its copies
  bool Status[256] = {}; // refusals of Open Session, RAKP 2, RAKP 4
  bool CapsCc[256] = {}; // completion codes of the capabilities answers
  bool PrivCc[256] = {}; // and of the Set Session Privilege answers
  bool CapsNoV2 = false; // a capabilities answer without IPMI 2.0
  // RAKP 2s to RAKP 1 while it is under way: one whose code proves it under
  // the console's password, one whose code does not, such a one while RAKP 1
  // had gone out once (the login takes it then).
  bool Rakp2Proved = false, Rakp2Mismatch = false, Rakp2MismatchTaken = false;
  bool Rakp4Mismatch = false;        // a RAKP 4 whose value is not the BMC's
  std::vector<uint8_t> SuiteRefused; // tags of Open Sessions refused for their suite
  bool RakpSuiteStatus = false;      // a RAKP 2 or 4 refusal with a status of the suite's

  uint64_t Next() {
    uint64_t z = (Rng += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  void Draw(uint8_t *Out16) {
    for (int i = 0; i < 16; i++)
      Out16[i] = (uint8_t)Next();
  }
  int Find(uint32_t Sid) const {
    for (size_t i = 0; i < Sessions.size(); i++)
      if (Sessions[i].Sid == Sid)
        return (int)i;
    return -1;
  }
  int Live(uint32_t Sid) const {
    int i = Find(Sid);
    return i >= 0 && !Sessions[i].Dropped && !Sessions[i].Closed ? i : -1;
  }
  Bytes SessionWire(int I, uint32_t Sid, uint32_t Seq, const Ipmi &M) {
    uint8_t iv[LAN_AES_BLOCK];
    Draw(iv);
    return WrapSession(Sessions[I].K, Sid, Seq, Reply(M), iv);
  }
  // The last message the console awaited an answer to at one of Steps.
  int LastGroup(std::initializer_list<Step> Steps, uint8_t Cmd = 0) const {
    for (size_t i = Out.size(); i-- > 0;)
      for (Step s : Steps)
        if (Out[i].Awaits == s && (Cmd == 0 || Out[i].Cmd == Cmd))
          return Out[i].Group;
    return -1;
  }
  // The datagrams --trace shows as sent: all but the first transmission of
  // each of the run's own requests (Read FRU Data).
  int TracedSends() const {
    int n = 0;
    for (size_t i = 0; i < Out.size(); i++)
      n += !(Out[i].Awaits == SESSION_STEP && Out[i].Cmd == 0x11 &&
             (i == 0 || Out[i - 1].Group != Out[i].Group));
    return n;
  }
  int Copies(int Group) const {
    int n = 0;
    for (const Sent &s : Out)
      n += s.Group == Group;
    return n;
  }
  // Whether the message sent as Group ran out its bound (5 s, the default)
  // by now: the whole bound passed since its first copy, or the host refused
  // a datagram (which ends a try at once, and two of them the request).
  bool RanOut(int Group) const {
    for (const Sent &s : Out)
      if (s.Group == Group)
        return NowMs - s.AtMs >= 5000 || PortRefusals > 0;
    return false;
  }

  Answer Serve(const Bytes &W, Sent *S);
  Answer ServeCaps(const Bytes &W);
  Answer ServeOpen(const Bytes &P);
  Answer ServeRakp1(const Bytes &P);
  Answer ServeRakp3(const Bytes &P);
  Answer ServeSession(const Bytes &W, Sent *S);
  enum Choice { DELIVER, SILENCE, PORT_REFUSED };
  Choice Choose(Bytes *Pkt, DWORD WaitMs, DWORD *LateMs);
  bool Variant(int Op, uint8_t P, const Answer &F, Bytes *Pkt);
  void Note(const Bytes &W);
  // Whether p is a RAKP 2 (Two) or 4 with Tag for the console's session; a
  // refusal's status is noted.
  bool RakpFor(BOOL Two, const RmcpPacket &p, uint8_t Tag, RmcpRakpReply *R) {
    if (RmcpParseRakpReply(Two, p.Payload, p.PayloadLen, R) != RMCP_OK || R->Tag != Tag ||
        !ForUs(R->Status, R->ConsoleSid, Opens.back().ConsoleSid))
      return false;
    Status[R->Status] = true;
    RakpSuiteStatus |= SuiteStatus(R->Status);
    return true;
  }
  void NoteSession(const Ipmi &M) {
    if (M.NetFn == IPMI_NETFN_APP && M.Cmd == IPMI_CMD_SET_SESSION_PRIV)
      PrivCc[M.Cc] = true;
  }
};

Answer Bmc::Serve(const Bytes &W, Sent *S) {
  if (W.size() < 16 || memcmp(W.data(), kRmcpHeader, 4) != 0)
    return Answer();
  if (W[4] == 0x00) {
    S->Awaits = CAPS_STEP;
    return ServeCaps(W);
  }
  if (W[4] != 0x06)
    return Answer();
  if (W[5] & 0xC0) {
    S->Awaits = SESSION_STEP;
    return ServeSession(W, S);
  }
  const size_t len = (size_t)W[14] | (size_t)W[15] << 8;
  if (W.size() != 16 + len)
    return Answer();
  const Bytes p(W.begin() + 16, W.end());
  switch (W[5]) {
  case RMCP_PAYLOAD_OPEN_REQ:
    S->Awaits = OPEN_STEP;
    return C.NoRmcpp ? Answer() : ServeOpen(p);
  case RMCP_PAYLOAD_RAKP1:
    S->Awaits = RAKP1_STEP;
    return C.NoRmcpp ? Answer() : ServeRakp1(p);
  case RMCP_PAYLOAD_RAKP3:
    S->Awaits = len > 1 && p[1] == RMCP_STATUS_OK ? RAKP3_STEP : NOT_AWAITED;
    return C.NoRmcpp ? Answer() : ServeRakp3(p);
  default:
    return Answer();
  }
}

Answer Bmc::ServeCaps(const Bytes &W) {
  Answer a;
  Ipmi rq;
  if (W.size() != 14 + (size_t)W[13] || !ParseRequest(W.data() + 14, W[13], &rq) ||
      rq.NetFn != IPMI_NETFN_APP || rq.Cmd != IPMI_CMD_GET_CHANNEL_AUTH_CAP)
    return a;
  CapsRq = rq.RqSeq;
  a.K = CAPS;
  a.Msg = rq;
  // Channel 1; IPMI 2.0 extended data (or only the 1.5 types); per-message
  // authentication off; IPMI 2.0 connections (or none).
  a.Msg.Data = {
      0x01, (uint8_t)(C.NoRmcpp ? 0x14 : 0x80), 0x04, (uint8_t)(C.NoRmcpp ? 0 : 0x02), 0, 0, 0, 0};
  a.Wire = WrapV15(Reply(a.Msg), 0);
  return a;
}

Answer Bmc::ServeOpen(const Bytes &P) {
  Answer a;
  if (P.size() != RMCP_OPEN_REQ_BYTES)
    return a;
  const uint8_t tag = P[0], priv = P[1];
  const uint32_t csid = Get32(&P[4]);
  const Alg *alg = nullptr;
  for (const Alg *s : {&kSuite3, &kSuite17})
    if (P[12] == s->Auth && P[20] == s->Integrity && P[28] == s->Conf)
      alg = s;
  if (Opens.empty() || Opens.back().Tag != tag || Opens.back().ConsoleSid != csid)
    Opens.push_back({tag, csid, alg, Out.size()});
  a.K = OPEN;
  const uint8_t status = alg == nullptr                   ? RMCP_STATUS_NO_SUITE_MATCH
                         : alg == &kSuite17 && C.Refuse17 ? RMCP_STATUS_INVALID_AUTH_ALG
                                                          : RMCP_STATUS_OK;
  a.Payload = {tag, status, (uint8_t)(status ? 0 : priv), 0};
  Put32(a.Payload, csid);
  if (status == RMCP_STATUS_OK) {
    // A copy of an Open Session answered before gets the same session,
    // unless this BMC opens one for every copy.
    for (size_t i = 0; i < Sessions.size() && !C.SessionPerCopy; i++)
      if (Sessions[i].OpenTag == tag && Sessions[i].ConsoleSid == csid && Sessions[i].A == alg)
        a.Sess = (int)i;
    if (a.Sess < 0) {
      Session s;
      do
        s.Sid = (uint32_t)Next();
      while (s.Sid == 0 || Find(s.Sid) >= 0);
      s.ConsoleSid = csid;
      s.A = alg;
      s.OpenTag = tag;
      Sessions.push_back(s);
      a.Sess = (int)Sessions.size() - 1;
    }
    Put32(a.Payload, Sessions[a.Sess].Sid);
    const uint8_t algs[3] = {alg->Auth, alg->Integrity, alg->Conf};
    for (int i = 0; i < 3; i++)
      Append(a.Payload, Bytes{(uint8_t)i, 0, 0, 8, algs[i], 0, 0, 0});
  }
  a.Wire = WrapPre(RMCP_PAYLOAD_OPEN_RSP, a.Payload);
  return a;
}

Answer Bmc::ServeRakp1(const Bytes &P) {
  Answer a;
  if (P.size() < RMCP_RAKP1_BYTES || P.size() != RMCP_RAKP1_BYTES + (size_t)P[27])
    return a;
  const uint8_t tag = P[0];
  Rakp1.Sent = true;
  Rakp1.Tag = tag;
  Rakp1.R.BmcSid = Get32(&P[4]);
  Rakp1.R.ConsoleSid = Opens.empty() ? 0 : Opens.back().ConsoleSid;
  memcpy(Rakp1.R.ConsoleRandom, &P[8], 16);
  Rakp1.R.Role = P[24];
  Rakp1.R.User.assign(P.begin() + RMCP_RAKP1_BYTES, P.end());
  a.K = RAKP2;
  a.Sess = Live(Rakp1.R.BmcSid);
  if (a.Sess < 0) {
    a.Payload = {tag, RMCP_STATUS_INVALID_SESSION, 0, 0, 0, 0, 0, 0};
  } else {
    Session &x = Sessions[a.Sess];
    uint8_t status = RMCP_STATUS_OK;
    if (Rakp1.R.User != C.User)
      status = RMCP_STATUS_UNAUTHORIZED_NAME;
    else if ((Rakp1.R.Role & RMCP_ROLE_PRIV_MASK) > C.AccountPriv() && !C.PrivAtSet)
      status = RMCP_STATUS_INVALID_ROLE;
    a.Payload = {tag, status, 0, 0};
    Put32(a.Payload, x.ConsoleSid);
    if (status == RMCP_STATUS_OK) {
      // The same RAKP 1 again gets the same random, unless this BMC draws
      // one for every copy.
      const bool same = x.Served && !C.RandomPerCopy &&
                        !memcmp(x.R.ConsoleRandom, Rakp1.R.ConsoleRandom, 16) &&
                        x.R.Role == Rakp1.R.Role && x.R.User == Rakp1.R.User;
      if (!same) {
        x.R = Rakp1.R;
        x.R.ConsoleSid = x.ConsoleSid;
        Draw(x.R.BmcRandom);
        memcpy(x.R.Guid, kGuid, 16);
        x.K = Derive(*x.A, C.BmcKg(), x.R);
        x.Served = true;
      }
      Append(a.Payload, x.R.BmcRandom, 16);
      Append(a.Payload, x.R.Guid, 16);
      Append(a.Payload, Rakp2Code(*x.A, C.Password, x.R));
    }
  }
  a.Wire = WrapPre(RMCP_PAYLOAD_RAKP2, a.Payload);
  return a;
}

Answer Bmc::ServeRakp3(const Bytes &P) {
  Answer a;
  if (P.size() < RMCP_RAKP3_BYTES)
    return a;
  const uint8_t tag = P[0], status = P[1];
  const uint32_t sid = Get32(&P[4]);
  const int i = Live(sid);
  if (status != RMCP_STATUS_OK) { // the console drops the session
    if (i >= 0)
      Sessions[i].Dropped = true;
    return a;
  }
  if (!Rakp3.Sent)
    StaleAtRakp3 = StaleRakp2 && (StaleWaited || Rakp2Answers >= Copies(LastGroup({RAKP1_STEP})));
  Rakp3.Sent = true;
  Rakp3.Tag = tag;
  Rakp3.Sid = sid;
  a.K = RAKP4;
  a.Sess = i;
  if (i < 0 || !Sessions[i].Served) {
    a.Payload = {tag, RMCP_STATUS_INVALID_SESSION, 0, 0, 0, 0, 0, 0};
  } else {
    Session &x = Sessions[i];
    const Bytes want = Rakp3Code(*x.A, C.Password, x.R);
    const bool proves = P.size() == RMCP_RAKP3_BYTES + want.size() &&
                        !memcmp(&P[RMCP_RAKP3_BYTES], want.data(), want.size());
    a.Payload = {tag, (uint8_t)(proves ? RMCP_STATUS_OK : RMCP_STATUS_INVALID_ICV), 0, 0};
    Put32(a.Payload, x.ConsoleSid);
    if (proves) {
      if (!x.Active)
        x.Priv = IPMI_PRIV_USER; // a session starts at user level
      x.Active = true;
      Append(a.Payload, Rakp4Value(x.K, x.R));
    }
  }
  a.Wire = WrapPre(RMCP_PAYLOAD_RAKP4, a.Payload);
  return a;
}

Keys ConsoleKeys(const RmcpKeys &K) {
  Keys k;
  k.A = K.Suite->Id == 17 ? &kSuite17 : &kSuite3;
  k.Sik.assign(K.Sik, K.Sik + k.A->Hash);
  k.K1.assign(K.K1, K.K1 + k.A->Hash);
  k.K2.assign(K.K2, K.K2 + k.A->Hash);
  return k;
}

Answer Bmc::ServeSession(const Bytes &W, Sent *S) {
  Answer a;
  const uint32_t sid = Get32(&W[6]);
  Bytes msg;
  Ipmi rq;
  // What the console meant, under its own keys: its copies share the key;
  // a Close Session names the session it closes.
  if (g_console->Keys.Suite != nullptr && UnwrapSession(ConsoleKeys(g_console->Keys), W, &msg) &&
      ParseRequest(msg.data(), msg.size(), &rq)) {
    S->Key = {rq.NetFn, rq.RqSeq, rq.Cmd};
    Put32(S->Key, sid);
    Append(S->Key, rq.Data);
    S->Cmd = rq.Cmd;
    const int i = Find(sid);
    if (i >= 0 && rq.NetFn == IPMI_NETFN_APP && rq.Cmd == IPMI_CMD_CLOSE_SESSION &&
        rq.Data.size() == 4 && Get32(rq.Data.data()) == sid)
      Sessions[i].CloseSent = true;
  }
  const int i = Live(sid);
  if (i < 0 || !Sessions[i].Active || !UnwrapSession(Sessions[i].K, W, &msg) ||
      !ParseRequest(msg.data(), msg.size(), &rq))
    return a;
  Session &x = Sessions[i];
  a.K = SESSION;
  a.Sess = i;
  a.Msg = rq;
  a.Msg.Data.clear();
  if (rq.NetFn == IPMI_NETFN_APP && rq.Cmd == IPMI_CMD_SET_SESSION_PRIV && rq.Data.size() == 1) {
    const uint8_t want = rq.Data[0] & 0x0F;
    if (want > C.AccountPriv()) {
      a.Msg.Cc = 0x81; // not available for this user
    } else {
      x.Priv = want;
      a.Msg.Data = {want};
    }
  } else if (rq.NetFn == IPMI_NETFN_APP && rq.Cmd == IPMI_CMD_CLOSE_SESSION) {
    if (rq.Data.size() == 4 && Get32(rq.Data.data()) == sid) {
      x.Closed = true;
      x.Active = false;
    } else {
      a.Msg.Cc = 0x87; // invalid session ID
    }
  } else if (rq.NetFn == 0x0A && rq.Cmd == 0x11 && rq.Data.size() == 4) {
    a.Msg.Data = {rq.Data[1], rq.Data[2], 0xA5}; // Read FRU Data: names the offset asked
  } else {
    a.Msg.Cc = 0xC1;
  }
  a.Wire = SessionWire(i, x.ConsoleSid, ++x.OutSeq, a.Msg);
  return a;
}

// What arrives while the console waits.
Bmc::Choice Bmc::Choose(Bytes *Pkt, DWORD WaitMs, DWORD *LateMs) {
  if (In.Exhausted())
    return SILENCE;
  const uint8_t op = In.Byte(), p = (uint8_t)(op >> 4);
  const Answer none;
  const Answer &f = Out.empty() ? none : Out.back().A;
  switch (op & 0x0F) {
  case 14:
    *LateMs = (DWORD)((uint64_t)WaitMs * (p + 1u) / 16);
    [[fallthrough]];
  case 0:
  case 15:
    if (f.K == NONE)
      return SILENCE;
    *Pkt = f.Wire;
    if (f.K == SESSION)
      NoteSession(f.Msg);
    return DELIVER;
  case 1: {
    std::vector<size_t> copies;
    for (size_t i = 0; i + 1 < Out.size(); i++)
      if (Out[i].Group == Out.back().Group && Out[i].A.K != NONE)
        copies.push_back(i);
    if (copies.empty())
      return SILENCE;
    const Answer &e = Out[copies[p % copies.size()]].A;
    *Pkt = e.Wire;
    if (e.K == SESSION)
      NoteSession(e.Msg);
    return DELIVER;
  }
  case 2: {
    std::vector<size_t> earlier;
    for (size_t i = Out.size(); i-- > 0;)
      if (Out[i].Group != Out.back().Group && Out[i].A.K != NONE)
        earlier.push_back(i);
    if (earlier.empty())
      return SILENCE;
    *Pkt = Out[earlier[In.Byte() % earlier.size()]].A.Wire;
    return DELIVER;
  }
  case 3:
    if (Delivered.empty())
      return SILENCE;
    *Pkt = Delivered[Delivered.size() - 1 - In.Byte() % Delivered.size()].Wire;
    return DELIVER;
  case 10:
    *Pkt = In.Bytes(In.Byte());
    Hostile = true;
    return DELIVER;
  case 11:
  case 13:
    return SILENCE;
  case 12:
    return PORT_REFUSED;
  default: {
    const int kind = op & 0x0F;
    if (f.K == NONE || !Variant(kind, p, f, Pkt))
      return SILENCE;
    if (f.K == SESSION)
      NoteSession(f.Msg); // what it carries may still be taken, now or replayed
    Hostile |= kind == 6 || kind == 9 || (kind == 7 && f.K != SESSION);
    return DELIVER;
  }
  }
}

// The answer F changed as Op says (4 to 9); false: no such change of it.
bool Bmc::Variant(int Op, uint8_t P, const Answer &F, Bytes *Pkt) {
  if (Op == 8 || Op == 9) {
    Bytes w = F.Wire;
    if (Op == 8) {
      w.resize(w.size() - (1 + In.Byte() % w.size()));
    } else {
      const size_t bit = In.Word() % (w.size() * 8);
      w[bit / 8] ^= (uint8_t)(1u << (bit % 8));
    }
    *Pkt = w;
    return true;
  }
  if (F.K == CAPS) {
    Ipmi m = F.Msg;
    uint32_t sid = 0;
    if (Op == 4) {
      sid = P + 1u;
    } else if (Op == 5) {
      m.RqSeq = (uint8_t)((m.RqSeq ^ (P + 1)) & 0x3F);
    } else if (Op == 6) {
      m.Cc = kCodes[P];
      m.Data.clear();
    } else { // 7: no IPMI 2.0
      m.Data[(P & 1) ? 3 : 1] &= (uint8_t)((P & 1) ? ~0x02 : ~0x80);
    }
    *Pkt = WrapV15(Reply(m), sid);
    return true;
  }
  if (F.K == SESSION) {
    Session &x = Sessions[F.Sess];
    Ipmi m = F.Msg;
    if (Op == 4) {
      *Pkt = SessionWire(F.Sess, x.ConsoleSid ^ (P + 1u), x.OutSeq + 1, m);
    } else if (Op == 5) {
      m.RqSeq = (uint8_t)((m.RqSeq ^ (P + 1)) & 0x3F);
      *Pkt = SessionWire(F.Sess, x.ConsoleSid, ++x.OutSeq, m);
    } else if (Op == 6) {
      m.Cc = kCodes[P];
      const bool read = m.NetFn == 0x0A && m.Data.size() >= 2;
      m.Data = read ? Bytes{F.Msg.Data[0], F.Msg.Data[1], 0xEE} : Bytes();
      NoteSession(m);
      *Pkt = SessionWire(F.Sess, x.ConsoleSid, ++x.OutSeq, m);
    } else { // 7: a sequence number out of the window, ahead or behind
      const uint32_t far = 17 + In.Byte();
      *Pkt =
          SessionWire(F.Sess, x.ConsoleSid, (P & 1) ? x.OutSeq + far : g_console->InHigh - far, m);
    }
    return true;
  }
  // The answers before the session: Open Session, RAKP 2, RAKP 4.
  Bytes b = F.Payload;
  if (Op == 4 || Op == 5) {
    if (Op == 4 && b.size() < 8)
      return false;
    b[Op == 4 ? 4 : 0] ^= (uint8_t)(P + 1);
  } else if (Op == 6) {
    const uint8_t form = In.Byte() % 3;
    b[1] = kStatuses[P];
    b.resize(form == 0 ? 2 : form == 1 ? 8 : std::max<size_t>(b.size(), 8), 0);
  } else if (F.K == OPEN) { // 7: a grant with a session ID of 0, or other algorithms
    if (b.size() != RMCP_OPEN_RSP_BYTES || b[1] != RMCP_STATUS_OK)
      return false;
    if (P & 1)
      memset(&b[8], 0, 4);
    else
      b[12 + 8 * ((P >> 1) % 3) + 4] ^= 0x08;
  } else if (F.K == RAKP2) { // 7: a code that does not prove this RAKP 1
    const int i = Live(Rakp1.R.BmcSid);
    const Alg *alg = i >= 0 ? Sessions[i].A : Opens.empty() ? nullptr : Opens.back().A;
    if (alg == nullptr)
      return false;
    Rakp r = Rakp1.R, coded;
    if (i >= 0 && Sessions[i].Served)
      memcpy(r.BmcRandom, Sessions[i].R.BmcRandom, 16);
    else
      Draw(r.BmcRandom);
    memcpy(r.Guid, kGuid, 16);
    coded = r;
    Bytes password = C.Password;
    if (P % 4 == 0)
      password = Text("not the password");
    else if (P % 4 == 1)
      coded.ConsoleRandom[P % 16] ^= 0x5A; // the answer to another console's RAKP 1
    else if (P % 4 == 2)
      r.BmcRandom[P % 16] ^= 0x5A; // carrying another random than the one coded
    Bytes code = Rakp2Code(*alg, password, coded);
    if (P % 4 == 3)
      code.pop_back();
    b = {Rakp1.Tag, RMCP_STATUS_OK, 0, 0};
    Put32(b, r.ConsoleSid);
    Append(b, r.BmcRandom, 16);
    Append(b, r.Guid, 16);
    Append(b, code);
  } else { // RAKP4, 7: an integrity value not the BMC's
    const int i = Find(Rakp3.Sid);
    if (i < 0 || !Sessions[i].Served)
      return false;
    const Session &x = Sessions[i];
    Bytes v = Rakp4Value(x.K, x.R);
    if (P & 1)
      v = Rakp4Value(Derive(*x.A, Text("another BMC's key"), x.R), x.R);
    else
      v[(P >> 1) % v.size()] ^= 0x01;
    b = {Rakp3.Tag, RMCP_STATUS_OK, 0, 0};
    Put32(b, x.ConsoleSid);
    Append(b, v);
  }
  *Pkt = WrapPre(PayloadType(F.K), b);
  return true;
}

// What a delivered datagram says to the message under way, read as the
// console reads it.
void Bmc::Note(const Bytes &W) {
  static BYTE plain[RMCP_MAX_PACKET];
  RmcpPacket p;
  if (W.empty() || RmcpParse(W.data(), W.size(), nullptr, plain, &p) != RMCP_OK || p.Encrypted ||
      p.Authenticated)
    return;
  if (p.AuthType == RMCP_AUTH_NONE) {
    RmcpIpmiReply r;
    if (RmcpParseIpmiReply(p.Payload, p.PayloadLen, &r) != RMCP_OK ||
        r.NetFn != (IPMI_NETFN_APP | 1) || r.Cmd != IPMI_CMD_GET_CHANNEL_AUTH_CAP ||
        r.RqSeq != CapsRq)
      return;
    CapsCc[r.CompletionCode] = true;
    if (r.CompletionCode == 0 && (r.DataLen < 4 || !(r.Data[1] & IPMI_AUTH_CAP_V20_EXTENDED) ||
                                  !(r.Data[3] & IPMI_AUTH_CAP_V20_SUPPORTED)))
      CapsNoV2 = true;
    return;
  }
  if (p.AuthType != RMCP_AUTH_RMCPP || Opens.empty() || Opens.back().A == nullptr)
    return;
  const OpenSent &o = Opens.back();
  if (p.PayloadType == RMCP_PAYLOAD_OPEN_RSP) {
    RmcpOpenReply r;
    if (RmcpParseOpenReply(p.Payload, p.PayloadLen, &r) != RMCP_OK || r.Tag != o.Tag ||
        !ForUs(r.Status, r.ConsoleSid, o.ConsoleSid))
      return;
    Status[r.Status] = true;
    const bool suite = SuiteStatus(r.Status);
    const bool others =
        r.Status == RMCP_STATUS_OK && r.ConsoleSid == o.ConsoleSid && r.BmcSid != 0 &&
        (r.AuthAlg != o.A->Auth || r.IntegrityAlg != o.A->Integrity || r.ConfAlg != o.A->Conf);
    if (suite || others)
      SuiteRefused.push_back(o.Tag);
    return;
  }
  RmcpRakpReply r;
  if (p.PayloadType == RMCP_PAYLOAD_RAKP2 && Rakp1.Sent && RakpFor(1, p, Rakp1.Tag, &r)) {
    Rakp2Answers += r.Status != RMCP_STATUS_OK && Out.back().Awaits == RAKP1_STEP;
    if (r.Status == RMCP_STATUS_OK && r.ConsoleSid == o.ConsoleSid && r.CodeLen == o.A->Hash &&
        Out.back().Awaits == RAKP1_STEP) {
      Rakp q = Rakp1.R;
      memcpy(q.BmcRandom, r.Random, 16);
      memcpy(q.Guid, r.Guid, 16);
      const Bytes code = Rakp2Code(*o.A, C.ConsolePassword(), q);
      if (!memcmp(code.data(), r.Code, code.size())) {
        Rakp2Proved = true;
        Rakp2Answers++;
      } else {
        Rakp2Mismatch = true;
        Rakp2MismatchTaken |= Copies(Out.back().Group) == 1;
      }
    }
  } else if (p.PayloadType == RMCP_PAYLOAD_RAKP4 && Rakp3.Sent && RakpFor(0, p, Rakp3.Tag, &r)) {
    if (r.Status == RMCP_STATUS_OK && r.ConsoleSid == o.ConsoleSid && r.CodeLen == o.A->Icv) {
      const int i = Find(Rakp3.Sid);
      const bool genuine =
          i >= 0 && Sessions[i].Active &&
          Rakp4Value(Sessions[i].K, Sessions[i].R) == Bytes(r.Code, r.Code + r.CodeLen);
      Rakp4Mismatch |= !genuine;
    }
  }
}

int Send(void *Ctx, const BYTE *Pkt, size_t Len) {
  Bmc *b = static_cast<Bmc *>(Ctx);
  Sent s;
  s.Wire.assign(Pkt, Pkt + Len);
  s.Key = s.Wire;
  s.AtMs = b->NowMs;
  s.A = b->Serve(s.Wire, &s);
  s.Group = !b->Out.empty() && b->Out.back().Key == s.Key ? b->Out.back().Group : ++b->Groups;
  if (g_explain)
    fprintf(stderr, "console sends %zu bytes (message %d, type %02X); the BMC answers with %s\n",
            Len, s.Group, Len > 5 ? Pkt[5] : 0, KindWord(s.A.K));
  b->Out.push_back(s);
  return 0;
}

int Receive(void *Ctx, BYTE *Buf, size_t Cap, size_t *Got, DWORD WaitMs) {
  Bmc *b = static_cast<Bmc *>(Ctx);
  Bytes pkt;
  b->StaleWaited |= b->StaleRakp2;
  DWORD late = 1;
  const Bmc::Choice choice = b->Choose(&pkt, WaitMs, &late);
  if (g_explain)
    fprintf(stderr, "  wait %u ms: %s %zu bytes%s\n", (unsigned)WaitMs,
            choice == Bmc::SILENCE        ? "silence"
            : choice == Bmc::PORT_REFUSED ? "port unreachable"
                                          : "delivered",
            pkt.size(), b->Hostile ? " (hostile so far)" : "");
  switch (choice) {
  case Bmc::SILENCE:
    b->NowMs += WaitMs;
    return LAN_IO_SILENT;
  case Bmc::PORT_REFUSED:
    b->NowMs += 1;
    b->PortRefusals++;
    return ECONNREFUSED;
  case Bmc::DELIVER:
    break;
  }
  b->NowMs += late;
  b->Delivered.push_back({pkt, b->Out.size()});
  b->Note(pkt);
  // An answer to a copy of RAKP 1: the last copy's, or an earlier one's.
  for (size_t i = 0; i < b->Out.size(); i++)
    if (b->Out[i].A.K == RAKP2 && b->Out[i].Group == b->Out.back().Group &&
        b->Out[i].A.Wire == pkt) {
      b->StaleRakp2 = b->Out.back().A.Wire != pkt;
      b->StaleWaited &= !b->StaleRakp2;
    }
  *Got = pkt.size();
  if (!pkt.empty())
    memcpy(Buf, pkt.data(), std::min(pkt.size(), Cap));
  return 0;
}

DWORD Now(void *Ctx) { return static_cast<Bmc *>(Ctx)->NowMs; }

// ---------------------------------------------------------------------------
// The invariants.

bool ParseOpenReply(const Bytes &W, RmcpOpenReply *R) {
  static BYTE plain[RMCP_MAX_PACKET];
  RmcpPacket p;
  return !W.empty() && RmcpParse(W.data(), W.size(), nullptr, plain, &p) == RMCP_OK &&
         p.AuthType == RMCP_AUTH_RMCPP && p.PayloadType == RMCP_PAYLOAD_OPEN_RSP && !p.Encrypted &&
         !p.Authenticated && RmcpParseOpenReply(p.Payload, p.PayloadLen, R) == RMCP_OK;
}

// The sessions the console must have told the BMC to drop or close: the one
// RAKP 1 went to, and the others opened for copies of its Open Session whose
// grants came after the one taken, as many as the login keeps track of.
void CheckTold(const Bmc &B) {
  if (!B.Rakp1.Sent)
    return;
  const uint32_t x = B.Rakp1.R.BmcSid;
  const int xi = B.Find(x);
  if (xi >= 0)
    FUZZ_REQUIRE(B.Sessions[xi].Told());
  const OpenSent &o = B.Opens.back();
  bool taken = false;
  std::vector<uint32_t> named;
  for (const Delivery &d : B.Delivered) {
    RmcpOpenReply r;
    if (d.SentBefore <= o.First || !ParseOpenReply(d.Wire, &r) || r.Tag != o.Tag)
      continue;
    if (!taken) {
      // The first answer the Open Session could take is the grant RAKP 1 went to.
      if (ForUs(r.Status, r.ConsoleSid, o.ConsoleSid)) {
        FUZZ_REQUIRE(r.Status == RMCP_STATUS_OK && r.BmcSid == x);
        taken = true;
      }
      continue;
    }
    if (r.Status == RMCP_STATUS_OK && r.ConsoleSid == o.ConsoleSid && r.BmcSid != 0 &&
        r.BmcSid != x && std::find(named.begin(), named.end(), r.BmcSid) == named.end() &&
        named.size() < RMCP_MAX_EXTRA_SESSIONS)
      named.push_back(r.BmcSid);
  }
  FUZZ_REQUIRE(taken);
  for (uint32_t sid : named) {
    const int i = B.Find(sid);
    if (i >= 0)
      FUZZ_REQUIRE(B.Sessions[i].Told());
  }
}

bool Holds(const std::vector<uint8_t> &V, uint8_t X) {
  return std::find(V.begin(), V.end(), X) != V.end();
}

// A login that failed: its reason is one the datagrams delivered give.
void CheckReason(const Bmc &B, const Config &C, const LanFailure &F) {
  switch (F.Reason) {
  case LAN_REASON_NO_ANSWER:
    FUZZ_REQUIRE(B.RanOut(B.LastGroup({CAPS_STEP, OPEN_STEP, RAKP1_STEP, RAKP3_STEP})));
    FUZZ_REQUIRE(F.Err != ECONNREFUSED || B.PortRefusals > 0);
    break;
  case LAN_REASON_SESSION_LOST: // Set Session Privilege Level went unanswered
    FUZZ_REQUIRE(B.RanOut(B.LastGroup({SESSION_STEP}, IPMI_CMD_SET_SESSION_PRIV)));
    break;
  case LAN_REASON_NO_RMCPP:
    FUZZ_REQUIRE(B.CapsNoV2);
    break;
  case LAN_REASON_SUITE_REFUSED:
    FUZZ_REQUIRE(!B.Opens.empty() &&
                 (Holds(B.SuiteRefused, B.Opens.back().Tag) || B.RakpSuiteStatus));
    FUZZ_REQUIRE(B.Opens.back().A != nullptr && F.Suite == B.Opens.back().A->Id);
    break;
  case LAN_REASON_UNKNOWN_USER:
    FUZZ_REQUIRE(B.Status[RMCP_STATUS_UNAUTHORIZED_NAME]);
    break;
  case LAN_REASON_WRONG_PASSWORD:
    // A refusal; the first RAKP 2 when RAKP 1 went out once; or none that
    // proved it within the bound, after one that did not.
    FUZZ_REQUIRE(B.Status[RMCP_STATUS_INVALID_ICV] || B.Rakp2MismatchTaken ||
                 (B.Rakp2Mismatch && !B.Rakp2Proved && B.RanOut(B.LastGroup({RAKP1_STEP}))));
    break;
  case LAN_REASON_WRONG_BMC:
    FUZZ_REQUIRE(C.KgMismatch || B.Rakp4Mismatch);
    break;
  case LAN_REASON_PRIVILEGE: {
    bool cc = false;
    for (int k = 1; k < 256; k++)
      cc |= k != 0xC0 && B.PrivCc[k];
    FUZZ_REQUIRE(B.Status[RMCP_STATUS_INVALID_ROLE] || B.Status[RMCP_STATUS_UNAUTHORIZED_ROLE] ||
                 cc);
    break;
  }
  case LAN_REASON_BUSY:
    FUZZ_REQUIRE(B.Status[RMCP_STATUS_NO_RESOURCES] ||
                 B.Status[RMCP_STATUS_NO_RESOURCES_FOR_ROLE] || B.CapsCc[0xC0] || B.PrivCc[0xC0]);
    break;
  case LAN_REASON_REFUSED:
    FUZZ_REQUIRE(B.Hostile);
    break;
  case LAN_REASON_STOPPED:
    FUZZ_REQUIRE(g_stopped);
    break;
  default:
    FUZZ_REQUIRE(!"a reason no datagram gives");
  }
}

// A login that opened: the session the BMC granted, under its keys.
void CheckOpened(const Bmc &B, const Config &C, const RmcpSession &S) {
  const int i = B.Find(S.BmcSid);
  FUZZ_REQUIRE(i >= 0);
  const Session &x = B.Sessions[i];
  FUZZ_REQUIRE(B.Rakp1.Sent && B.Rakp1.R.BmcSid == x.Sid);
  FUZZ_REQUIRE(x.Active && !x.Dropped && !x.Closed);
  FUZZ_REQUIRE(S.Active && S.ConsoleSid == x.ConsoleSid);
  FUZZ_REQUIRE(S.Keys.Suite != nullptr && S.Keys.Suite->Id == x.A->Id);
  FUZZ_REQUIRE(!memcmp(S.Keys.Sik, x.K.Sik.data(), x.A->Hash) &&
               !memcmp(S.Keys.K1, x.K.K1.data(), x.A->Hash) &&
               !memcmp(S.Keys.K2, x.K.K2.data(), x.A->Hash));
  FUZZ_REQUIRE(C.Priv == IPMI_PRIV_USER || x.Priv == C.Priv);
  if (C.Suite >= 0) {
    FUZZ_REQUIRE(x.A->Id == C.Suite);
  } else if (x.A->Id != 17) {
    FUZZ_REQUIRE(S.FellBack && B.Opens.size() >= 2 && B.Opens[0].A == &kSuite17 &&
                 Holds(B.SuiteRefused, B.Opens[0].Tag));
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::Input in(Data, Size);
  const Config c = ReadConfig(in);
  Bmc bmc(c, in);
  static RmcpSession s;
  memset(&s, 0, sizeof s);
  g_console = &s;
  g_stopAfter = c.StopAfter;
  g_stopCalls = 0;
  g_stopped = false;

  static BYTE password[RMCP_MAX_KEY_IN], kg[RMCP_MAX_KEY_IN];
  static char user[RMCP_MAX_USER + 1];
  const Bytes cu = c.ConsoleUser(), cp = c.ConsolePassword(), ck = c.ConsoleKg();
  memset(user, 0, sizeof user);
  std::copy(cu.begin(), cu.end(), user);
  std::copy(cp.begin(), cp.end(), password);
  std::copy(ck.begin(), ck.end(), kg);
  RmcpLogin login;
  memset(&login, 0, sizeof login);
  login.User = user;
  login.Password = password;
  login.PasswordLen = cp.size();
  login.Kg = ck.empty() ? nullptr : kg;
  login.KgLen = ck.size();
  login.Suite = c.Suite;
  login.Priv = c.Priv;
  login.Tries = c.Tries;
  login.Stop = Stop;
  TraceLog traced;
  traced.User = user;
  if (c.Traced) {
    login.Trace = TraceRecord;
    login.TraceCtx = &traced;
  }
  const LanDatagram io = {&bmc, Send, Receive, Now};

  g_explain = getenv("VUDARIDO_FUZZ_EXPLAIN") != nullptr;
  const int rc = RmcpSessionOpen(&s, &io, &login);
  if (g_explain) {
    char why[256];
    LanFormatFailure(&s.Failure, why, sizeof why);
    fprintf(stderr, "login: %s\n", rc == RMCP_SESSION_OK ? "opened" : why);
  }
  // A right account on a network that only loses, repeats, reorders and mixes
  // answers: the login opens, or had no answer.
  if (c.Right() && !bmc.Hostile && !bmc.StaleAtRakp3)
    FUZZ_REQUIRE(rc == RMCP_SESSION_OK || s.Failure.Reason == LAN_REASON_NO_ANSWER ||
                 s.Failure.Reason == LAN_REASON_SESSION_LOST);
  // Once the login failed, or after Close: the sessions to tell told, a
  // second Close sends nothing, the trace shows every datagram sent.
  auto closed = [&] {
    FUZZ_REQUIRE(!s.Active && s.Keys.Suite == nullptr);
    CheckTold(bmc);
    const size_t sent = bmc.Out.size();
    RmcpSessionClose(&s);
    FUZZ_REQUIRE(bmc.Out.size() == sent);
    FUZZ_REQUIRE(!c.Traced || traced.Sent == bmc.TracedSends());
  };
  if (rc != RMCP_SESSION_OK) {
    FUZZ_REQUIRE(rc == RMCP_SESSION_ERROR);
    CheckReason(bmc, c, s.Failure);
    closed();
    return 0;
  }
  CheckOpened(bmc, c, s);

  // A few requests, each taking the BMC's answer to it or none.
  for (int k = 1; k <= 8 && !in.Exhausted(); k++) {
    const BYTE rq[4] = {0, (BYTE)k, 0, 8};
    BYTE cc = 0xFF, ans[64];
    size_t n = 0;
    const int r = RmcpSessionRequest(&s, 0x0A, 0, 0x11, rq, sizeof rq, &cc, ans, sizeof ans, &n);
    if (r != RMCP_SESSION_OK) {
      FUZZ_REQUIRE(
          (r == RMCP_SESSION_TIMED_OUT && s.Failure.Reason == LAN_REASON_SESSION_LOST &&
           bmc.RanOut(bmc.Out.back().Group)) ||
          (r == RMCP_SESSION_ERROR && s.Failure.Reason == LAN_REASON_STOPPED && g_stopped));
      break;
    }
    FUZZ_REQUIRE(n == 3 && ans[0] == k && ans[1] == 0 && ans[2] == (cc == 0 ? 0xA5 : 0xEE));
  }
  RmcpSessionClose(&s);
  closed();
  return 0;
}
