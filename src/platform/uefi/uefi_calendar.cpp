// Calendar time from the firmware's real-time clock, for board.date=now.
#include "../calendar.h"
#include "uefi.h"

DWORD PlatformCalendarSeconds(void) {
  EFI_TIME Now;
  CalendarDate_T Date = {};
  if (g_pUefiSystem->RuntimeServices->GetTime(&Now, NULL) != EFI_SUCCESS)
    return 0;
  Date.year = Now.Year;
  Date.month = Now.Month;
  Date.day = Now.Day;
  Date.hour = Now.Hour;
  Date.minute = Now.Minute;
  Date.second = Now.Second;
  /* The clock keeps local time TimeZone minutes ahead of UTC (UEFI 2.7 and
     later); an unspecified zone is taken as UTC. */
  if (Now.TimeZone != EFI_UNSPECIFIED_TIMEZONE)
    Date.zoneMinutes = Now.TimeZone;
  return CalendarSeconds(&Date);
}
