#include "dos_clock.h"

uint32_t DosClockSeconds(DosClock_T *pClock, uint32_t Ticks) {
  if (pClock->Started && Ticks < pClock->LastTicks)
    pClock->Days++;
  pClock->Started = 1;
  pClock->LastTicks = Ticks;
  /* Whole days in seconds, then the ticks of the day: counting all ticks
     since the first reading would go past 32 bits only after 7 years. */
  return (pClock->Days * (uint32_t)DOS_TICKS_PER_DAY + Ticks) / DOS_TICKS_PER_SECOND;
}
