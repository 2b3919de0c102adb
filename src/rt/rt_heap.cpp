/*
 * Manages one memory block as a chain of headers with no separate free list. Each header's Size
 * leads to the next, so the sizes must always add up to the heap's Size. RtHeapInit must run
 * first; RtHeapFree just marks a block, and RtHeapAlloc later merges free neighbours as it
 * searches. There is no locking.
 */
#include "rt_heap.h"

#include <stdint.h>

/* Each block starts with this header; the blocks lie end to end. */
typedef struct Block_T {
  size_t Size; /* the whole block, header included; a multiple of ALIGN */
  size_t Used; /* 1 while allocated */
} Block_T;

// The masks below need a power of two, which two size_t fields give: 16 where size_t has 8 bytes.
enum { ALIGN = sizeof(Block_T) };

static size_t RoundUp(size_t n) { return (n + ALIGN - 1) & ~(size_t)(ALIGN - 1); }

static Block_T *At(const RtHeap_T *pHeap, size_t Offset) {
  return (Block_T *)(void *)(pHeap->pBase + Offset);
}

void RtHeapInit(RtHeap_T *pHeap, void *pBlock, size_t Size) {
  uintptr_t Start = (uintptr_t)pBlock;
  uintptr_t Aligned = (Start + ALIGN - 1) & ~(uintptr_t)(ALIGN - 1);
  size_t Lost = (size_t)(Aligned - Start);
  pHeap->pBase = (unsigned char *)pBlock + Lost;
  pHeap->Size = Size > Lost ? (Size - Lost) & ~(size_t)(ALIGN - 1) : 0;
  // Too small for a header and one unit of data. With Size 0 the search loops do not run, and
  // allocations return null.
  if (pHeap->Size < 2 * ALIGN) {
    pHeap->Size = 0;
    return;
  }
  At(pHeap, 0)->Size = pHeap->Size;
  At(pHeap, 0)->Used = 0;
}

void *RtHeapAlloc(RtHeap_T *pHeap, size_t Size) {
  size_t Need, Offset = 0;
  // Also keeps the rounding below from overflowing on a huge request.
  if (Size > pHeap->Size)
    return NULL;
  Need = RoundUp(Size == 0 ? 1 : Size) + ALIGN;
  while (Offset < pHeap->Size) {
    Block_T *pBlock = At(pHeap, Offset);
    if (!pBlock->Used) {
      /* Free neighbours become one block before the fit is judged. */
      while (Offset + pBlock->Size < pHeap->Size && !At(pHeap, Offset + pBlock->Size)->Used)
        pBlock->Size += At(pHeap, Offset + pBlock->Size)->Size;
      if (pBlock->Size >= Need) {
        // A rest too small for a header and data stays with the block. With ALIGN 16, a request of
        // 20 needs 48; a free block of 64 would leave 16, so all 64 are handed out.
        if (pBlock->Size - Need >= 2 * ALIGN) {
          Block_T *pRest = At(pHeap, Offset + Need);
          pRest->Size = pBlock->Size - Need;
          pRest->Used = 0;
          pBlock->Size = Need;
        }
        pBlock->Used = 1;
        return (unsigned char *)pBlock + ALIGN;
      }
    }
    Offset += pBlock->Size;
  }
  return NULL;
}

void *RtHeapCalloc(RtHeap_T *pHeap, size_t Count, size_t Size) {
  unsigned char *p;
  size_t i, Total;
  if (Size != 0 && Count > (size_t)-1 / Size)
    return NULL;
  Total = Count * Size;
  p = (unsigned char *)RtHeapAlloc(pHeap, Total);
  if (p != NULL)
    for (i = 0; i < Total; i++)
      p[i] = 0;
  return p;
}

void RtHeapFree(RtHeap_T *pHeap, void *p) {
  unsigned char *pByte = (unsigned char *)p;
  /* A pointer this heap never handed out is left alone. */
  if (p == NULL || pByte < pHeap->pBase + ALIGN || pByte >= pHeap->pBase + pHeap->Size)
    return;
  ((Block_T *)(void *)(pByte - ALIGN))->Used = 0;
}

size_t RtHeapInUse(const RtHeap_T *pHeap) {
  size_t Offset = 0, InUse = 0;
  while (Offset < pHeap->Size) {
    const Block_T *pBlock = At(pHeap, Offset);
    if (pBlock->Used)
      InUse += pBlock->Size;
    Offset += pBlock->Size;
  }
  return InUse;
}
