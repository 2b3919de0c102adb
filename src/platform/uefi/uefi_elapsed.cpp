/*
 * Narrows the 64-bit microsecond count to 32 bits, wrapping about every 71 minutes.
 */
#include "../elapsed.h"
#include "uefi.h"

DWORD PlatformMicroseconds(void) { return (DWORD)UefiMicroseconds(); }
