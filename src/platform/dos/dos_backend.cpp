// The DOS build's bottom of the back end: the real ports, reached with IN and
// OUT (real mode and V86 mode under a memory manager give a program the KCS
// ports), and the simulated BMC of --sim. DOS runs one program at a time:
// there is no other run to lock out.
#include <string.h>

#include "../backend.h"
#include "dos_clock.h"
#include "dos_machine.h"

static DosClock_T m_Clock;

DWORD DirectSeconds(void) { return DosClockSeconds(&m_Clock, DosBiosTicks()); }

/* The record's entries; the KCS code reaches the ports inline (io_access.h). */
static BYTE DosRead8(WORD Port) { return X86In8(Port); }
static void DosWrite8(WORD Port, BYTE Value) { X86Out8(Port, Value); }

/* DOS leaves every port to the program. */
static INT16 DosAcquire(WORD DataPort, WORD CmdPort, PortAccessError_T *pError) {
  (void)DataPort;
  (void)CmdPort;
  memset(pError, 0, sizeof *pError);
  return PORT_ACCESS_OK;
}

static const PlatformBackend_T m_Ports = {DosRead8, DosWrite8, DirectSeconds, DosAcquire};

const PlatformBottom_T PLATFORM_BOTTOM = {&m_Ports, NULL, NULL, &SIM_BACKEND};
