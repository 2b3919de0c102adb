#include "port_io.h"

const PlatformBackend_T *g_pPlatform = nullptr;

void PlatformSelect(const PlatformBackend_T *pBackend) { g_pPlatform = pBackend; }

BYTE PortRead8(WORD Port) { return g_pPlatform->read8(Port); }

void PortWrite8(WORD Port, BYTE Value) { g_pPlatform->write8(Port, Value); }

DWORD Sec(void) { return g_pPlatform->sec(); }

INT16 PortAccessAcquire(WORD DataPort, WORD CmdPort, PortAccessError_T *pError) {
  if (g_pPlatform == nullptr) {
    pError->result = PORT_ACCESS_NO_BACKEND;
    return PORT_ACCESS_NO_BACKEND;
  }
  return g_pPlatform->acquire(DataPort, CmdPort, pError);
}
