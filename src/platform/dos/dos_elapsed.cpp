#include "../elapsed.h"
#include "dos_machine.h"

enum { DOS_TICK_MICROSECONDS = 54925 }; /* 86400 s in 0x1800B0 ticks */

DWORD PlatformMicroseconds(void) { return DosBiosTicks() * (DWORD)DOS_TICK_MICROSECONDS; }
