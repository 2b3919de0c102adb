// Calendar time from DOS's date and time, for board.date=now. DOS keeps local
// time and knows no zone: it is taken as UTC.
#include "../calendar.h"
#include "dos_machine.h"

enum { DOS_GET_DATE = 0x2A00, DOS_GET_TIME = 0x2C00 };

/* Days from 1970-01-01 to Year-Month-Day of the Gregorian calendar (the
   civil-from-days count run backwards, with March as the first month). */
static uint32_t DaysSince1970(uint32_t Year, uint32_t Month, uint32_t Day) {
  uint32_t y = Month <= 2 ? Year - 1 : Year;
  uint32_t m = Month <= 2 ? Month + 9 : Month - 3;
  uint32_t Era = y / 400, YearOfEra = y - Era * 400;
  uint32_t DayOfYear = (153 * m + 2) / 5 + Day - 1;
  uint32_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + DayOfEra - 719468;
}

DWORD PlatformCalendarSeconds(void) {
  DosRegs_T Date = {}, Time = {};
  Date.eax = DOS_GET_DATE;
  Date.ds = Date.es = DosDataSegment();
  DosCall(&Date);
  Time.eax = DOS_GET_TIME;
  Time.ds = Time.es = DosDataSegment();
  DosCall(&Time);
  uint32_t Year = Date.ecx & 0xFFFF, Month = (Date.edx >> 8) & 0xFF, Day = Date.edx & 0xFF;
  if (Year < 1980 || Month < 1 || Month > 12 || Day < 1 || Day > 31)
    return 0;
  return DaysSince1970(Year, Month, Day) * 86400UL + ((Time.ecx >> 8) & 0xFF) * 3600UL +
         (Time.ecx & 0xFF) * 60UL + ((Time.edx >> 8) & 0xFF);
}
