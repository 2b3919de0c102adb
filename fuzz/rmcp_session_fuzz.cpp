// The network session itself, in an opened session (suite 3 or 17 under
// fixed keys), against a BMC whose every datagram the input chooses: the
// genuine, fresh answer to the request sent, or one of what a network and a
// hostile host bring - an earlier answer replayed, a genuine answer to an
// earlier request, one from another session, out of the sequence window,
// truncated, with a bit flipped, forged bytes, silence - in any order.
//
// The invariant: a request the session reports answered took the genuine,
// fresh answer to that request (its data names the request), delivered
// before the report; anything else is a crash.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "transports/lan/rmcp_session.h"

namespace {

struct Bmc {
  const uint8_t *In;
  size_t Left;
  RmcpKeys Keys;
  DWORD ConsoleSid;
  DWORD OutSeq;  // the last sequence number of a genuine answer (each one the console takes)
  DWORD NowMs;   // the virtual clock
  int Ordinal;   // the request under way (1, 2, ...)
  BYTE RqSeq;    // its rqSeq, NetFn and command, from the last packet sent
  BYTE NetFn, Cmd;
  bool Fresh;    // a genuine, fresh answer to it was delivered
  std::vector<std::vector<uint8_t>> Sent;  // the genuine answers delivered so far
  std::vector<std::vector<uint8_t>> Asked; // (rqSeq, NetFn, Cmd) of every request seen
};

uint8_t Take(Bmc *B) {
  if (B->Left == 0)
    return 0xFF;
  B->Left--;
  return *B->In++;
}

uint8_t Sum(const uint8_t *P, size_t N) {
  uint8_t s = 0;
  while (N--)
    s = (uint8_t)(s + *P++);
  return (uint8_t)-s;
}

// The BMC's answer to (RqSeq, NetFn, Cmd): data bytes that name Ordinal.
std::vector<uint8_t> Answer(Bmc *B, BYTE RqSeq, BYTE NetFn, BYTE Cmd, int Ordinal, DWORD Sid,
                            DWORD Seq) {
  uint8_t msg[16] = {0x81, (uint8_t)((NetFn | 1) << 2), 0, 0x20, (uint8_t)(RqSeq << 2), Cmd, 0,
                     (uint8_t)Ordinal, (uint8_t)(Ordinal >> 8), 0xA5};
  msg[2] = Sum(msg, 2);
  msg[10] = Sum(msg + 3, 7);
  BYTE iv[16];
  memset(iv, Ordinal, sizeof iv);
  std::vector<uint8_t> out(RMCP_MAX_PACKET);
  size_t n = RmcpBuildV20(RMCP_PAYLOAD_IPMI, Sid, Seq, msg, 11, &B->Keys, iv, out.data(), out.size());
  out.resize(n);
  return out;
}

int Send(void *Ctx, const BYTE *Pkt, size_t Len) {
  Bmc *B = static_cast<Bmc *>(Ctx);
  static BYTE plain[RMCP_MAX_PACKET];
  RmcpPacket p;
  // The console's packets are built by the session under the same keys.
  if (RmcpParse(Pkt, Len, &B->Keys, plain, &p) == RMCP_OK && p.PayloadLen >= 7) {
    B->RqSeq = (BYTE)(p.Payload[4] >> 2);
    B->NetFn = (BYTE)(p.Payload[1] >> 2);
    B->Cmd = p.Payload[5];
    B->Asked.push_back({B->RqSeq, B->NetFn, B->Cmd});
  }
  return 0;
}

int Receive(void *Ctx, BYTE *Buf, size_t Cap, size_t *Got, DWORD WaitMs) {
  Bmc *B = static_cast<Bmc *>(Ctx);
  std::vector<uint8_t> pkt;
  const uint8_t op = Take(B);
  switch (op % 10) {
  case 0: // the genuine, fresh answer to the request sent
    pkt = Answer(B, B->RqSeq, B->NetFn, B->Cmd, B->Ordinal, B->ConsoleSid, ++B->OutSeq);
    B->Sent.push_back(pkt);
    B->Fresh = true;
    break;
  case 1: // an answer delivered before, again
    if (B->Sent.empty())
      break;
    pkt = B->Sent[Take(B) % B->Sent.size()];
    break;
  case 2: { // a genuine answer to one of the last few requests, sent late
    if (B->Asked.size() < 2)
      break;
    size_t back = 1 + Take(B) % 8;
    if (back >= B->Asked.size())
      back = B->Asked.size() - 1;
    const std::vector<uint8_t> &a = B->Asked[B->Asked.size() - 1 - back];
    if (a[0] == B->RqSeq && a[1] == B->NetFn && a[2] == B->Cmd)
      break; // a copy of the request under way: its answer would be genuine
    pkt = Answer(B, a[0], a[1], a[2], 0x7FFF, B->ConsoleSid, ++B->OutSeq);
    break;
  }
  case 3: // another session's
    pkt = Answer(B, B->RqSeq, B->NetFn, B->Cmd, 0x7FFE, B->ConsoleSid ^ (1u + Take(B)),
                 B->OutSeq + 1);
    break;
  case 4: // out of the sequence window (16 below the highest taken), ahead or behind
    pkt = Answer(B, B->RqSeq, B->NetFn, B->Cmd, 0x7FFD, B->ConsoleSid,
                 Take(B) & 1 ? B->OutSeq + 17 + Take(B) : B->OutSeq - 17 - (DWORD)Take(B));
    break;
  case 5: // truncated
    pkt = Answer(B, B->RqSeq, B->NetFn, B->Cmd, 0x7FFC, B->ConsoleSid, B->OutSeq + 1);
    pkt.resize(pkt.size() - 1 - Take(B) % pkt.size());
    break;
  case 6: { // a bit flipped past the RMCP header, which no code covers
    pkt = Answer(B, B->RqSeq, B->NetFn, B->Cmd, 0x7FFB, B->ConsoleSid, B->OutSeq + 1);
    size_t at = 4 + Take(B) % (pkt.size() - 4);
    pkt[at] ^= (uint8_t)(1u << (Take(B) % 8));
    break;
  }
  case 7: { // forged bytes
    size_t n = Take(B);
    for (size_t k = 0; k < n && B->Left > 0; k++)
      pkt.push_back(Take(B));
    break;
  }
  default: // silence
    break;
  }
  if (pkt.empty()) {
    B->NowMs += WaitMs;
    return LAN_IO_SILENT;
  }
  B->NowMs += 1;
  *Got = pkt.size();
  memcpy(Buf, pkt.data(), pkt.size() < Cap ? pkt.size() : Cap);
  return 0;
}

DWORD Now(void *Ctx) { return static_cast<Bmc *>(Ctx)->NowMs; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1)
    return 0;
  Bmc bmc{};
  bmc.In = Data + 1;
  bmc.Left = Size - 1;
  bmc.Keys.Suite = RmcpFindSuite(Data[0] & 1 ? 17 : 3);
  memset(bmc.Keys.Sik, 0x11, sizeof bmc.Keys.Sik);
  memset(bmc.Keys.K1, 0x22, sizeof bmc.Keys.K1);
  memset(bmc.Keys.K2, 0x33, sizeof bmc.Keys.K2);
  bmc.ConsoleSid = 0xC0C0A001;
  bmc.OutSeq = Data[0] >> 1; // the BMC has answered this many before

  static RmcpSession s;
  memset(&s, 0, sizeof s);
  s.Io = {&bmc, Send, Receive, Now};
  s.Keys = bmc.Keys;
  s.ConsoleSid = bmc.ConsoleSid;
  s.BmcSid = 0xB0B0B002;
  s.InHigh = bmc.OutSeq;
  s.Active = 1;
  s.BoundMs = 5000;
  s.Tries = 4;
  // Requests until the input is spent or the session is lost.
  for (int k = 1; k <= 200 && bmc.Left > 0; k++) {
    bmc.Ordinal = k;
    bmc.Fresh = false;
    const BYTE rq[4] = {0, (BYTE)k, 0, 8};
    BYTE cc = 0xFF, ans[64];
    size_t n = 0;
    int rc = RmcpSessionRequest(&s, 0x0A, 0, 0x11, rq, sizeof rq, &cc, ans, sizeof ans, &n);
    if (rc != RMCP_SESSION_OK)
      break;
    // Taken: the genuine, fresh answer to this request, and only that.
    if (!bmc.Fresh || cc != 0 || n != 3 || ans[0] != (uint8_t)k || ans[1] != (uint8_t)(k >> 8) ||
        ans[2] != 0xA5)
      abort();
  }
  return 0;
}
