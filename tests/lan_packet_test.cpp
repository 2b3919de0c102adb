// RMCP+ packets as bytes: the IPMI framing, the 2.0 session wrapper with its
// trailers, the parsers' refusals, and the HOST[:PORT] argument.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "transports/lan/lan_crypto.h"
#include "transports/lan/rmcp_packet.h"

namespace {

RmcpKeys TestKeys(int Suite) {
  RmcpKeys k;
  k.Suite = RmcpFindSuite(Suite);
  for (int i = 0; i < RMCP_MAX_KEY; i++)
    k.Sik[i] = (BYTE)i, k.K1[i] = (BYTE)(0x40 + i), k.K2[i] = (BYTE)(0x80 + i);
  return k;
}

TEST(LanPacket, IpmiRequestFraming) {
  const BYTE data[] = {0x00, 0x10, 0x00, 0x08};
  BYTE out[32];
  ASSERT_EQ(11u, RmcpBuildIpmiRequest(0x0A, 0, 5, 0x11, data, sizeof data, out, sizeof out));
  // rsAddr, NetFn/LUN, checksum, rqAddr, rqSeq/LUN, cmd, data, checksum.
  const BYTE want[] = {0x20, 0x28, 0xB8, 0x81, 0x14, 0x11, 0x00, 0x10, 0x00, 0x08, 0x42};
  EXPECT_EQ(0, memcmp(want, out, sizeof want));
  EXPECT_EQ(0u, RmcpBuildIpmiRequest(0x0A, 0, 5, 0x11, data, sizeof data, out, 10));

  // An answer: checksums are checked.
  BYTE reply[] = {0x81, 0x2C, 0x53, 0x20, 0x14, 0x11, 0x00, 0x02, 0xAA, 0xBB, 0x00};
  BYTE s = 0;
  for (int i = 3; i < 10; i++)
    s = (BYTE)(s + reply[i]);
  reply[10] = (BYTE)-s;
  RmcpIpmiReply r;
  ASSERT_EQ(RMCP_OK, RmcpParseIpmiReply(reply, sizeof reply, &r));
  EXPECT_EQ(0x0B, r.NetFn);
  EXPECT_EQ(5, r.RqSeq);
  EXPECT_EQ(0x11, r.Cmd);
  EXPECT_EQ(0x00, r.CompletionCode);
  EXPECT_EQ(3u, r.DataLen);
  reply[8] ^= 1;
  EXPECT_EQ(RMCP_BAD_CHECKSUM, RmcpParseIpmiReply(reply, sizeof reply, &r));
  EXPECT_EQ(RMCP_TRUNCATED, RmcpParseIpmiReply(reply, 7, &r));
}

TEST(LanPacket, SessionPacketRoundTripAndLayout) {
  for (int suite : {3, 17}) {
    SCOPED_TRACE(suite);
    RmcpKeys keys = TestKeys(suite);
    BYTE iv[16], payload[40], pkt[RMCP_MAX_PACKET], plain[RMCP_MAX_PACKET];
    memset(iv, 0x33, sizeof iv);
    for (size_t len : {0u, 1u, 15u, 16u, 40u}) {
      SCOPED_TRACE(len);
      for (size_t i = 0; i < len; i++)
        payload[i] = (BYTE)(i * 7);
      size_t n =
          RmcpBuildV20(RMCP_PAYLOAD_IPMI, 0x01020304, 9, payload, len, &keys, iv, pkt, sizeof pkt);
      ASSERT_GT(n, 0u);
      // RMCP header, auth type 06h, both payload bits, session ID and
      // sequence little-endian, then the IV in the clear.
      const BYTE head[] = {0x06, 0x00, 0xFF, 0x07, 0x06, 0xC0, 0x04, 0x03, 0x02, 0x01, 9, 0, 0, 0};
      EXPECT_EQ(0, memcmp(head, pkt, sizeof head));
      size_t body = pkt[14] | pkt[15] << 8;
      EXPECT_EQ(0u, body % 16);
      EXPECT_EQ(0, memcmp(iv, pkt + 16, 16));
      // The trailer: FFh pad to a multiple of 4, pad length, 07h, AuthCode.
      size_t mac = keys.Suite->IntegrityBytes;
      EXPECT_EQ(0u, (n - 4 - mac) % 4);
      EXPECT_EQ(0x07, pkt[n - mac - 1]);
      BYTE code[32];
      ASSERT_EQ(0,
                RmcpHmac(keys.Suite, keys.K1, keys.Suite->HashBytes, pkt + 4, n - 4 - mac, code));
      EXPECT_EQ(0, memcmp(code, pkt + n - mac, mac));

      RmcpPacket p;
      ASSERT_EQ(RMCP_OK, RmcpParse(pkt, n, &keys, plain, &p));
      EXPECT_TRUE(p.Encrypted && p.Authenticated);
      EXPECT_EQ(0x01020304u, p.SessionId);
      EXPECT_EQ(9u, p.Seq);
      ASSERT_EQ(len, p.PayloadLen);
      EXPECT_EQ(0, memcmp(payload, p.Payload, len));

      // Any changed bit fails the integrity check; no keys: refused.
      for (size_t at : {size_t(5), size_t(10), size_t(20), n - mac - 1, n - 1}) {
        pkt[at] ^= 0x01;
        EXPECT_NE(RMCP_OK, RmcpParse(pkt, n, &keys, plain, &p)) << at;
        pkt[at] ^= 0x01;
      }
      EXPECT_EQ(RMCP_NO_KEYS, RmcpParse(pkt, n, nullptr, plain, &p));
      EXPECT_EQ(RMCP_TRUNCATED, RmcpParse(pkt, n - mac, &keys, plain, &p));
    }
  }
}

TEST(LanPacket, ParserRefusals) {
  BYTE plain[RMCP_MAX_PACKET];
  RmcpPacket p;
  RmcpKeys keys = TestKeys(17);
  const std::vector<BYTE> v15 = {0x06, 0, 0xFF, 0x07, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0xAA, 0xBB};
  ASSERT_EQ(RMCP_OK, RmcpParse(v15.data(), v15.size(), nullptr, plain, &p));
  EXPECT_EQ(2u, p.PayloadLen);
  struct Case {
    const char *Name;
    std::vector<BYTE> Pkt;
    RmcpResult Want;
  } cases[] = {
      {"empty", {}, RMCP_TRUNCATED},
      {"not IPMI class", {0x06, 0, 0xFF, 0x06, 0x00}, RMCP_NOT_RMCP},
      {"1.5 length beyond the end",
       {0x06, 0, 0xFF, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 1},
       RMCP_TRUNCATED},
      {"unknown auth type",
       {0x06, 0, 0xFF, 0x07, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       RMCP_BAD_FORMAT},
      {"2.0 length beyond the end",
       {0x06, 0, 0xFF, 0x07, 0x06, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1},
       RMCP_TRUNCATED},
      {"clear packet with bytes after it",
       {0x06, 0, 0xFF, 0x07, 0x06, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 2},
       RMCP_BAD_FORMAT},
      {"protected before keys",
       {0x06, 0, 0xFF, 0x07, 0x06, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       RMCP_NO_KEYS},
      {"oversized", std::vector<BYTE>(RMCP_MAX_PACKET + 1, 0x06), RMCP_TOO_LONG},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Want, RmcpParse(c.Pkt.data(), c.Pkt.size(), nullptr, plain, &p));
  }
  // A confidentiality pad that does not count 1, 2, ...: refused even with a
  // good AuthCode.
  BYTE clear[16], iv[16] = {0}, pkt[128];
  memset(clear, 0, sizeof clear);
  clear[15] = 3; // pad length 3, but the pad bytes are 0
  BYTE enc[16];
  ASSERT_EQ(0, LanAesCbcEncrypt(keys.K2, iv, clear, 16, enc));
  std::vector<BYTE> v = {0x06, 0, 0xFF, 0x07, 0x06, 0x80, 1, 0, 0, 0, 1, 0, 0, 0, 32, 0};
  v.insert(v.end(), iv, iv + 16);
  v.insert(v.end(), enc, enc + 16);
  memcpy(pkt, v.data(), v.size());
  EXPECT_EQ(RMCP_BAD_PADDING, RmcpParse(pkt, v.size(), &keys, plain, &p));
}

TEST(LanPacket, KeyDerivationFollowsTheRakpInputs) {
  // SIK = HMAC_Kg(Rm | Rc | role | name length | name); K1, K2 = HMAC_SIK of
  // twenty 01h and twenty 02h bytes, for suite 17 too (ipmitool agrees):
  // recomputed here from the wrappers.
  RmcpRakpParams p;
  memset(&p, 0, sizeof p);
  for (int i = 0; i < 16; i++)
    p.ConsoleRandom[i] = (BYTE)i, p.BmcRandom[i] = (BYTE)(0xF0 + i);
  p.Role = 0x13;
  p.UserLen = 5;
  memcpy(p.User, "admin", 5);
  const BYTE kg[] = "bmc-key";
  RmcpKeys keys;
  ASSERT_EQ(0, RmcpDeriveKeys(RmcpFindSuite(17), kg, 7, &p, &keys));
  std::vector<BYTE> m(p.ConsoleRandom, p.ConsoleRandom + 16);
  m.insert(m.end(), p.BmcRandom, p.BmcRandom + 16);
  m.insert(m.end(), {0x13, 5, 'a', 'd', 'm', 'i', 'n'});
  BYTE sik[32], k1[32], k2[32];
  LanHmacSha256(kg, 7, m.data(), m.size(), sik);
  std::vector<BYTE> ones(20, 1), twos(20, 2);
  LanHmacSha256(sik, 32, ones.data(), 20, k1);
  LanHmacSha256(sik, 32, twos.data(), 20, k2);
  EXPECT_EQ(0, memcmp(sik, keys.Sik, 32));
  EXPECT_EQ(0, memcmp(k1, keys.K1, 32));
  EXPECT_EQ(0, memcmp(k2, keys.K2, 32));
  // Suite 3: SHA1 and 20-byte constants.
  ASSERT_EQ(0, RmcpDeriveKeys(RmcpFindSuite(3), kg, 7, &p, &keys));
  LanHmacSha1(kg, 7, m.data(), m.size(), sik);
  LanHmacSha1(sik, 20, ones.data(), 20, k1);
  EXPECT_EQ(0, memcmp(k1, keys.K1, 20));
  EXPECT_EQ(nullptr, RmcpFindSuite(0));
  EXPECT_EQ(nullptr, RmcpFindSuite(1));
}

} // namespace
