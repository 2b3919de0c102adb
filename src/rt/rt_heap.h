// A simple heap over one block of memory that the platform hands out, for the
// pre-OS builds (C-style, no library): first fit, neighbours merged as the
// search passes them.
#ifndef VUDARIDO_RT_HEAP_H
#define VUDARIDO_RT_HEAP_H

#include <stddef.h>

typedef struct RtHeap_T {
  unsigned char *pBase; /* first block header, aligned */
  size_t Size;          /* bytes from pBase to the end of the block */
} RtHeap_T;

/* Makes the Size bytes at pBlock one free block. */
void RtHeapInit(RtHeap_T *pHeap, void *pBlock, size_t Size);
/* Size bytes aligned for any basic type, or null when no free block holds
   them. A request of 0 bytes gets a pointer of its own. */
void *RtHeapAlloc(RtHeap_T *pHeap, size_t Size);
/* Count × Size bytes set to 0, or null (also when the product overflows). */
void *RtHeapCalloc(RtHeap_T *pHeap, size_t Count, size_t Size);
/* Returns the block at p (from RtHeapAlloc or RtHeapCalloc, or null). */
void RtHeapFree(RtHeap_T *pHeap, void *p);
/* Bytes in use by allocations, headers included (0 when all are freed). */
size_t RtHeapInUse(const RtHeap_T *pHeap);

#endif
