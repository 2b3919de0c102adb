// The --sim file: its area loaded whole and stored back when a run changed
// it. Written once for every build that carries the simulated BMC.
#ifndef VUDARIDO_SIM_FILE_H
#define VUDARIDO_SIM_FILE_H

#include "platform/backend.h"
#include "types.h"

enum { SIM_AREA_MAX = 65535 };

typedef struct SimFile_T {
  const char *path; /* as given; it must outlive the run */
  BYTE *pLoaded;    /* the bytes as loaded (malloc), to tell a changed area */
  DWORD size;
} SimFile_T;

/* Loads Path whole: a regular file of 1 to 65535 bytes (a FIFO or device is
   refused before it is opened). 1, or 0 with *pResult saying why
   (BACKEND_SIM_OPEN, _NOT_REGULAR, _READ, _SIZE) and nothing kept. */
INT16 SimFileLoad(const char *Path, SimFile_T *pFile, BackendResult_T *pResult);

/* Stores Size bytes at pArea into the file (WriteWholeFile) when they differ
   from what was loaded, then frees what SimFileLoad kept. 1, or 0 with
   *pResult saying why (BACKEND_SIM_STORE). */
INT16 SimFileStore(SimFile_T *pFile, const BYTE *pArea, DWORD Size, BackendResult_T *pResult);

#endif
