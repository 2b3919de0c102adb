// The UEFI back end: the real ports, reached directly. Under the firmware
// nothing asks for permission and no OS driver can hold the ports; the
// firmware keeps no record of who uses an I/O range that could be asked.
// The simulated BMC of --sim is not part of this build (the Linux and DOS
// builds carry it): the option is refused.
#include <errno.h>
#include <string.h>

#include "../backend.h"
#include "../io_access.h"

BOOL g_PortsDirect = 1;

INT16 PortAccessAcquire(WORD DataPort, WORD CmdPort, PortAccessError_T *pError) {
  (void)DataPort;
  (void)CmdPort;
  memset(pError, 0, sizeof *pError);
  return PORT_ACCESS_OK;
}

/* With g_PortsDirect always 1, io_access.h reaches these never; they are the
   same real ports for completeness. */
BYTE BackendRead8(WORD Port) { return X86In8(Port); }
void BackendWrite8(WORD Port, BYTE Value) { X86Out8(Port, Value); }
DWORD BackendSeconds(void) { return DirectSeconds(); }

/* One program runs at a time under the firmware: no lock on the interface. */
INT16 BackendOpen(const char *SimFile, WORD DataPort, BackendResult_T *pResult) {
  (void)DataPort;
  memset(pResult, 0, sizeof *pResult);
  if (SimFile != NULL) {
    pResult->failure = BACKEND_SIM_OPEN;
    pResult->sysErrno = ENOSYS; /* "Function not implemented" */
    return 0;
  }
  return 1;
}

INT16 BackendClose(BackendResult_T *pResult) {
  memset(pResult, 0, sizeof *pResult);
  return 1;
}
