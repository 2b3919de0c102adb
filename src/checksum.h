// The IPMI zero checksum, as the FRU format (the common header, each area,
// each multi-record header and data) and the IPMI message (its header and its
// body, on the network and on the IPMB) carry it: the byte that makes the sum
// of the bytes it covers 0, modulo 256.
#ifndef VUDARIDO_CHECKSUM_H
#define VUDARIDO_CHECKSUM_H

#include <stddef.h>

#include "types.h"

/* The low byte of the sum of Count bytes at p: 0 over bytes that end in
   their checksum. */
static inline BYTE ByteSum(const BYTE *p, size_t Count) {
  BYTE Total = 0;
  for (size_t i = 0; i < Count; i++)
    Total = (BYTE)(Total + p[i]);
  return Total;
}

/* The checksum of Count bytes at p: the byte that, after them, makes the sum
   0. */
static inline BYTE ZeroChecksum(const BYTE *p, size_t Count) {
  return (BYTE)(0x100 - ByteSum(p, Count));
}

#endif
