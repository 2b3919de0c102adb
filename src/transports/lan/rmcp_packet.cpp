/*
 * Turns IPMI messages and session set-up payloads into RMCP datagrams and back, and computes the
 * HMAC codes and keys that protect them. During set-up, the payload builders and parsers run with
 * RmcpBuildV20 and RmcpParse without keys; RmcpDeriveKeys then fills the RmcpKeys that both take
 * to protect session traffic. The functions keep no state between calls, so the caller carries the
 * random numbers, session IDs and sequence numbers. Parsed results point into the caller's
 * buffers, which must outlive them.
 */
#include "transports/lan/rmcp_packet.h"

#include <string.h>

#include "checksum.h"
#include "transports/lan/lan_crypto.h"

namespace {

// The last two columns are the full hash length and the shorter length sent as a packet's
// AuthCode.
const RmcpSuite kSuites[] = {
    {3, RMCP_ALG_AUTH_HMAC_SHA1, RMCP_ALG_INTEGRITY_HMAC_SHA1_96, RMCP_ALG_CONF_AES_CBC_128,
     LAN_SHA1_BYTES, 12},
    {17, RMCP_ALG_AUTH_HMAC_SHA256, RMCP_ALG_INTEGRITY_HMAC_SHA256_128, RMCP_ALG_CONF_AES_CBC_128,
     LAN_SHA256_BYTES, 16},
};

// Session header bytes after the RMCP header: auth type, payload type,
// session ID, sequence, payload length.
enum { V20_HEADER = 1 + 1 + 4 + 4 + 2, V15_HEADER = 1 + 4 + 4 + 1 };

} // namespace

const RmcpSuite *RmcpFindSuite(int Id) {
  for (const RmcpSuite &s : kSuites)
    if (s.Id == Id)
      return &s;
  return nullptr;
}

// The hash is chosen by its length alone, so a new suite with a different 32-byte hash would need
// another test here.
int RmcpHmac(const RmcpSuite *Suite, const BYTE *Key, size_t KeyLen, const BYTE *Data,
             size_t DataLen, BYTE *Out) {
  return Suite->HashBytes == LAN_SHA256_BYTES ? LanHmacSha256(Key, KeyLen, Data, DataLen, Out)
                                              : LanHmacSha1(Key, KeyLen, Data, DataLen, Out);
}

int RmcpRakp2Code(const RmcpSuite *Suite, const BYTE *Password, size_t PasswordLen,
                  const RmcpRakpParams *P, BYTE *Out) {
  // The fixed fields take 58 bytes, and only UserLen bytes of the name follow: a 5-character name
  // hashes 63 bytes. UserLen must not exceed RMCP_MAX_USER, or the copy overruns m; the same holds
  // for the other functions that copy the name.
  BYTE m[4 + 4 + 16 + 16 + 16 + 1 + 1 + RMCP_MAX_USER];
  RmcpPut32(m, P->ConsoleSid);
  RmcpPut32(m + 4, P->BmcSid);
  memcpy(m + 8, P->ConsoleRandom, 16);
  memcpy(m + 24, P->BmcRandom, 16);
  memcpy(m + 40, P->BmcGuid, 16);
  m[56] = P->Role;
  m[57] = P->UserLen;
  memcpy(m + 58, P->User, P->UserLen);
  return RmcpHmac(Suite, Password, PasswordLen, m, 58 + P->UserLen, Out);
}

int RmcpRakp3Code(const RmcpSuite *Suite, const BYTE *Password, size_t PasswordLen,
                  const RmcpRakpParams *P, BYTE *Out) {
  // Unlike RAKP 2's code, this one covers the BMC's random number and the console's session ID,
  // but neither the GUID nor the BMC's session ID.
  BYTE m[16 + 4 + 1 + 1 + RMCP_MAX_USER];
  memcpy(m, P->BmcRandom, 16);
  RmcpPut32(m + 16, P->ConsoleSid);
  m[20] = P->Role;
  m[21] = P->UserLen;
  memcpy(m + 22, P->User, P->UserLen);
  return RmcpHmac(Suite, Password, PasswordLen, m, 22 + P->UserLen, Out);
}

