// The text of a type/length field: binary, BCD plus, 6-bit ASCII, 8-bit
// ASCII + Latin 1 and 2-byte Unicode, as UTF-8.
#include <string.h>

#include "fru/fru_decode.h"

namespace {

enum {
  LANGUAGE_ENGLISH = 0, /* 0 and 25 ("en") both mean English */
  LANGUAGE_EN = 25
};

/* Appends UTF-8 for one code point. */
DWORD PutUtf8(DWORD CodePoint, char *pOut, DWORD At, DWORD Capacity) {
  char Buf[4];
  DWORD n;
  if (CodePoint < 0x80) {
    Buf[0] = (char)CodePoint;
    n = 1;
  } else if (CodePoint < 0x800) {
    Buf[0] = (char)(0xC0 | (CodePoint >> 6));
    Buf[1] = (char)(0x80 | (CodePoint & 0x3F));
    n = 2;
  } else if (CodePoint < 0x10000) {
    Buf[0] = (char)(0xE0 | (CodePoint >> 12));
    Buf[1] = (char)(0x80 | ((CodePoint >> 6) & 0x3F));
    Buf[2] = (char)(0x80 | (CodePoint & 0x3F));
    n = 3;
  } else {
    Buf[0] = (char)(0xF0 | (CodePoint >> 18));
    Buf[1] = (char)(0x80 | ((CodePoint >> 12) & 0x3F));
    Buf[2] = (char)(0x80 | ((CodePoint >> 6) & 0x3F));
    Buf[3] = (char)(0x80 | (CodePoint & 0x3F));
    n = 4;
  }
  // The strict comparison keeps one byte back for the terminator, and a sequence that does not fit
  // is dropped whole, so no partial UTF-8 is written. With Capacity 4 a 3-byte sequence fits at 0
  // but not at 1.
  if (At + n >= Capacity)
    return At;
  memcpy(pOut + At, Buf, n);
  return At + n;
}

// Indexed by a nibble, so it needs all 16 entries; the values 13 to 15 have no character and show
// as '?'.
const char BCD_PLUS[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                           '8', '9', ' ', '-', '.', '?', '?', '?'};

WORD Le16(const BYTE *p) { return (WORD)(p[0] | (p[1] << 8)); }

} // namespace

// Area serves as an index only after it has matched board or product. For other areas the answer
// is English, so their type 3 fields are read as 8-bit text.
BYTE FruFieldLanguage(const FruImage_T *pFru, INT16 Area) {
  return Area == FRU_AREA_BOARD || Area == FRU_AREA_PRODUCT ? pFru->Areas[Area].Language
                                                            : (BYTE)LANGUAGE_ENGLISH;
}

BOOL FruLanguageIsUnicode(BYTE Language) {
  return Language != LANGUAGE_ENGLISH && Language != LANGUAGE_EN;
}

const char *FruEncodingName(BYTE Type, BYTE Language) {
  switch (Type) {
  case FRU_TYPE_BINARY:
    return "binary";
  case FRU_TYPE_BCD_PLUS:
    return "bcd_plus";
  case FRU_TYPE_ASCII6:
    return "ascii6";
  default:
    return FruLanguageIsUnicode(Language) ? "unicode" : "text";
  }
}

// Returns the length without the terminator. Output that does not fit is cut without an error;
// Capacity 0 writes nothing at all, not even the terminator.
DWORD FruFieldText(const BYTE *pData, BYTE Length, BYTE Type, BYTE Language, char *pOut,
                   DWORD Capacity) {
  static const char HEX[] = "0123456789abcdef";
  DWORD n = 0;
  if (Capacity == 0)
    return 0;
  switch (Type) {
  case FRU_TYPE_BINARY:
    // Two digits go out together or not at all: with Capacity 4 one byte is shown, since after it
    // 2 + 2 < 4 fails.
    for (DWORD i = 0; i < Length && n + 2 < Capacity; i++) {
      pOut[n++] = HEX[pData[i] >> 4];
      pOut[n++] = HEX[pData[i] & 0x0F];
    }
    break;
  case FRU_TYPE_BCD_PLUS:
    for (DWORD i = 0; i < Length && n + 2 < Capacity; i++) {
      pOut[n++] = BCD_PLUS[pData[i] >> 4];
      pOut[n++] = BCD_PLUS[pData[i] & 0x0F];
    }
    break;
  case FRU_TYPE_ASCII6: {
    /* Little-endian bit stream: character k is bits 6k to 6k+5. */
    DWORD Chars = (DWORD)Length * 8 / 6;
    for (DWORD k = 0; k < Chars && n + 1 < Capacity; k++) {
      // Bytes 0xA1 0x08 give "AB": character 0 is 0xA1 & 0x3F = 0x21, 'A'; character 1 has Shift
      // 6, takes 2 from the first byte and 0x08 << 2 = 0x20 from the second, 0x22, 'B'.
      DWORD Bit = k * 6, Byte = Bit / 8, Shift = Bit % 8;
      DWORD Bits = pData[Byte] >> Shift;
      if (Shift > 2 && Byte + 1 < Length)
        Bits |= (DWORD)pData[Byte + 1] << (8 - Shift);
      pOut[n++] = (char)(0x20 + (Bits & 0x3F));
    }
    break;
  }
  default:
    if (FruLanguageIsUnicode(Language)) {
      /* 2-byte Unicode, least significant byte first. */
      for (DWORD i = 0; i + 1 < Length; i += 2) {
        DWORD Unit = Le16(pData + i);
        // A high surrogate needs a whole second unit inside the field. 0xD83D 0xDE00 becomes
        // 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra step of i skips the low half.
        if (Unit >= 0xD800 && Unit <= 0xDBFF && i + 3 < Length) {
          DWORD Low = Le16(pData + i + 2);
          if (Low >= 0xDC00 && Low <= 0xDFFF) {
            Unit = 0x10000 + ((Unit - 0xD800) << 10) + (Low - 0xDC00);
            i += 2;
          }
        }
        if (Unit >= 0xD800 && Unit <= 0xDFFF)
          Unit = 0xFFFD; /* a lone surrogate */
        // Zero units are left out, as a zero byte in the output would end the C string early.
        if (Unit != 0)
          n = PutUtf8(Unit, pOut, n, Capacity);
      }
      if (Length % 2 != 0)
        n = PutUtf8(0xFFFD, pOut, n, Capacity); /* an odd last byte */
    } else {
      for (DWORD i = 0; i < Length; i++)
        if (pData[i] != 0)
          n = PutUtf8(pData[i], pOut, n, Capacity);
    }
    break;
  }
  pOut[n] = 0;
  return n;
}
