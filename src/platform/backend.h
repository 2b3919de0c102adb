// The back end: real ports or a simulated BMC, chosen once at start-up and
// held in one process-wide record that the port access of io_access.h uses.
#ifndef VUDARIDO_BACKEND_H
#define VUDARIDO_BACKEND_H

#include "../types.h"
#include "file_write.h"
#include "interface_lock.h"
#include "io_access.h"

typedef struct PlatformBackend_T {
  BYTE (*read8)(WORD port);
  void (*write8)(WORD port, BYTE value);
  DWORD (*sec)(void); /* whole seconds of a monotonic time base */
  /* As PortAccessAcquire: access to exactly these two ports, or a reason. */
  INT16 (*acquire)(WORD dataPort, WORD cmdPort, PortAccessError_T *pError);
} PlatformBackend_T;

/* Makes pBackend (may be null) the back end of the process. */
void PlatformSelect(const PlatformBackend_T *pBackend);
/* The back end selected, or null. */
const PlatformBackend_T *PlatformSelected(void);
/* Real I/O ports of this machine. */
const PlatformBackend_T *LinuxPortsBackend(void);

/* Why BackendOpen or BackendClose failed; the front end words it. */
enum BackendFailure_E {
  BACKEND_OK = 0,
  BACKEND_SIM_OPEN,        /* the --sim file cannot be opened (sysErrno) */
  BACKEND_SIM_NOT_REGULAR, /* it is a FIFO, socket or device: refused before the open */
  BACKEND_SIM_READ,        /* reading it failed */
  BACKEND_SIM_SIZE,        /* it holds no byte, or more than 65535 (size: 0 or 65536) */
  BACKEND_SIM_STORE,       /* storing the simulated area back failed (write) */
  BACKEND_LOCKED           /* another run holds the interface, or it cannot be locked (lock) */
};
typedef struct BackendResult_T {
  INT16 failure; /* BackendFailure_E */
  int sysErrno;
  DWORD size;
  FileWriteError_T write;
  InterfaceLockError_T lock;
} BackendResult_T;

/* With SimFile null: real ports, unless a back end was already selected (as
   tests do). With a file: a simulated BMC answering at the configured ports,
   its device 0 loaded from the file (1 to 65535 bytes). Either way the
   interface is locked first (interface_lock.h; the real one by its data port
   DataPort), so that no other run drives it until BackendClose. 1, or 0 with
   *pResult saying why. */
INT16 BackendOpen(const char *SimFile, WORD DataPort, BackendResult_T *pResult);

/* Ends the run's use of the back end. For a simulated BMC, what was written
   into its area is stored back into the file (atomically, and only when it
   changed), and the interface's lock is released. 1, or 0 with *pResult
   saying why. */
INT16 BackendClose(BackendResult_T *pResult);

#endif
