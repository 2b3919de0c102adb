// The start and end of the C functions of a pre-OS build (rt_libc.cpp).
#ifndef VUDARIDO_RT_LIBC_H
#define VUDARIDO_RT_LIBC_H

#include <stddef.h>

/* Before any C function: the heap is the HeapSize bytes at pHeap. */
void RtLibcStart(void *pHeap, size_t HeapSize);
/* After the run: buffered console text is written, open files closed. */
void RtLibcEnd(void);

#endif
