/* stdlib.h of the pre-OS builds: the heap (src/rt/rt_libc.cpp). */
#ifndef VUDARIDO_RT_STDLIB_H
#define VUDARIDO_RT_STDLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void *malloc(size_t Size);
void *calloc(size_t Count, size_t Size);
void free(void *p);

#ifdef __cplusplus
}
#endif

#endif
