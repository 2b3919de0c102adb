// Calendar time, for stamping a board's manufacturing date ("now").
#ifndef VUDARIDO_CALENDAR_H
#define VUDARIDO_CALENDAR_H

#include "../types.h"

/* Seconds since 1970-01-01 00:00 UTC, or 0 when the machine has no calendar
   clock. */
DWORD PlatformCalendarSeconds(void);

#endif
