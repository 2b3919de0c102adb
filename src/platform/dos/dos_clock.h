// The seconds clock of the DOS build, from the BIOS timer tick count.
//
// The BIOS counts ticks of about 54.9 ms from midnight, 0x1800B0 of them a
// day, and starts again from 0 at midnight. The clock gives the whole
// seconds since the first midnight it saw (so a wait across midnight ends as
// any other): days × 86400 plus the ticks of the day in seconds. Its seconds
// change on a tick, so a wait of 5, which ends after more than 4 and at most
// 5 of them, lasts that long in real time to within a tick.
#ifndef VUDARIDO_DOS_CLOCK_H
#define VUDARIDO_DOS_CLOCK_H

#include <stdint.h>

enum {
  DOS_TICKS_PER_DAY = 0x1800B0,
  /* A second is 19663 / 1080 ticks: 86400 s in 0x1800B0 ticks, exactly. */
  DOS_TICK_SECONDS_NUM = 1080,
  DOS_TICK_SECONDS_DEN = 19663
};

typedef struct DosClock_T {
  uint32_t LastTicks; /* the count at the latest reading */
  uint32_t Days;      /* midnights passed since the first reading */
  int Started;
} DosClock_T;

/* Whole seconds for a reading Ticks of the BIOS count. A count below the
   previous one means that midnight has passed. */
uint32_t DosClockSeconds(DosClock_T *pClock, uint32_t Ticks);

#endif
