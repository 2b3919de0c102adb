/*
 * Wall-clock seconds as a DWORD, or 0 when out of range.
 */
#include "../calendar.h"

#include <time.h>

DWORD PlatformCalendarSeconds(void) {
  time_t Now = time(NULL);
  return Now <= 0 || (unsigned long long)Now > 0xFFFFFFFFULL ? 0 : (DWORD)Now;
}