// Needs RmcpDeriveKeys to have filled Keys, as both the suite and the SIK come from there.
int RmcpRakp4Code(const RmcpKeys *Keys, const RmcpRakpParams *P, BYTE *Out) {
  BYTE m[16 + 4 + 16];
  memcpy(m, P->ConsoleRandom, 16);
  RmcpPut32(m + 16, P->BmcSid);
  memcpy(m + 20, P->BmcGuid, 16);
  return RmcpHmac(Keys->Suite, Keys->Sik, Keys->Suite->HashBytes, m, sizeof m, Out);
}

int RmcpDeriveKeys(const RmcpSuite *Suite, const BYTE *Kg, size_t KgLen, const RmcpRakpParams *P,
                   RmcpKeys *Keys) {
  Keys->Suite = Suite;
  BYTE m[16 + 16 + 1 + 1 + RMCP_MAX_USER];
  memcpy(m, P->ConsoleRandom, 16);
  memcpy(m + 16, P->BmcRandom, 16);
  m[32] = P->Role;
  m[33] = P->UserLen;
  memcpy(m + 34, P->User, P->UserLen);
  int rc = RmcpHmac(Suite, Kg, KgLen, m, 34 + P->UserLen, Keys->Sik);
  // The constants are 20 bytes whatever the hash (IPMI 2.0, additional
  // keying material); a SHA256 suite keys its HMAC with all 32 bytes of SIK.
  BYTE c[RMCP_KEY_CONST_BYTES];
  memset(c, 0x01, sizeof c);
  // K1 and K2 are keyed with the SIK, so a failed step skips the ones after it and its code is
  // returned. Keys may then be partly filled and must not be used.
  if (rc == 0)
    rc = RmcpHmac(Suite, Keys->Sik, Suite->HashBytes, c, sizeof c, Keys->K1);
  memset(c, 0x02, sizeof c);
  if (rc == 0)
    rc = RmcpHmac(Suite, Keys->Sik, Suite->HashBytes, c, sizeof c, Keys->K2);
  LanWipe(m, sizeof m);
  return rc;
}

size_t RmcpBuildIpmiRequest(BYTE NetFn, BYTE Lun, BYTE RqSeq, BYTE Cmd, const BYTE *Data,
                            size_t DataLen, BYTE *Out, size_t Cap) {
  // Seven bytes surround the data: six before it and the closing checksum.
  if (Cap < DataLen + 7)
    return 0;
  Out[0] = IPMI_BMC_ADDR;
  // NetFn takes the upper six bits: NetFn 06h with LUN 0 gives 18h.
  Out[1] = (BYTE)((NetFn << 2) | (Lun & 3));
  Out[2] = ZeroChecksum(Out, 2);
  Out[3] = IPMI_CONSOLE_SWID;
  // The sequence number sits above the two LUN bits, so 5 becomes 14h and 64 wraps to 0. A reply
  // is matched by the same six bits, which RmcpParseIpmiReply shifts back down.
  Out[4] = (BYTE)((RqSeq << 2) & 0xFC);
  Out[5] = Cmd;
  if (DataLen > 0)
    memcpy(Out + 6, Data, DataLen);
  // The second checksum starts at the console address; the first three bytes already sum to zero
  // by themselves.
  Out[6 + DataLen] = ZeroChecksum(Out + 3, 3 + DataLen);
  return DataLen + 7;
}

