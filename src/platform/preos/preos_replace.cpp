#include "platform/preos/preos_replace.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/signals.h"

static INT16 Fail(FileWriteError_T *pError, const char *Operation, int Errno, INT16 Detail) {
  pError->operation = Operation;
  pError->sysErrno = Errno;
  pError->detail = Detail;
  return 0;
}

INT16 ReplaceWholeFile(const ReplaceOps_T *pOps, const char *Path, const BYTE *pData, DWORD Size,
                       FileWriteError_T *pError) {
  /* The two names live in the record, for its notes. */
  char *New = pError->newName, *Old = pError->oldName;
  int Breaks = InterruptCount();
  int Error, HadOld;
  const char *Operation = "create";

  memset(pError, 0, sizeof *pError);
  if (pOps->derive(Path, 'N', New, sizeof pError->newName) != 0 ||
      pOps->derive(Path, 'O', Old, sizeof pError->oldName) != 0)
    return Fail(pError, "create", ENAMETOOLONG, FILE_WRITE_PLAIN);
  HadOld = pOps->exists(Path);

  /* What an interrupted save left: the old name is moved out of the way
     only where Path holds a complete file, so its bytes are never the only
     copy that goes. */
  if (pOps->exists(Old)) {
    if (HadOld) {
      pError->notes |= FILE_NOTE_STALE_OLD_DELETED;
      if ((Error = pOps->remove(Old)) != 0)
        return Fail(pError, "delete", Error, FILE_WRITE_PLAIN);
    } else {
      pError->notes |= FILE_NOTE_STALE_OLD_KEPT;
    }
  }
  if (pOps->exists(New))
    pError->notes |= FILE_NOTE_STALE_NEW_REPLACED;

  if ((Error = pOps->writeNew(New, pData, Size, &Operation)) != 0)
    return Fail(pError, Operation, Error, FILE_WRITE_PLAIN);
  if (InterruptCount() != Breaks) {
    pOps->remove(New);
    return Fail(pError, "replace", InterruptSignal(), FILE_WRITE_INTERRUPTED);
  }
  if (HadOld && (Error = pOps->rename(Path, Old)) != 0) {
    pOps->remove(New);
    return Fail(pError, "rename", Error, FILE_WRITE_PLAIN);
  }
  if ((Error = pOps->rename(New, Path)) != 0) {
    /* The old file back under its name, or both named. */
    if (!HadOld || pOps->rename(Old, Path) == 0) {
      pOps->remove(New);
      return Fail(pError, "rename", Error, FILE_WRITE_PLAIN);
    }
    snprintf(pError->place, sizeof pError->place, "%s", Old);
    snprintf(pError->newPlace, sizeof pError->newPlace, "%s", New);
    return Fail(pError, "rename", Error, FILE_WRITE_APART);
  }
  if (HadOld && pOps->remove(Old) != 0)
    pError->notes |= FILE_NOTE_OLD_NOT_DELETED;
  return 1;
}
