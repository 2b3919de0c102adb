// The seconds clock of the waits: the processor's time-stamp counter,
// calibrated once against the firmware's Stall. It is monotonic and costs
// one instruction per reading; the real-time clock would be a slow CMOS read
// per poll and can be stepped. (On current processors the counter runs at a
// constant rate whatever the core's clock does.)
#include "../io_access.h"
#include "uefi.h"

enum { CALIBRATION_US = 50000 };

static UINT64 m_Start;
static UINT64 m_TicksPerSecond = 1;

static UINT64 ReadTsc(void) {
  UINT32 Low, High;
  __asm__ __volatile__("rdtsc" : "=a"(Low), "=d"(High));
  return ((UINT64)High << 32) | Low;
}

void UefiClockStart(void) {
  UINT64 Before = ReadTsc(), After;
  g_pUefiSystem->BootServices->Stall(CALIBRATION_US);
  After = ReadTsc();
  m_TicksPerSecond = (After - Before) * (1000000 / CALIBRATION_US);
  if (m_TicksPerSecond == 0)
    m_TicksPerSecond = 1;
  m_Start = ReadTsc();
}

DWORD DirectSeconds(void) { return (DWORD)((ReadTsc() - m_Start) / m_TicksPerSecond); }

UINT64 UefiMicroseconds(void) {
  UINT64 PerMicrosecond = m_TicksPerSecond / 1000000;
  return (ReadTsc() - m_Start) / (PerMicrosecond != 0 ? PerMicrosecond : 1);
}
