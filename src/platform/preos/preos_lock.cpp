// The pre-OS builds' interface lock: under the firmware or DOS the program
// runs alone, so there is no other run to keep off an interface or a file.
#include "platform/interface_lock.h"

#include <string.h>

INT16 InterfaceLockTake(const char *SimFile, WORD DataPort, WORD CmdPort,
                        InterfaceLockError_T *pError) {
  (void)SimFile;
  memset(pError, 0, sizeof *pError);
  pError->port = DataPort;
  pError->cmdPort = CmdPort;
  return 1;
}

void InterfaceLockRelease(void) {}

INT16 InterfaceLockStillNamed(const char *Path) {
  (void)Path;
  return 1;
}
