/*
 * Turns hexadecimal text into numbers for the sscanf of these builds. RtVsscanf walks Format and
 * Text side by side and hands each conversion to RtScanHex, which reads the digits through
 * HexDigit and moves the text position on. A mismatch ends the walk with the count of values
 * stored so far.
 */
#include "rt_scan.h"

#include <stddef.h>

static int IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

static int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

int RtScanHex(const char *Text, unsigned long *pValue, const char **pEnd) {
  const unsigned long Largest = ~0UL;
  const char *p = Text;
  unsigned long Value = 0;
  int Negative = 0, Overflow = 0, Digit;

  while (IsSpace(*p))
    p++;
  if (*p == 0)
    return -1;
  if (*p == '+' || *p == '-')
    Negative = *p++ == '-';
  /* "0x" with no digit after it is the number 0 followed by an 'x'. */
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0)
    p += 2;
  if (HexDigit(*p) < 0)
    return 0;
  while ((Digit = HexDigit(*p)) >= 0) {
    // Above Largest >> 4 another shift would push a digit out. With 32 bits, 0x0FFFFFFF still
    // takes one more and 0x10000000 does not. The loop reads on after an overflow, so *pEnd still
    // lands past the last digit.
    if (Value > (Largest >> 4))
      Overflow = 1;
    else
      Value = (Value << 4) | (unsigned long)Digit;
    p++;
  }
  if (Overflow)
    Value = Largest;
  else if (Negative)
    Value = 0UL - Value;
  *pValue = Value;
  if (pEnd != NULL)
    *pEnd = p;
  return 1;
}

int RtVsscanf(const char *Text, const char *Format, va_list Args) {
  const char *p = Text;
  const char *f = Format;
  int Stored = 0;

  while (*f != 0) {
    if (IsSpace(*f)) {
      while (IsSpace(*p))
        p++;
      f++;
      continue;
    }
    if (*f != '%' || f[1] == '%') {
      if (*f == '%')
        f++;
      if (*p != *f)
        break;
      p++;
      f++;
      continue;
    }
    f++; /* the '%' */
    {
      char Length = 0;
      unsigned long Value;
      int Found;
      if (*f == 'l' || *f == 'h')
        Length = *f++;
      if (*f != 'x' && *f != 'X')
        break; /* a conversion the tool never uses */
      f++;
      // p is both the input and the end pointer. This works because RtScanHex reads through its
      // own copy and sets *pEnd only on success.
      Found = RtScanHex(p, &Value, &p);
      if (Found <= 0)
        return Stored == 0 && Found < 0 ? -1 : Stored;
      if (Length == 'l')
        *va_arg(Args, unsigned long *) = Value;
      else if (Length == 'h')
        *va_arg(Args, unsigned short *) = (unsigned short)Value;
      else
        *va_arg(Args, unsigned int *) = (unsigned int)Value;
      Stored++;
    }
  }
  return Stored;
}
