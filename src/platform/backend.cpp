// The back end, written once for every platform: which record the port
// access of io_access.h reaches, the real ports or the simulated BMC of
// --sim, and the order in which the interface is locked, loaded and stored.
// Each platform supplies only its bottom (PLATFORM_BOTTOM): its ports, its
// lock and its simulated BMC, or the lack of them.
#include "backend.h"

#include <errno.h>
#include <string.h>

static const PlatformBackend_T *m_pPlatform = NULL;
BOOL g_PortsDirect = 0;
/* 1 while the simulated BMC of --sim is the back end. */
static BOOL m_SimOpen = 0;

void PlatformSelect(const PlatformBackend_T *pBackend) {
  m_pPlatform = pBackend;
  g_PortsDirect = pBackend != NULL && pBackend == PLATFORM_BOTTOM.ports;
}

const PlatformBackend_T *PlatformSelected(void) { return m_pPlatform; }

// Every back end but the real ports is reached through the record; with none
// selected the ports read as a bus without a device would.
BYTE BackendRead8(WORD Port) { return m_pPlatform != NULL ? m_pPlatform->read8(Port) : 0xFF; }

void BackendWrite8(WORD Port, BYTE Value) {
  if (m_pPlatform != NULL)
    m_pPlatform->write8(Port, Value);
}

DWORD BackendSeconds(void) { return m_pPlatform != NULL ? m_pPlatform->sec() : DirectSeconds(); }

INT16 PortAccessAcquire(WORD DataPort, WORD CmdPort, PortAccessError_T *pError) {
  if (m_pPlatform == NULL) {
    pError->result = PORT_ACCESS_NO_BACKEND;
    return PORT_ACCESS_NO_BACKEND;
  }
  return m_pPlatform->acquire(DataPort, CmdPort, pError);
}

static INT16 Refuse(BackendResult_T *pResult, INT16 Failure, int SysErrno) {
  pResult->failure = Failure;
  pResult->sysErrno = SysErrno;
  return 0;
}

static INT16 Lock(const char *SimFile, WORD DataPort, WORD CmdPort, BackendResult_T *pResult) {
  if (PLATFORM_BOTTOM.lock == NULL ||
      PLATFORM_BOTTOM.lock(SimFile, DataPort, CmdPort, &pResult->lock))
    return 1;
  return Refuse(pResult, BACKEND_LOCKED, pResult->lock.sysErrno);
}

static void Unlock(void) {
  if (PLATFORM_BOTTOM.unlock != NULL)
    PLATFORM_BOTTOM.unlock();
}

INT16 BackendOpen(const char *SimFile, WORD DataPort, WORD CmdPort, BackendResult_T *pResult) {
  memset(pResult, 0, sizeof *pResult);
  if (SimFile == NULL) {
    if (m_pPlatform == NULL)
      PlatformSelect(PLATFORM_BOTTOM.ports);
    // A back end a test selected is nobody else's.
    if (m_pPlatform == PLATFORM_BOTTOM.ports)
      return Lock(NULL, DataPort, CmdPort, pResult);
    return 1;
  }
  if (PLATFORM_BOTTOM.sim == NULL)
    return Refuse(pResult, BACKEND_SIM_OPEN, ENOSYS); /* "Function not implemented" */
  // Locked before it is loaded: the area loaded is the one this run stores
  // back, with no other run's store in between.
  if (!Lock(SimFile, DataPort, CmdPort, pResult))
    return 0;
  if (!PLATFORM_BOTTOM.sim->open(SimFile, pResult)) {
    Unlock();
    return 0;
  }
  m_SimOpen = 1;
  return 1;
}

INT16 BackendClose(BackendResult_T *pResult) {
  INT16 Stored = 1;
  memset(pResult, 0, sizeof *pResult);
  if (m_SimOpen) {
    m_SimOpen = 0;
    Stored = PLATFORM_BOTTOM.sim->close(pResult);
  }
  Unlock();
  return Stored;
}