RmcpResult RmcpParseIpmiReply(const BYTE *Msg, size_t Len, RmcpIpmiReply *Out) {
  // rqAddr, NetFn/LUN, checksum, rsAddr, rqSeq/LUN, command, completion
  // code, data, checksum.
  if (Len < 8)
    return RMCP_TRUNCATED;
  // Each part includes its own checksum byte, so an intact part sums to zero.
  if (ByteSum(Msg, 3) != 0 || ByteSum(Msg + 3, Len - 3) != 0)
    return RMCP_BAD_CHECKSUM;
  Out->NetFn = (BYTE)(Msg[1] >> 2);
  Out->Lun = (BYTE)(Msg[1] & 3);
  Out->RqSeq = (BYTE)(Msg[4] >> 2);
  Out->Cmd = Msg[5];
  Out->CompletionCode = Msg[6];
  Out->Data = Msg + 7;
  // Seven bytes precede the data and one checksum follows, so the minimum of 8 bytes gives a
  // length of 0 and the subtraction cannot wrap.
  Out->DataLen = Len - 8;
  return RMCP_OK;
}

static void PutRmcpHeader(BYTE *Out) {
  Out[0] = RMCP_VERSION;
  Out[1] = 0;
  Out[2] = RMCP_SEQ_NO_ACK;
  Out[3] = RMCP_CLASS_IPMI;
}

size_t RmcpBuildV15(const BYTE *Msg, size_t MsgLen, BYTE *Out, size_t Cap) {
  size_t total = RMCP_HEADER_BYTES + V15_HEADER + MsgLen;
  // The IPMI 1.5 header has a single length byte, hence the limit of 255.
  if (MsgLen > 0xFF || Cap < total)
    return 0;
  PutRmcpHeader(Out);
  BYTE *h = Out + RMCP_HEADER_BYTES;
  h[0] = RMCP_AUTH_NONE;
  // IPMI 1.5 puts the sequence number before the session ID; the 2.0 header has them the other way
  // round.
  RmcpPut32(h + 1, 0);
  RmcpPut32(h + 5, 0);
  h[9] = (BYTE)MsgLen;
  memcpy(h + V15_HEADER, Msg, MsgLen);
  return total;
}

size_t RmcpBuildV20(BYTE PayloadType, DWORD SessionId, DWORD Seq, const BYTE *Payload,
                    size_t PayloadLen, const RmcpKeys *Keys, const BYTE *Iv, BYTE *Out,
                    size_t Cap) {
  // With keys, body is the IV plus the payload padded to whole blocks, with room for at least the
  // pad length byte. An 8-byte payload gives body 32, covered 44 and pad 2; with suite 17 the
  // total is 4 + 44 + 2 + 2 + 16 = 68 bytes.
  size_t body = PayloadLen;
  if (Keys != nullptr)
    body = LAN_AES_BLOCK + (PayloadLen / LAN_AES_BLOCK + 1) * LAN_AES_BLOCK;
  size_t mac = Keys != nullptr ? Keys->Suite->IntegrityBytes : 0;
  size_t covered = V20_HEADER + body;
  size_t pad = Keys != nullptr ? (4 - (covered + 2) % 4) % 4 : 0;
  size_t total = RMCP_HEADER_BYTES + covered + (Keys != nullptr ? pad + 2 + mac : 0);
  if (body > 0xFFFF || Cap < total)
    return 0;

  PutRmcpHeader(Out);
  BYTE *h = Out + RMCP_HEADER_BYTES;
  h[0] = RMCP_AUTH_RMCPP;
  h[1] = (BYTE)(PayloadType & RMCP_PAYLOAD_TYPE_MASK);
  if (Keys != nullptr)
    h[1] |= RMCP_PAYLOAD_ENCRYPTED | RMCP_PAYLOAD_AUTHENTICATED;
  RmcpPut32(h + 2, SessionId);
  RmcpPut32(h + 6, Seq);
  // The length covers the IV and the ciphertext but not the integrity trailer, which the receiver
  // finds from the datagram's size.
  h[10] = (BYTE)body;
  h[11] = (BYTE)(body >> 8);
  BYTE *p = h + V20_HEADER;
  if (Keys == nullptr) {
    memcpy(p, Payload, PayloadLen);
    return total;
  }
  // Confidentiality: IV, then the payload, pad bytes 1, 2, ... and the pad
  // length, so that the whole is a multiple of the block.
  memcpy(p, Iv, LAN_AES_BLOCK);
  BYTE *clear = p + LAN_AES_BLOCK;
  memcpy(clear, Payload, PayloadLen);
  // Ranges from 0 to 15: a 15-byte payload needs no pad bytes, while a 16-byte one needs 15 and a
  // second block.
  size_t conf_pad = body - LAN_AES_BLOCK - PayloadLen - 1;
  for (size_t i = 0; i < conf_pad; i++)
    clear[PayloadLen + i] = (BYTE)(i + 1);
  clear[PayloadLen + conf_pad] = (BYTE)conf_pad;
  // Encrypts in place, and before the AuthCode is computed, because that code covers the
  // ciphertext.
  if (LanAesCbcEncrypt(Keys->K2, Iv, clear, body - LAN_AES_BLOCK, clear) != 0)
    return 0;
  // Integrity: pad FFh so that auth type .. next header is a multiple of 4,
  // the pad length, the next header, then the AuthCode over all of that.
  BYTE *t = p + body;
  for (size_t i = 0; i < pad; i++)
    t[i] = RMCP_INTEGRITY_PAD;
  t[pad] = (BYTE)pad;
  t[pad + 1] = RMCP_NEXT_HEADER;
  BYTE code[RMCP_MAX_KEY];
  // The code starts at the auth type, so the RMCP header is not covered. The full hash goes to a
  // local buffer first, since Out has room reserved for only mac bytes of it.
  if (RmcpHmac(Keys->Suite, Keys->K1, Keys->Suite->HashBytes, h, covered + pad + 2, code) != 0)
    return 0;
  memcpy(t + pad + 2, code, mac);
  return total;
}

