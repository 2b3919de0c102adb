#include "dos_clock.h"

uint32_t DosClockSeconds(DosClock_T *pClock, uint32_t Ticks) {
  if (pClock->Started && Ticks < pClock->LastTicks)
    pClock->Days++;
  pClock->Started = 1;
  pClock->LastTicks = Ticks;
  /* Ticks × 1080 stays below 2^31 for a day's count. */
  return pClock->Days * 86400UL + Ticks * DOS_TICK_SECONDS_NUM / DOS_TICK_SECONDS_DEN;
}
