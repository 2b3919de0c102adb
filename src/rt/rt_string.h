// String and memory functions for the pre-OS builds (C-style, no library).
// The platform's C functions (memcpy, strlen, ...) are these under their
// standard names.
#ifndef VUDARIDO_RT_STRING_H
#define VUDARIDO_RT_STRING_H

#include <stddef.h>

void *RtMemcpy(void *pTo, const void *pFrom, size_t Size);
/* As RtMemcpy, for ranges that may overlap. */
void *RtMemmove(void *pTo, const void *pFrom, size_t Size);
void *RtMemset(void *pTo, int Value, size_t Size);
/* <0, 0 or >0 as the first differing byte, taken unsigned, is smaller,
   equal or larger. */
int RtMemcmp(const void *pA, const void *pB, size_t Size);
size_t RtStrlen(const char *s);
char *RtStrcpy(char *pTo, const char *pFrom);
int RtStrcmp(const char *a, const char *b);
int RtStrncmp(const char *a, const char *b, size_t Size);
/* The first c in s (the terminating 0 counts), or null. */
char *RtStrchr(const char *s, int c);

#endif
