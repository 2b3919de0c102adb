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

/* Makes pBackend (may be null) the back end of the process. The platform's
   own ports make g_PortsDirect 1, so that the KCS code reaches them inline. */
void PlatformSelect(const PlatformBackend_T *pBackend);
/* The back end selected, or null. */
const PlatformBackend_T *PlatformSelected(void);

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

/* What a platform supplies below the back end; backend.cpp, written once,
   does the rest (the choice, the order of lock and load, the close). */
typedef struct SimBackend_T {
  /* Loads the --sim file (SimFileLoad) and makes a simulated BMC holding it
     the back end: 1, or 0 with *pResult saying why and nothing kept. */
  INT16 (*open)(const char *SimFile, BackendResult_T *pResult);
  /* Stores its area back (SimFileStore) and ends it; the back end is none
     again. 1, or 0 with *pResult saying why. */
  INT16 (*close)(BackendResult_T *pResult);
} SimBackend_T;
typedef struct PlatformBottom_T {
  const PlatformBackend_T *ports; /* the machine's own I/O ports */
  /* As InterfaceLockTake and InterfaceLockRelease; null where one program
     runs at a time and there is nobody to lock out. */
  INT16 (*lock)(const char *SimFile, WORD DataPort, WORD CmdPort, InterfaceLockError_T *pError);
  void (*unlock)(void);
  const SimBackend_T *sim; /* null: the build carries no simulated BMC */
} PlatformBottom_T;
/* This platform's (src/platform/linux/ports.cpp, dos/dos_backend.cpp,
   uefi/uefi_ports.cpp). */
extern const PlatformBottom_T PLATFORM_BOTTOM;
/* The simulated BMC of --sim behind plain types (sim_backend.cpp), for the
   builds that carry it. */
extern const SimBackend_T SIM_BACKEND;

/* With SimFile null: real ports, unless a back end was already selected (as
   tests do). With a file: a simulated BMC answering at the configured ports,
   its device 0 loaded from the file (1 to 65535 bytes). Either way the
   interface is locked first (interface_lock.h; the real one by its two ports
   DataPort and CmdPort), so that no other run drives it until BackendClose.
   1, or 0 with *pResult saying why. */
INT16 BackendOpen(const char *SimFile, WORD DataPort, WORD CmdPort, BackendResult_T *pResult);

/* Ends the run's use of the back end. For a simulated BMC, what was written
   into its area is stored back into the file (atomically, and only when it
   changed), and the interface's lock is released. 1, or 0 with *pResult
   saying why. */
INT16 BackendClose(BackendResult_T *pResult);

#endif
