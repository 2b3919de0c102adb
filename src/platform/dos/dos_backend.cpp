// The back end of the DOS build: the real ports, reached with IN and OUT
// (real mode and V86 mode under a memory manager give a program the KCS
// ports), or the simulated BMC of --sim.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <errno.h>

#include "../backend.h"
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

/* The --sim file: its name and the area as loaded, to tell a changed one. */
static const char *m_pSimPath = NULL;
static LPBYTE m_pLoaded = NULL;
static DWORD m_LoadedSize = 0;

static INT16 Refuse(BackendResult_T *pResult, INT16 Failure, int SysErrno, DWORD Size) {
  pResult->failure = Failure;
  pResult->sysErrno = SysErrno;
  pResult->size = Size;
  return 0;
}

enum { MAX_SIM_AREA = 65535 };

/* Loads the whole file, 1 to 65535 bytes, into m_pLoaded. */
static INT16 LoadArea(const char *Path, BackendResult_T *pResult) {
  FILE *pFile = fopen(Path, "rb");
  long Length;
  if (pFile == NULL)
    return Refuse(pResult, BACKEND_SIM_OPEN, errno, 0);
  if (fseek(pFile, 0L, SEEK_END) != 0 || (Length = ftell(pFile)) < 0 ||
      fseek(pFile, 0L, SEEK_SET) != 0) {
    fclose(pFile);
    return Refuse(pResult, BACKEND_SIM_READ, errno, 0);
  }
  if (Length == 0 || Length > MAX_SIM_AREA) {
    fclose(pFile);
    return Refuse(pResult, BACKEND_SIM_SIZE, 0, Length == 0 ? 0 : MAX_SIM_AREA + 1);
  }
  m_pLoaded = (LPBYTE)malloc((size_t)Length);
  if (m_pLoaded == NULL || fread(m_pLoaded, 1, (size_t)Length, pFile) != (size_t)Length) {
    fclose(pFile);
    return Refuse(pResult, BACKEND_SIM_READ, m_pLoaded == NULL ? ENOMEM : errno, 0);
  }
  fclose(pFile);
  m_LoadedSize = (DWORD)Length;
  return 1;
}

/* DOS runs one program at a time: there is no other run to lock out. */
INT16 BackendOpen(const char *SimFile, WORD DataPort, BackendResult_T *pResult) {
  (void)DataPort;
  memset(pResult, 0, sizeof *pResult);
  if (SimFile == NULL)
    return 1;
  if (!LoadArea(SimFile, pResult))
    return 0;
  if (!DosSimStart(m_pLoaded, m_LoadedSize))
    return Refuse(pResult, BACKEND_SIM_READ, ENOMEM, 0);
  m_pSimPath = SimFile;
  return 1;
}

INT16 BackendClose(BackendResult_T *pResult) {
  const BYTE *pArea;
  DWORD Size;
  INT16 Stored = 1;
  memset(pResult, 0, sizeof *pResult);
  if (m_pSimPath == NULL)
    return 1;
  pArea = DosSimArea(&Size);
  if (Size != m_LoadedSize || memcmp(pArea, m_pLoaded, Size) != 0) {
    if (!WriteWholeFile(m_pSimPath, pArea, Size, &pResult->write)) {
      pResult->failure = BACKEND_SIM_STORE;
      Stored = 0;
    }
  }
  DosSimStop();
  free(m_pLoaded);
  m_pLoaded = NULL;
  m_pSimPath = NULL;
  return Stored;
}
