#include "reports/text_out.h"

int Utf8Character(const unsigned char *p, unsigned long *pCodePoint) {
  int Length;
  unsigned long Min;
  unsigned long CodePoint;
  if (p[0] < 0x80) {
    *pCodePoint = p[0];
    return 1;
  }
  if ((p[0] & 0xE0) == 0xC0) {
    Length = 2;
    Min = 0x80;
    CodePoint = p[0] & 0x1Fu;
  } else if ((p[0] & 0xF0) == 0xE0) {
    Length = 3;
    Min = 0x800;
    CodePoint = p[0] & 0x0Fu;
  } else if ((p[0] & 0xF8) == 0xF0) {
    Length = 4;
    Min = 0x10000;
    CodePoint = p[0] & 0x07u;
  } else {
    return 0;
  }
  for (int i = 1; i < Length; i++) {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
    CodePoint = (CodePoint << 6) | (p[i] & 0x3Fu);
  }
  if (CodePoint < Min || CodePoint > 0x10FFFF || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF))
    return 0;
  *pCodePoint = CodePoint;
  return Length;
}

namespace {

/* Characters that move or hide what a terminal shows. */
bool Steers(unsigned long c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

void PutBytes(const unsigned char *p, int Count, FILE *Stream) {
  for (int i = 0; i < Count; i++)
    fputc(p[i], Stream);
}

} // namespace

void PutEscaped(const char *Text, FILE *Stream) {
  const unsigned char *p = (const unsigned char *)Text;
  while (*p != 0) {
    unsigned long c;
    int Length = Utf8Character(p, &c);
    if (Length == 0) {
      fprintf(Stream, "\\x%02X", (unsigned)*p++);
      continue;
    }
    if (c == '\\')
      fputs("\\\\", Stream);
    else if (c == '\n')
      fputs("\\n", Stream);
    else if (c == '\t')
      fputs("\\t", Stream);
    else if (c == '\r')
      fputs("\\r", Stream);
    else if (c < 0x20 || c == 0x7F)
      fprintf(Stream, "\\x%02X", (unsigned)c);
    else if (Steers(c))
      fprintf(Stream, "\\u%04lX", c);
    else
      PutBytes(p, Length, Stream);
    p += Length;
  }
}

void PutJsonString(const char *Text, FILE *Stream) {
  const unsigned char *p = (const unsigned char *)Text;
  fputc('"', Stream);
  while (*p != 0) {
    unsigned long c;
    int Length = Utf8Character(p, &c);
    if (Length == 0) {
      fputs("\\ufffd", Stream);
      p++;
      continue;
    }
    if (c == '"' || c == '\\')
      fprintf(Stream, "\\%c", (char)c);
    else if (Steers(c))
      fprintf(Stream, "\\u%04lx", c);
    else
      PutBytes(p, Length, Stream);
    p += Length;
  }
  fputc('"', Stream);
}
