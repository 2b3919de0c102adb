#include "sim/sim_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/file_open.h"

static INT16 Refuse(BackendResult_T *pResult, INT16 Failure, int SysErrno, DWORD Size) {
  pResult->failure = Failure;
  pResult->sysErrno = SysErrno;
  pResult->size = Size;
  return 0;
}

INT16 SimFileLoad(const char *Path, SimFile_T *pFile, BackendResult_T *pResult) {
  INT16 OpenResult;
  int OpenErrno, ReadErrno;
  size_t Size = 0, n;
  FILE *pStream = OpenRegularFile(Path, &OpenResult, &OpenErrno);
  BYTE *pBytes;
  memset(pFile, 0, sizeof *pFile);
  if (pStream == NULL && OpenResult == REGULAR_OPEN_EMPTY)
    return Refuse(pResult, BACKEND_SIM_SIZE, 0, 0);
  if (pStream == NULL)
    return Refuse(pResult,
                  OpenResult == REGULAR_OPEN_NOT_REGULAR ? BACKEND_SIM_NOT_REGULAR
                                                         : BACKEND_SIM_OPEN,
                  OpenErrno, 0);
  /* One byte more than an area holds tells a file that is too large. */
  pBytes = (BYTE *)malloc(SIM_AREA_MAX + 1);
  if (pBytes == NULL) {
    fclose(pStream);
    return Refuse(pResult, BACKEND_SIM_READ, ENOMEM, 0);
  }
  while (Size <= SIM_AREA_MAX &&
         (n = fread(pBytes + Size, 1, SIM_AREA_MAX + 1 - Size, pStream)) > 0)
    Size += n;
  ReadErrno = ferror(pStream) != 0 ? (errno != 0 ? errno : EIO) : 0;
  fclose(pStream);
  if (ReadErrno != 0 || Size == 0 || Size > SIM_AREA_MAX) {
    free(pBytes);
    if (ReadErrno != 0)
      return Refuse(pResult, BACKEND_SIM_READ, ReadErrno, 0);
    return Refuse(pResult, BACKEND_SIM_SIZE, 0, Size == 0 ? 0 : SIM_AREA_MAX + 1);
  }
  pFile->path = Path;
  pFile->pLoaded = pBytes;
  pFile->size = (DWORD)Size;
  return 1;
}

INT16 SimFileStore(SimFile_T *pFile, const BYTE *pArea, DWORD Size, BackendResult_T *pResult) {
  INT16 Stored = 1;
  if (Size != pFile->size || memcmp(pArea, pFile->pLoaded, Size) != 0) {
    if (!WriteWholeFile(pFile->path, pArea, Size, &pResult->write)) {
      pResult->failure = BACKEND_SIM_STORE;
      Stored = 0;
    }
  }
  free(pFile->pLoaded);
  memset(pFile, 0, sizeof *pFile);
  return Stored;
}
