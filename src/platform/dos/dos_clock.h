// The seconds clock of the DOS build, from the BIOS timer tick count.
//
// The BIOS counts ticks of 65536 / 1193182 s (about 54.9 ms) from midnight
// and starts again from 0 at 0x1800B0 ticks. A second of this clock is 18
// ticks (0.989 s), so a wait of 5 of its seconds, which ends after more than
// 4 and at most 5 of them, lasts between 89 and 90 ticks (4.89 to 4.94 s) of
// real time whatever the tick it begins in. Midnight does not set it back.
#ifndef VUDARIDO_DOS_CLOCK_H
#define VUDARIDO_DOS_CLOCK_H

#include <stdint.h>

enum {
  DOS_TICKS_PER_DAY = 0x1800B0,
  DOS_TICKS_PER_SECOND = 18 /* of this clock */
};

typedef struct DosClock_T {
  uint32_t LastTicks; /* the count at the latest reading */
  uint32_t Days;      /* midnights passed since the first reading */
  int Started;
} DosClock_T;

/* Whole seconds of the clock for a reading Ticks of the BIOS count. A count
   below the previous one means that midnight has passed. */
uint32_t DosClockSeconds(DosClock_T *pClock, uint32_t Ticks);

#endif
