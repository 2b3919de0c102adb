// Calendar time from the firmware's real-time clock, for board.date=now.
#include "../calendar.h"
#include "uefi.h"

static int IsLeap(unsigned Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

DWORD PlatformCalendarSeconds(void) {
  static const unsigned char DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  EFI_TIME Now;
  if (g_pUefiSystem->RuntimeServices->GetTime(&Now, NULL) != EFI_SUCCESS || Now.Year < 1970 ||
      Now.Year > 2105 || Now.Month < 1 || Now.Month > 12)
    return 0;
  unsigned long long Days = 0;
  for (unsigned Year = 1970; Year < Now.Year; Year++)
    Days += IsLeap(Year) ? 366 : 365;
  for (unsigned Month = 1; Month < Now.Month; Month++)
    Days += DAYS[Month - 1] + (Month == 2 && IsLeap(Now.Year) ? 1 : 0);
  Days += Now.Day - 1u;
  long long Seconds = (long long)Days * 86400 + Now.Hour * 3600LL + Now.Minute * 60LL + Now.Second;
  /* The clock keeps local time TimeZone minutes ahead of UTC (UEFI 2.7 and
     later); an unspecified zone is taken as UTC. */
  if (Now.TimeZone != EFI_UNSPECIFIED_TIMEZONE)
    Seconds -= Now.TimeZone * 60LL;
  return Seconds > 0 && Seconds <= 0xFFFFFFFFLL ? (DWORD)Seconds : 0;
}
