// The network session's cryptography: thin wrappers over mbedTLS's
// libmbedcrypto. Nothing here computes a hash or a cipher itself.
//
// Every function returns 0 when done and non-zero when the library refused
// (a bad length, a failed seed); outputs are then undefined.
#ifndef VUDARIDO_LAN_CRYPTO_H
#define VUDARIDO_LAN_CRYPTO_H

#include <stddef.h>
#include <stdint.h>

enum { LAN_SHA1_BYTES = 20, LAN_SHA256_BYTES = 32, LAN_AES_BLOCK = 16, LAN_AES_KEY = 16 };

/* HMAC-SHA1 and HMAC-SHA256 of Data under Key; Out holds 20 or 32 bytes. */
int LanHmacSha1(const uint8_t *Key, size_t KeyLen, const uint8_t *Data, size_t DataLen,
                uint8_t *Out);
int LanHmacSha256(const uint8_t *Key, size_t KeyLen, const uint8_t *Data, size_t DataLen,
                  uint8_t *Out);

/* AES-128 in CBC mode without padding: Len must be a multiple of 16. The 16
   bytes at Iv are not changed. In and Out may be the same buffer. */
int LanAesCbcEncrypt(const uint8_t *Key, const uint8_t *Iv, const uint8_t *In, size_t Len,
                     uint8_t *Out);
int LanAesCbcDecrypt(const uint8_t *Key, const uint8_t *Iv, const uint8_t *In, size_t Len,
                     uint8_t *Out);

/* Len random bytes from a generator (CTR-DRBG) seeded once from the OS. */
int LanRandom(uint8_t *Out, size_t Len);

/* 1 when the Len bytes at A and B are equal; the time taken does not depend
   on where they differ. */
int LanCodesEqual(const uint8_t *A, const uint8_t *B, size_t Len);

/* Overwrites Len bytes with zeros in a way the compiler keeps. */
void LanWipe(void *Buf, size_t Len);

#endif