RmcpResult RmcpParse(const BYTE *Pkt, size_t Len, const RmcpKeys *Keys, BYTE *Plain,
                     RmcpPacket *Out) {
  // This limit also bounds the decrypted text, so it fits the Plain buffer the caller must
  // provide. On any result but RMCP_OK, Out may be partly filled.
  if (Len > RMCP_MAX_PACKET)
    return RMCP_TOO_LONG;
  if (Len < RMCP_HEADER_BYTES + 1)
    return RMCP_TRUNCATED;
  if (Pkt[0] != RMCP_VERSION || Pkt[3] != RMCP_CLASS_IPMI)
    return RMCP_NOT_RMCP;
  const BYTE *h = Pkt + RMCP_HEADER_BYTES;
  size_t rest = Len - RMCP_HEADER_BYTES;
  Out->AuthType = h[0];
  if (h[0] == RMCP_AUTH_NONE) {
    if (rest < V15_HEADER)
      return RMCP_TRUNCATED;
    size_t n = h[9];
    // Bytes after the stated length are ignored here, whereas a 2.0 packet has to match its size
    // exactly.
    if (rest < V15_HEADER + n)
      return RMCP_TRUNCATED;
    Out->PayloadType = RMCP_PAYLOAD_IPMI;
    Out->Encrypted = Out->Authenticated = 0;
    Out->Seq = RmcpGet32(h + 1);
    Out->SessionId = RmcpGet32(h + 5);
    Out->Payload = h + V15_HEADER;
    Out->PayloadLen = n;
    return RMCP_OK;
  }
  if (h[0] != RMCP_AUTH_RMCPP)
    return RMCP_BAD_FORMAT;
  if (rest < V20_HEADER)
    return RMCP_TRUNCATED;
  Out->PayloadType = (BYTE)(h[1] & RMCP_PAYLOAD_TYPE_MASK);
  Out->Encrypted = (h[1] & RMCP_PAYLOAD_ENCRYPTED) != 0;
  Out->Authenticated = (h[1] & RMCP_PAYLOAD_AUTHENTICATED) != 0;
  Out->SessionId = RmcpGet32(h + 2);
  Out->Seq = RmcpGet32(h + 6);
  size_t body = (size_t)h[10] | ((size_t)h[11] << 8);
  if (rest < V20_HEADER + body)
    return RMCP_TRUNCATED;
  const BYTE *p = h + V20_HEADER;
  // Tested before the branches below, which use Keys without checking it again.
  if ((Out->Encrypted || Out->Authenticated) && Keys == nullptr)
    return RMCP_NO_KEYS;

  if (Out->Authenticated) {
    size_t covered = V20_HEADER + body;
    size_t mac = Keys->Suite->IntegrityBytes;
    if (rest < covered + 2 + mac)
      return RMCP_TRUNCATED;
    size_t trailer = rest - covered - mac; // pad, pad length, next header
    // Zero to three pad bytes plus two fixed ones give 2 to 5. In the 68-byte example from
    // RmcpBuildV20, rest is 64, so the trailer is 64 - 44 - 16 = 4 and 44 + 4 is a multiple of 4.
    if (trailer < 2 || trailer > 5 || (covered + trailer) % 4 != 0)
      return RMCP_BAD_INTEGRITY;
    const BYTE *t = p + body;
    size_t pad = trailer - 2;
    // The pad length derived from the datagram's size must agree with the one written in it, so
    // surplus bytes are refused.
    if (t[pad] != pad || t[pad + 1] != RMCP_NEXT_HEADER)
      return RMCP_BAD_INTEGRITY;
    for (size_t i = 0; i < pad; i++)
      if (t[i] != RMCP_INTEGRITY_PAD)
        return RMCP_BAD_INTEGRITY;
    BYTE code[RMCP_MAX_KEY];
    if (RmcpHmac(Keys->Suite, Keys->K1, Keys->Suite->HashBytes, h, covered + trailer, code) != 0)
      return RMCP_BAD_INTEGRITY;
    // Only the first mac bytes of the computed hash are compared, as only those are sent. This
    // comes before decryption, so an altered authenticated packet is never decrypted.
    if (!LanCodesEqual(code, t + trailer, mac))
      return RMCP_BAD_INTEGRITY;

  } else if (rest != V20_HEADER + body) {
    return RMCP_BAD_FORMAT;
  }

  // RMCP_OK is also returned for a packet without protection, even when Keys is given; the caller
  // must check Out->Encrypted and Out->Authenticated where it requires them.
  if (!Out->Encrypted) {
    Out->Payload = p;
    Out->PayloadLen = body;
    return RMCP_OK;
  }
  // The smallest encrypted body is the IV and one block.
  if (body < 2 * LAN_AES_BLOCK || body % LAN_AES_BLOCK != 0)
    return RMCP_BAD_PADDING;
  size_t n = body - LAN_AES_BLOCK;
  if (LanAesCbcDecrypt(Keys->K2, p, p + LAN_AES_BLOCK, n, Plain) != 0)
    return RMCP_BAD_PADDING;
  size_t conf_pad = Plain[n - 1];
  // Keeping the pad below 16 also keeps the indexes and the length below from wrapping, since n is
  // at least 16. With n = 16 and a pad of 7, bytes 8 to 14 must be 1 to 7 and the payload is 8
  // bytes.
  if (conf_pad >= LAN_AES_BLOCK)
    return RMCP_BAD_PADDING;
  for (size_t i = 0; i < conf_pad; i++)
    if (Plain[n - 1 - conf_pad + i] != i + 1)
      return RMCP_BAD_PADDING;
  Out->Payload = Plain;
  Out->PayloadLen = n - 1 - conf_pad;
  return RMCP_OK;
}

