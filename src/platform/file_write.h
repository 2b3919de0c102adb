// Storing a whole file safely: what the front end calls on every platform
// (Linux: file_replace.cpp; the pre-OS builds: their own).
#ifndef VUDARIDO_FILE_WRITE_H
#define VUDARIDO_FILE_WRITE_H

#include "../types.h"

typedef struct FileWriteError_T {
  const char *operation; /* what failed: "create", "write", "flush", "close", "rename", ... */
  int sysErrno;          /* the OS's error; 0 when a count came out short */
} FileWriteError_T;

/* Stores Size bytes at pData as the whole of Path. A regular file (or a new
   one) is written to a temporary file beside it, flushed to disk and renamed
   into place, so on any failure an existing file keeps its old contents and no
   partial file is left; a replaced file keeps its permission bits, a new one
   gets those a plain create gives. Anything else (a device, a pipe) is written
   directly. Returns 1 on success, 0 with *pError filled. */
INT16 WriteWholeFile(const char *Path, const BYTE *pData, DWORD Size, FileWriteError_T *pError);

#endif
