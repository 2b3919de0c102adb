// A microsecond clock for measuring how long something took (the --trace
// lines); never for the waits, which count whole seconds of the platform's
// own clock.
#ifndef VUDARIDO_ELAPSED_H
#define VUDARIDO_ELAPSED_H

#include "../types.h"

/* Microseconds of a monotonic source from an arbitrary start; the difference
   of two readings (DWORD arithmetic) is the time between them, up to 71
   minutes. The DOS build counts BIOS ticks (55 ms each). */
DWORD PlatformMicroseconds(void);

#endif
