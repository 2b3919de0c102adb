// The board area's manufacturing date: minutes since 1996-01-01 00:00 UTC,
// on the calendar's date arithmetic (platform/calendar.h).
#include "fru/fru_decode.h"
#include "platform/calendar.h"

namespace {

const DWORD MINUTES_PER_DAY = 24 * 60;
const DWORD MAX_MINUTES = 0xFFFFFF;
const DWORD EPOCH_DAY = FRU_EPOCH_UNIX / 86400; /* 1996-01-01 in days since 1970 */

} // namespace

void FruMinutesToDate(DWORD Minutes, FruDate_T *pDate) {
  DWORD Year;
  BYTE Month, Day;
  CalendarDateOfDay(EPOCH_DAY + Minutes / MINUTES_PER_DAY, &Year, &Month, &Day);
  DWORD Rest = Minutes % MINUTES_PER_DAY;
  pDate->Year = (WORD)Year;
  pDate->Month = Month;
  pDate->Day = Day;
  pDate->Hour = (BYTE)(Rest / 60);
  pDate->Minute = (BYTE)(Rest % 60);
}

INT16 FruDateToMinutes(const FruDate_T *pDate, DWORD *pMinutes) {
  if (pDate->Year < 1996 || pDate->Year > 2100 || pDate->Month < 1 || pDate->Month > 12 ||
      pDate->Day < 1 || pDate->Day > CalendarDaysInMonth(pDate->Year, pDate->Month) ||
      pDate->Hour > 23 || pDate->Minute > 59)
    return 0;
  DWORD Days = CalendarDaysSince1970(pDate->Year, pDate->Month, pDate->Day) - EPOCH_DAY;
  DWORD Minutes = Days * MINUTES_PER_DAY + pDate->Hour * 60u + pDate->Minute;
  if (Minutes > MAX_MINUTES)
    return 0;
  *pMinutes = Minutes;
  return 1;
}
