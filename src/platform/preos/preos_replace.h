// Replacing a whole file where the file system cannot rename over an existing
// name (FAT under the UEFI shell and DOS), with a complete file under a name
// the tool knows at every moment. Written once over a few file primitives
// that each pre-OS platform supplies.
#ifndef VUDARIDO_PREOS_REPLACE_H
#define VUDARIDO_PREOS_REPLACE_H

#include <stddef.h>

#include "types.h"
#include "platform/file_write.h"

/* The file primitives a replacement needs; each returns 0 or an errno value. */
typedef struct ReplaceOps_T {
  /* Creates (or truncates) Path and writes Size bytes to it, flushed to disk
     and closed; on failure *pOperation says which step failed ("create",
     "write", "flush", "close") and nothing is left under Path. */
  int (*writeNew)(const char *Path, const BYTE *pData, DWORD Size, const char **pOperation);
  int (*rename)(const char *From, const char *To); /* To must not exist */
  int (*remove)(const char *Path);
  int (*exists)(const char *Path); /* 1 or 0 */
  /* The names beside Path that hold the new bytes (Which 'N') and the old
     ones (Which 'O') while the replacement runs; 0, or ENAMETOOLONG. */
  int (*derive)(const char *Path, char Which, char *pName, size_t Size);
} ReplaceOps_T;

enum { REPLACE_NAME_SIZE = 280 };

/* Stores the bytes as the whole of Path: they are written under the new
   name, the old file is renamed aside to the old name, the new one takes
   Path, and the old one is deleted. A Ctrl-C (signals.h) that arrives
   before the old file is moved aside stops it with the old file kept.
   Leftovers of an interrupted save under the two names, and an old file
   that could not be deleted, are noted in pError->notes (oldName and
   newName name the two). On failure *pError says what failed, and, when the bytes
   are no longer where they were (FILE_WRITE_APART), which files hold the old
   and the new ones. Nothing is printed. 1, or 0. */
INT16 ReplaceWholeFile(const ReplaceOps_T *pOps, const char *Path, const BYTE *pData, DWORD Size,
                       FileWriteError_T *pError);

#endif
