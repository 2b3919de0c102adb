// Known answers of the crypto wrappers: RFC 2202 (HMAC-SHA1), RFC 4231
// (HMAC-SHA256), NIST SP 800-38A F.2.1/F.2.2 (AES-128-CBC).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transports/lan/lan_crypto.h"

namespace {

// Reads two digits a time, so "0b1f" gives {0x0b, 0x1f}. The test i + 1 < size leaves out an odd
// last digit, and also keeps an empty string from underflowing.
std::vector<uint8_t> Hex(const std::string &S) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i + 1 < S.size(); i += 2)
    v.push_back((uint8_t)std::stoul(S.substr(i, 2), 0, 16));
  return v;
}
// The string's length sets the size, with no closing NUL: "Jefe" becomes a 4-byte key. An extra
// zero byte in the data would change every digest.
std::vector<uint8_t> Bytes(const std::string &S) {
  return std::vector<uint8_t>(S.begin(), S.end());
}

struct HmacCase {
  const char *Name;
  std::vector<uint8_t> Key, Data;
  const char *Sha1, *Sha256; // nullptr: the RFC has no such case
};

TEST(LanCrypto, HmacKnownAnswers) {
  // Despite the name this is the message, not the key; the long keys are the runs of 0xaa below.
  const std::string big_key = "Test Using Larger Than Block-Size Key - Hash Key First";
  // Both hashes work on 64-byte blocks. Keys of 4 and 20 bytes are padded up to a block, while
  // those of 80 and 131 bytes must be hashed first, so the table takes both paths.
  const HmacCase cases[] = {
      {"case 1", std::vector<uint8_t>(20, 0x0b), Bytes("Hi There"),
       "b617318655057264e28bc0b6fb378c8ef146be00",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"case 2", Bytes("Jefe"), Bytes("what do ya want for nothing?"),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"case 3", std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3",
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"rfc2202 case 6", std::vector<uint8_t>(80, 0xaa), Bytes(big_key),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112", nullptr},
      {"rfc4231 case 6", std::vector<uint8_t>(131, 0xaa), Bytes(big_key), nullptr,
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const HmacCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Room for the longer digest; SHA-1 fills just the first 20 bytes, hence the shorter range
    // compared.
    uint8_t out[32];
    if (c.Sha1 != nullptr) {
      ASSERT_EQ(0, LanHmacSha1(c.Key.data(), c.Key.size(), c.Data.data(), c.Data.size(), out));
      EXPECT_EQ(Hex(c.Sha1), std::vector<uint8_t>(out, out + 20));
    }
    if (c.Sha256 != nullptr) {
      ASSERT_EQ(0, LanHmacSha256(c.Key.data(), c.Key.size(), c.Data.data(), c.Data.size(), out));
      EXPECT_EQ(Hex(c.Sha256), std::vector<uint8_t>(out, out + 32));
    }
  }
}

TEST(LanCrypto, AesCbcKnownAnswerBothWays) {
  const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  const auto iv = Hex("000102030405060708090a0b0c0d0e0f");
  // 128 hex digits make 64 bytes, four blocks, so a mistake in the chaining shows from the second
  // block on.
  const auto plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                         "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const auto cipher = Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                          "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
  std::vector<uint8_t> out(plain.size());
  ASSERT_EQ(0, LanAesCbcEncrypt(key.data(), iv.data(), plain.data(), plain.size(), out.data()));
  EXPECT_EQ(cipher, out);
  // out still holds the ciphertext here, so the match with plain proves that decryption wrote it.
  ASSERT_EQ(0, LanAesCbcDecrypt(key.data(), iv.data(), cipher.data(), cipher.size(), out.data()));
  EXPECT_EQ(plain, out);
  // In place, and the IV is left as it was.
  std::vector<uint8_t> buf = plain, iv_copy = iv;
  // Source and destination are one buffer: each block must be read before it is overwritten.
  ASSERT_EQ(0, LanAesCbcEncrypt(key.data(), iv_copy.data(), buf.data(), buf.size(), buf.data()));
  EXPECT_EQ(cipher, buf);
  EXPECT_EQ(iv, iv_copy);
  // Not a multiple of the block: refused.
  EXPECT_NE(0, LanAesCbcEncrypt(key.data(), iv.data(), plain.data(), 15, out.data()));
}

TEST(LanCrypto, RandomAndCompare) {
  uint8_t a[16] = {0}, b[16] = {0};
  ASSERT_EQ(0, LanRandom(a, sizeof a));
  ASSERT_EQ(0, LanRandom(b, sizeof b));
  // Both arrays start as zeros, so a LanRandom that reported success but wrote nothing would fail
  // here too.
  EXPECT_NE(0, memcmp(a, b, sizeof a)); // two draws of 128 bits differ
  // The result is 1 for equal, the reverse of memcmp's sense.
  EXPECT_EQ(1, LanCodesEqual(a, a, sizeof a));
  memcpy(b, a, sizeof b);
  // One bit in the last byte: a comparison that stopped early would miss it.
  b[15] ^= 1;
  EXPECT_EQ(0, LanCodesEqual(a, b, sizeof a));
  LanWipe(a, sizeof a);
  EXPECT_EQ(std::vector<uint8_t>(16, 0), std::vector<uint8_t>(a, a + 16));
}

} // namespace