void RmcpBuildOpenRequest(BYTE Tag, BYTE MaxPriv, DWORD ConsoleSid, const RmcpSuite *Suite,
                          BYTE *Out) {
  memset(Out, 0, RMCP_OPEN_REQ_BYTES);
  Out[0] = Tag;
  Out[1] = MaxPriv;
  RmcpPut32(Out + 4, ConsoleSid);
  const BYTE algs[3] = {Suite->AuthAlg, Suite->IntegrityAlg, Suite->ConfAlg};
  for (int i = 0; i < 3; i++) {
    // The loop index doubles as the record's type, so the order of algs must stay authentication,
    // integrity, confidentiality.
    BYTE *rec = Out + 8 + 8 * i; // type, reserved, reserved, length 8, algorithm, reserved
    rec[0] = (BYTE)i;
    rec[3] = 8;
    rec[4] = algs[i];
  }
}

RmcpResult RmcpParseOpenReply(const BYTE *P, size_t Len, RmcpOpenReply *Out) {
  // A refusal may stop after the status (ipmi_sim sends two bytes).
  if (Len < 2)
    return RMCP_TRUNCATED;
  Out->Tag = P[0];
  Out->Status = P[1];
  Out->ConsoleSid = Len >= 8 ? RmcpGet32(P + 4) : 0;
  // A refusal is still a well-formed reply, so the caller must check Status before using the
  // remaining fields.
  if (Out->Status != RMCP_STATUS_OK)
    return RMCP_OK;
  if (Len < RMCP_OPEN_RSP_BYTES)
    return RMCP_TRUNCATED;
  Out->MaxPriv = P[2];
  Out->BmcSid = RmcpGet32(P + 8);
  BYTE *algs[3] = {&Out->AuthAlg, &Out->IntegrityAlg, &Out->ConfAlg};
  for (int i = 0; i < 3; i++) {
    // The records start at 12, after both session IDs, and three of 8 bytes end at
    // RMCP_OPEN_RSP_BYTES.
    const BYTE *rec = P + 12 + 8 * i;
    if (rec[0] != i || rec[3] != 8)
      return RMCP_BAD_FORMAT;
    *algs[i] = (BYTE)(rec[4] & 0x3F);
  }
  return RMCP_OK;
}

