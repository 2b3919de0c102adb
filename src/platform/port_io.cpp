/*
 * Holds the one selected back end and passes acquire requests to it; selecting the Linux record
 * also sets the flag that the inline accessors test.
 */
#include "port_io.h"

const PlatformBackend_T *g_pPlatform = nullptr;

BOOL g_PortsDirect = 0;

void PlatformSelect(const PlatformBackend_T *pBackend) {
  g_pPlatform = pBackend;
  g_PortsDirect = pBackend != nullptr && pBackend == LinuxPortsBackend();
}

INT16 PortAccessAcquire(WORD DataPort, WORD CmdPort, PortAccessError_T *pError) {
  if (g_pPlatform == nullptr) {
    pError->result = PORT_ACCESS_NO_BACKEND;
    return PORT_ACCESS_NO_BACKEND;
  }
  return g_pPlatform->acquire(DataPort, CmdPort, pError);
}
