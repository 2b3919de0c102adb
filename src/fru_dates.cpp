// The board area's manufacturing date: minutes since 1996-01-01 00:00 UTC.
#include "fru_decode.h"

namespace {

const DWORD MINUTES_PER_DAY = 24 * 60;
// The largest value three bytes hold; it stands for 2027-11-24 20:15, the last date that can be
// stored.
const DWORD MAX_MINUTES = 0xFFFFFF;

INT16 IsLeap(DWORD Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

BYTE DaysInMonth(DWORD Year, BYTE Month) {
  static const BYTE DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (BYTE)(Month == 2 && IsLeap(Year) ? 29 : DAYS[Month - 1]);
}

} // namespace

void FruMinutesToDate(DWORD Minutes, FruDate_T *pDate) {
  DWORD Days = Minutes / MINUTES_PER_DAY;
  DWORD Rest = Minutes % MINUTES_PER_DAY;
  DWORD Year = 1996;
  while (Days >= (DWORD)(IsLeap(Year) ? 366 : 365)) {
    Days -= IsLeap(Year) ? 366 : 365;
    Year++;
  }
  BYTE Month = 1;
  // Days is now less than the length of Year, so the loop ends by December. 44640 minutes are 31
  // days: January is taken off and the result is 1996-02-01 00:00.
  while (Days >= DaysInMonth(Year, Month)) {
    Days -= DaysInMonth(Year, Month);
    Month++;
  }
  pDate->Year = (WORD)Year;
  pDate->Month = Month;
  pDate->Day = (BYTE)(Days + 1);
  pDate->Hour = (BYTE)(Rest / 60);
  pDate->Minute = (BYTE)(Rest % 60);
}

INT16 FruDateToMinutes(const FruDate_T *pDate, DWORD *pMinutes) {
  // The month must be checked before DaysInMonth is called, because it indexes a 12-entry table
  // with Month - 1.
  if (pDate->Year < 1996 || pDate->Year > 2100 || pDate->Month < 1 || pDate->Month > 12 ||
      pDate->Day < 1 || pDate->Day > DaysInMonth(pDate->Year, pDate->Month) || pDate->Hour > 23 ||
      pDate->Minute > 59)
    return 0;
  DWORD Days = 0;
  for (DWORD Year = 1996; Year < pDate->Year; Year++)
    Days += IsLeap(Year) ? 366 : 365;
  for (BYTE Month = 1; Month < pDate->Month; Month++)
    Days += DaysInMonth(pDate->Year, Month);
  Days += pDate->Day - 1u;
  DWORD Minutes = Days * MINUTES_PER_DAY + pDate->Hour * 60u + pDate->Minute;
  // A date past the 24-bit limit is refused, and *pMinutes is left as it was.
  if (Minutes > MAX_MINUTES)
    return 0;
  *pMinutes = Minutes;
  return 1;
}
