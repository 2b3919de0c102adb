/*
 * Turns Gregorian dates into day counts and back with integer arithmetic, no loops. Both
 * directions count from 1 March of year 0 in 400-year eras of 146097 days, and the shift of 719468
 * puts day 0 on 1970-01-01. CalendarSeconds adds the time of day to the forward count.
 */
#include "calendar.h"

INT16 CalendarIsLeap(DWORD Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

BYTE CalendarDaysInMonth(DWORD Year, BYTE Month) {
  static const BYTE DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12)
    return 0;
  return (BYTE)(DAYS[Month - 1] + (Month == 2 && CalendarIsLeap(Year) ? 1 : 0));
}

/* The civil-from-days count run backwards, with March as the first month,
   so that the leap day ends a year. */
DWORD CalendarDaysSince1970(DWORD Year, BYTE Month, BYTE Day) {
  DWORD y = Month <= 2 ? Year - 1 : Year;
  DWORD m = Month <= 2 ? Month + 9u : Month - 3u;
  DWORD Era = y / 400, YearOfEra = y - Era * 400;
  // With March as m 0, (153 * m + 2) / 5 is the days before the month: 31 for April, 61 for May.
  DWORD DayOfYear = (153 * m + 2) / 5 + Day - 1;
  DWORD DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + DayOfEra - 719468;
}

void CalendarDateOfDay(DWORD Days, DWORD *pYear, BYTE *pMonth, BYTE *pDay) {
  DWORD Z = Days + 719468;
  DWORD Era = Z / 146097, DayOfEra = Z - Era * 146097;
  // Leap days come out before the division: the era's last day, 146096, becomes 145999 and gives
  // year 399, not 400.
  DWORD YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  DWORD DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  DWORD m = (5 * DayOfYear + 2) / 153;
  *pDay = (BYTE)(DayOfYear - (153 * m + 2) / 5 + 1);
  *pMonth = (BYTE)(m < 10 ? m + 3 : m - 9);
  *pYear = YearOfEra + Era * 400 + (*pMonth <= 2 ? 1 : 0);
}

DWORD CalendarSeconds(const CalendarDate_T *pDate) {
  if (pDate->year < 1970 || pDate->year > 2105 || pDate->month < 1 || pDate->month > 12 ||
      pDate->day < 1 || pDate->day > 31)
    return 0;
  unsigned long long Seconds =
      (unsigned long long)CalendarDaysSince1970(pDate->year, pDate->month, pDate->day) * 86400u +
      pDate->hour * 3600u + pDate->minute * 60u + pDate->second;
  long long Zone = pDate->zoneMinutes * 60LL;
  // The unsigned subtraction below would wrap, so times at or before the epoch in UTC give 0.
  if (Zone >= 0 ? Seconds <= (unsigned long long)Zone : false)
    return 0;
  Seconds = Zone >= 0 ? Seconds - (unsigned long long)Zone : Seconds + (unsigned long long)-Zone;
  return Seconds <= 0xFFFFFFFFULL ? (DWORD)Seconds : 0;
}
