/*
 * Copies, fills, compares and searches memory and strings one byte at a time, without checks for
 * null. RtMemmove leaves the cases where a forward copy works to RtMemcpy, and RtStrcmp is
 * RtStrncmp with the largest possible limit. Comparisons take bytes as unsigned, so 0x80 ranks
 * above 0x7F.
 */
#include "rt_string.h"

/* Plain byte loops: the freestanding builds compile this file with
   -fno-tree-loop-distribute-patterns, so that a loop never turns back into
   a call of the memcpy or memset it implements. */

void *RtMemcpy(void *pTo, const void *pFrom, size_t Size) {
  unsigned char *d = (unsigned char *)pTo;
  const unsigned char *s = (const unsigned char *)pFrom;
  while (Size-- != 0)
    *d++ = *s++;
  return pTo;
}

void *RtMemmove(void *pTo, const void *pFrom, size_t Size) {
  unsigned char *d = (unsigned char *)pTo;
  const unsigned char *s = (const unsigned char *)pFrom;
  if (d <= s || d >= s + Size)
    return RtMemcpy(pTo, pFrom, Size);
  // The target starts inside the source, so the copy runs from the last byte down. Moving 4 bytes
  // up by 2 in forward order would overwrite bytes 2 and 3 before they were read.
  while (Size-- != 0)
    d[Size] = s[Size];
  return pTo;
}

void *RtMemset(void *pTo, int Value, size_t Size) {
  unsigned char *d = (unsigned char *)pTo;
  while (Size-- != 0)
    *d++ = (unsigned char)Value;
  return pTo;
}

int RtMemcmp(const void *pA, const void *pB, size_t Size) {
  const unsigned char *a = (const unsigned char *)pA;
  const unsigned char *b = (const unsigned char *)pB;
  for (; Size != 0; Size--, a++, b++)
    if (*a != *b)
      return *a < *b ? -1 : 1;
  return 0;
}

size_t RtStrlen(const char *s) {
  size_t n = 0;
  while (s[n] != 0)
    n++;
  return n;
}

char *RtStrcpy(char *pTo, const char *pFrom) {
  char *d = pTo;
  while ((*d++ = *pFrom++) != 0)
    ;
  return pTo;
}

int RtStrncmp(const char *a, const char *b, size_t Size) {
  for (; Size != 0; Size--, a++, b++) {
    unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
    if (x != y)
      return x < y ? -1 : 1;
    if (x == 0)
      break;
  }
  return 0;
}

int RtStrcmp(const char *a, const char *b) { return RtStrncmp(a, b, (size_t)-1); }

char *RtStrchr(const char *s, int c) {
  for (;; s++) {
    // Tested before the end check, so that a search for 0 finds the terminator.
    if (*s == (char)c)
      return (char *)s;
    if (*s == 0)
      return NULL;
  }
}
