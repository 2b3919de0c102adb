// Calendar time, for stamping a board's manufacturing date ("now"), and the
// date arithmetic of the Gregorian calendar that every platform and the FRU
// dates share.
#ifndef VUDARIDO_CALENDAR_H
#define VUDARIDO_CALENDAR_H

#include "../types.h"

/* Seconds since 1970-01-01 00:00 UTC, or 0 when the machine has no calendar
   clock. Linux: the system's time; the pre-OS builds: CalendarSeconds of the
   date their firmware or DOS keeps. */
DWORD PlatformCalendarSeconds(void);

/* A broken-down date and time as a platform's clock keeps it. */
typedef struct CalendarDate_T {
  DWORD year;        /* e.g. 2026 */
  BYTE month;        /* 1 to 12 */
  BYTE day;          /* 1 to 31 */
  BYTE hour;         /* 0 to 23 */
  BYTE minute;       /* 0 to 59 */
  BYTE second;       /* 0 to 59 */
  INT16 zoneMinutes; /* how far the clock's local time is ahead of UTC */
} CalendarDate_T;

/* 1 for a leap year of the Gregorian calendar. */
INT16 CalendarIsLeap(DWORD Year);
/* The days of Month (1 to 12) in Year. */
BYTE CalendarDaysInMonth(DWORD Year, BYTE Month);
/* Days from 1970-01-01 to Year-Month-Day (Year 1970 or later). */
DWORD CalendarDaysSince1970(DWORD Year, BYTE Month, BYTE Day);
/* The date Days after 1970-01-01. */
void CalendarDateOfDay(DWORD Days, DWORD *pYear, BYTE *pMonth, BYTE *pDay);
/* Seconds since 1970-01-01 00:00 UTC of *pDate, its zone taken off; 0 when
   the date is not one (month, day) or lies outside 1970 to 2105. */
DWORD CalendarSeconds(const CalendarDate_T *pDate);

#endif
