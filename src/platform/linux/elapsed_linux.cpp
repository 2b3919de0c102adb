/*
 * Monotonic microseconds cut to a DWORD, wrapping about every 71.6 minutes.
 */
#include "../elapsed.h"

#include <time.h>

DWORD PlatformMicroseconds(void) {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return (DWORD)((unsigned long long)Now.tv_sec * 1000000ULL +
                 (unsigned long long)Now.tv_nsec / 1000);
}