size_t RmcpBuildRakp1(BYTE Tag, const RmcpRakpParams *P, BYTE *Out) {
  memset(Out, 0, RMCP_RAKP1_BYTES);
  Out[0] = Tag;
  RmcpPut32(Out + 4, P->BmcSid);
  memcpy(Out + 8, P->ConsoleRandom, RMCP_RANDOM_BYTES);
  // Role and name must be the same ones the RAKP codes are computed from, or the two sides' codes
  // differ.
  Out[24] = P->Role;
  Out[27] = P->UserLen;
  memcpy(Out + RMCP_RAKP1_BYTES, P->User, P->UserLen);
  return RMCP_RAKP1_BYTES + P->UserLen;
}

RmcpResult RmcpParseRakpReply(BOOL Two, const BYTE *P, size_t Len, RmcpRakpReply *Out) {
  if (Len < 2)
    return RMCP_TRUNCATED;
  Out->Tag = P[0];
  Out->Status = P[1];
  Out->ConsoleSid = Len >= 8 ? RmcpGet32(P + 4) : 0;
  // Cleared first, so a refusal or a RAKP 4 leaves no stale pointers behind.
  Out->Random = Out->Guid = Out->Code = nullptr;
  Out->CodeLen = 0;
  if (Out->Status != RMCP_STATUS_OK)
    return RMCP_OK;
  if (Len < 8)
    return RMCP_TRUNCATED;
  size_t fixed = Two ? RMCP_RAKP2_BYTES : RMCP_RAKP4_BYTES;
  if (Len < fixed)
    return RMCP_TRUNCATED;
  if (Two) {
    Out->Random = P + 8;
    Out->Guid = P + 24;
  }
  Out->Code = P + fixed;
  // The code is whatever follows the fixed part, possibly nothing; the caller must check CodeLen
  // before comparing.
  Out->CodeLen = Len - fixed;
  return RMCP_OK;
}

// Out must hold 8 + CodeLen bytes, so 40 for a full SHA256 code.
size_t RmcpBuildRakp3(BYTE Tag, BYTE Status, DWORD BmcSid, const BYTE *Code, size_t CodeLen,
                      BYTE *Out) {
  memset(Out, 0, RMCP_RAKP3_BYTES);
  Out[0] = Tag;
  Out[1] = Status;
  RmcpPut32(Out + 4, BmcSid);
  memcpy(Out + RMCP_RAKP3_BYTES, Code, CodeLen);
  return RMCP_RAKP3_BYTES + CodeLen;
}
