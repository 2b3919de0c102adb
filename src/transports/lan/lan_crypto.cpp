#include "transports/lan/lan_crypto.h"

#include <mbedtls/aes.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/md.h>
#include <mbedtls/platform_util.h>
// This header of mbedTLS 2.28 has no C++ linkage guard of its own.
extern "C" {
#include <mbedtls/constant_time.h>
}

#include "platform/network.h"

namespace {

int Hmac(mbedtls_md_type_t Type, const uint8_t *Key, size_t KeyLen, const uint8_t *Data,
         size_t DataLen, uint8_t *Out) {
  const mbedtls_md_info_t *info = mbedtls_md_info_from_type(Type);
  if (info == nullptr)
    return 1;
  return mbedtls_md_hmac(info, Key, KeyLen, Data, DataLen, Out) == 0 ? 0 : 1;
}

int AesCbc(int Mode, const uint8_t *Key, const uint8_t *Iv, const uint8_t *In, size_t Len,
           uint8_t *Out) {
  if (Len % LAN_AES_BLOCK != 0)
    return 1;
  mbedtls_aes_context ctx;
  mbedtls_aes_init(&ctx);
  unsigned char iv[LAN_AES_BLOCK];
  for (size_t i = 0; i < sizeof iv; i++)
    iv[i] = Iv[i];
  int rc = Mode == MBEDTLS_AES_ENCRYPT ? mbedtls_aes_setkey_enc(&ctx, Key, 128)
                                       : mbedtls_aes_setkey_dec(&ctx, Key, 128);
  if (rc == 0)
    rc = mbedtls_aes_crypt_cbc(&ctx, Mode, Len, iv, In, Out);
  mbedtls_aes_free(&ctx);
  mbedtls_platform_zeroize(iv, sizeof iv);
  return rc == 0 ? 0 : 1;
}

int OsEntropy(void *, unsigned char *Out, size_t Len) {
  return NetOsRandom(Out, Len) == 0 ? 0 : MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED;
}

// The generator lives for the process; it is seeded by the first request.
mbedtls_ctr_drbg_context g_drbg;
bool g_drbg_seeded = false;

} // namespace

int LanHmacSha1(const uint8_t *Key, size_t KeyLen, const uint8_t *Data, size_t DataLen,
                uint8_t *Out) {
  return Hmac(MBEDTLS_MD_SHA1, Key, KeyLen, Data, DataLen, Out);
}

int LanHmacSha256(const uint8_t *Key, size_t KeyLen, const uint8_t *Data, size_t DataLen,
                  uint8_t *Out) {
  return Hmac(MBEDTLS_MD_SHA256, Key, KeyLen, Data, DataLen, Out);
}

int LanAesCbcEncrypt(const uint8_t *Key, const uint8_t *Iv, const uint8_t *In, size_t Len,
                     uint8_t *Out) {
  return AesCbc(MBEDTLS_AES_ENCRYPT, Key, Iv, In, Len, Out);
}

int LanAesCbcDecrypt(const uint8_t *Key, const uint8_t *Iv, const uint8_t *In, size_t Len,
                     uint8_t *Out) {
  return AesCbc(MBEDTLS_AES_DECRYPT, Key, Iv, In, Len, Out);
}

int LanRandom(uint8_t *Out, size_t Len) {
  if (!g_drbg_seeded) {
    mbedtls_ctr_drbg_init(&g_drbg);
    static const unsigned char kPersonal[] = "vudarido rmcp+";
    if (mbedtls_ctr_drbg_seed(&g_drbg, OsEntropy, nullptr, kPersonal, sizeof kPersonal - 1) != 0) {
      mbedtls_ctr_drbg_free(&g_drbg);
      return 1;
    }
    g_drbg_seeded = true;
  }
  return mbedtls_ctr_drbg_random(&g_drbg, Out, Len) == 0 ? 0 : 1;
}

int LanCodesEqual(const uint8_t *A, const uint8_t *B, size_t Len) {
  return mbedtls_ct_memcmp(A, B, Len) == 0 ? 1 : 0;
}

void LanWipe(void *Buf, size_t Len) { mbedtls_platform_zeroize(Buf, Len); }
