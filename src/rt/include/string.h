/* string.h of the pre-OS builds (src/rt/rt_string.cpp, rt_libc.cpp). */
#ifndef VUDARIDO_RT_STRING_H_C
#define VUDARIDO_RT_STRING_H_C

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* GCC and Clang may emit calls to memcpy, memmove, memset and memcmp on their own, even in
   freestanding builds, so these four must link. For overlapping areas use memmove. */
void *memcpy(void *pTo, const void *pFrom, size_t Size);
void *memmove(void *pTo, const void *pFrom, size_t Size);
void *memset(void *pTo, int Value, size_t Size);
int memcmp(const void *pA, const void *pB, size_t Size);
size_t strlen(const char *s);
char *strcpy(char *pTo, const char *pFrom);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t Size);
char *strchr(const char *s, int c);
char *strerror(int Errno);

#ifdef __cplusplus
}
#endif

#endif
