// The date arithmetic the pre-OS calendars and the FRU dates share, checked
// against the C library's own conversion on the host.
#include <time.h>

#include <gtest/gtest.h>

#include "platform/calendar.h"

namespace {

TEST(Calendar, DaysAndDatesAgreeWithTheHostForEveryDayTo2105) {
  for (DWORD day = 0; day <= CalendarDaysSince1970(2105, 12, 31); day++) {
    const time_t t = static_cast<time_t>(day) * 86400;
    struct tm host;
    ASSERT_NE(gmtime_r(&t, &host), nullptr);
    DWORD year;
    BYTE month, dayOfMonth;
    CalendarDateOfDay(day, &year, &month, &dayOfMonth);
    ASSERT_EQ(year, static_cast<DWORD>(host.tm_year + 1900)) << day;
    ASSERT_EQ(month, host.tm_mon + 1) << day;
    ASSERT_EQ(dayOfMonth, host.tm_mday) << day;
    ASSERT_EQ(CalendarDaysSince1970(year, month, dayOfMonth), day);
    ASSERT_LE(dayOfMonth, CalendarDaysInMonth(year, month));
  }
  EXPECT_EQ(CalendarDaysInMonth(2000, 2), 29);
  EXPECT_EQ(CalendarDaysInMonth(2100, 2), 28);
  EXPECT_EQ(CalendarDaysInMonth(2024, 13), 0);
}

TEST(Calendar, SecondsOfADateTakeItsZoneOffAndRefuseWhatIsNoDate) {
  struct Case {
    CalendarDate_T date;
    DWORD seconds;
  } cases[] = {
      {{1996, 1, 1, 0, 0, 0, 0}, 820454400u},
      {{2026, 12, 25, 8, 30, 15, 0}, 1798187415u},
      {{2026, 12, 25, 9, 30, 15, 60}, 1798187415u},  // an hour ahead of UTC
      {{2026, 12, 25, 7, 30, 15, -60}, 1798187415u}, // an hour behind
      {{2106, 2, 7, 6, 28, 15, 0}, 0},               // past 2105
      {{2105, 12, 31, 23, 59, 59, 0}, 4291747199u},
      {{1970, 1, 1, 0, 0, 0, 0}, 0},   // the very start: no clock
      {{1970, 1, 1, 0, 30, 0, 60}, 0}, // before 1970 in UTC
      {{1969, 12, 31, 23, 0, 0, 0}, 0},
      {{2024, 0, 10, 0, 0, 0, 0}, 0},
      {{2024, 2, 0, 0, 0, 0, 0}, 0},
      {{2024, 2, 32, 0, 0, 0, 0}, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CalendarSeconds(&c.date), c.seconds)
        << c.date.year << "-" << int(c.date.month) << "-" << int(c.date.day);
}

} // namespace
