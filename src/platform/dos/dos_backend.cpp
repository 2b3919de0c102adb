// The back end of the DOS build: the real ports, reached with IN and OUT
// (real mode and V86 mode under a memory manager give a program the KCS
// ports), or the simulated BMC of --sim.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <errno.h>

#include "../backend.h"
#include "../sim_file.h"
#include "dos_clock.h"
#include "dos_machine.h"
#include "dos_sim.h"

BOOL g_PortsDirect = 1;
static const PlatformBackend_T *m_pPlatform = NULL;
static DosClock_T m_Clock;

DWORD DirectSeconds(void) { return DosClockSeconds(&m_Clock, DosBiosTicks()); }

void PlatformSelect(const PlatformBackend_T *pBackend) {
  m_pPlatform = pBackend;
  g_PortsDirect = pBackend == NULL;
}

const PlatformBackend_T *PlatformSelected(void) { return m_pPlatform; }

BYTE BackendRead8(WORD Port) {
  return m_pPlatform != NULL ? m_pPlatform->read8(Port) : X86In8(Port);
}

void BackendWrite8(WORD Port, BYTE Value) {
  if (m_pPlatform != NULL)
    m_pPlatform->write8(Port, Value);
  else
    X86Out8(Port, Value);
}

DWORD BackendSeconds(void) { return m_pPlatform != NULL ? m_pPlatform->sec() : DirectSeconds(); }

INT16 PortAccessAcquire(WORD DataPort, WORD CmdPort, PortAccessError_T *pError) {
  if (m_pPlatform != NULL)
    return m_pPlatform->acquire(DataPort, CmdPort, pError);
  return PORT_ACCESS_OK; /* DOS leaves every port to the program */
}

/* The --sim file, loaded. */
static SimFile_T m_SimFile;

/* DOS runs one program at a time: there is no other run to lock out. */
INT16 BackendOpen(const char *SimFile, WORD DataPort, BackendResult_T *pResult) {
  (void)DataPort;
  memset(pResult, 0, sizeof *pResult);
  if (SimFile == NULL)
    return 1;
  if (!SimFileLoad(SimFile, &m_SimFile, pResult))
    return 0;
  if (!DosSimStart(m_SimFile.pLoaded, m_SimFile.size)) {
    free(m_SimFile.pLoaded);
    memset(&m_SimFile, 0, sizeof m_SimFile);
    pResult->failure = BACKEND_SIM_READ;
    pResult->sysErrno = ENOMEM;
    return 0;
  }
  return 1;
}

INT16 BackendClose(BackendResult_T *pResult) {
  const BYTE *pArea;
  DWORD Size;
  INT16 Stored;
  memset(pResult, 0, sizeof *pResult);
  if (m_SimFile.path == NULL)
    return 1;
  pArea = DosSimArea(&Size);
  Stored = SimFileStore(&m_SimFile, pArea, Size, pResult);
  DosSimStop();
  return Stored;
}
