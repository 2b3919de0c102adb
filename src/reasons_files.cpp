// Reasons about files and the back end: the image, the backup, the --file
// area, the --sim file and the interface's lock.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "FRUFILE.h"
#include "fru_edit.h"
#include "fru_image_check.h"
#include "platform/backend.h"
#include "platform/file_open.h"
#include "platform/signals.h"
#include "reason_text.h"
#include "reasons.h"

/* The words of a failed store: a path of up to PATH_MAX and the words. */
enum { FILE_WORDS_TEXT = FILE_PLACE_SIZE + REASON_TEXT };
// One buffer serves the save, lock and back-end reasons, and each use overwrites the last.
// ReportReason formats into a buffer of its own, so passing this one to it does not make source
// and target overlap.
static char m_FileWords[FILE_WORDS_TEXT];

/* ----------------------------------------------------------------------- */
/* Files                                                                   */

/* "a FIFO", for a name that is not a regular file. */
static const char *FileKindWords(const char *Path) {
  // The kind is looked up by name when the reason is written, so it describes what the path names
  // at that moment.
  switch (FileKind(Path)) {
  case FILE_KIND_DIRECTORY:
    return "a directory";
  case FILE_KIND_FIFO:
    return "a FIFO";
  case FILE_KIND_SOCKET:
    return "a socket";
  case FILE_KIND_CHAR_DEVICE:
    return "a character device";
  case FILE_KIND_BLOCK_DEVICE:
    return "a block device";
  default:
    return "not a regular file";
  }
}

// The cause is not passed in but taken from the file module's status and errno, so Filename must
// be the file of that same load.
void ReportLoadFailure(const char *Filename) {
  int Errno = GetFruFileErrno();
  switch (GetFruFileStatus()) {
  case FRUFILE_OPEN_FAILED:
    // EISDIR gets a sentence that says what is expected instead of the system's own words.
    if (Errno == EISDIR)
      ReportReason("%s is a directory; the image must be a regular file", Filename);
    else
      ReportReason("cannot open %s: %s", Filename, SystemErrorText(Errno));
    break;
  case FRUFILE_NOT_REGULAR:
    ReportReason("%s is %s; the image must be a regular file whose size can be measured", Filename,
                 FileKindWords(Filename));
    break;
  case FRUFILE_SEEK_FAILED:
    ReportReason("%s: cannot seek (%s); the image must be a regular file", Filename,
                 SystemErrorText(Errno));
    break;
  case FRUFILE_NO_LENGTH:
    ReportReason("%s: the length of the file cannot be had (%s)", Filename, SystemErrorText(Errno));
    break;
  case FRUFILE_EMPTY:
    ReportReason("%s is empty", Filename);
    break;
  case FRUFILE_NO_MEMORY:
    ReportReason("out of memory for the image %s", Filename);
    break;
  // A read can end early without a system error. Errno is then 0, both "%s" are empty and the line
  // ends after "holds".
  case FRUFILE_SHORT_READ:
    ReportReason("%s: the read delivered fewer bytes than the file holds%s%s", Filename,
                 Errno != 0 ? ": " : "", Errno != 0 ? SystemErrorText(Errno) : "");
    break;
  // A status without a case prints nothing.
  default:
    break;
  }
}

// 0xFFFFFFFF is a marker and not a length, so it is tested first; otherwise it would be printed as
// 4294967295 bytes.
void ReportImageTooLarge(const char *Filename, DWORD FileSize, WORD AreaSize) {
  if (FileSize == 0xFFFFFFFFUL)
    ReportReason("%s holds 4 GiB or more, the FRU area %u bytes", Filename, (unsigned)AreaSize);
  else
    ReportReason("%s holds %lu bytes, the FRU area %u", Filename, (unsigned long)FileSize,
                 (unsigned)AreaSize);
}

void ReportCheckFailure(const char *Filename, const FruImageProblem_T *pProblem) {
  ReportReason("%s: %s (offset 0x%04lX)", Filename, pProblem->text,
               (unsigned long)pProblem->offset);
}

// The total is not passed in but added up: 3 written and 5 skipped give "3 of 8 pieces written, 5
// already right".
void ReportPiecesWritten(WORD Written, WORD Skipped) {
  ReportReason("%u of %u pieces written, %u already right", (unsigned)Written,
               (unsigned)(Written + Skipped), (unsigned)Skipped);
}

/* "rename failed: Permission denied", for any failed store of a file. */
static void FileWriteWords(const FileWriteError_T *pError, char *Text, size_t Size) {
  // An errno of 0 stands for a write that stored too little without a system error. For
  // FILE_WRITE_INTERRUPTED the same field holds a signal number, so that case leaves Why alone and
  // asks InterruptSignalName.
  const char *Why = pError->sysErrno != 0 ? SystemErrorText(pError->sysErrno) : "short count";
  switch (pError->detail) {
  case FILE_WRITE_DIR_NOT_WRITABLE:
    snprintf(Text, Size,
             "the file is writable but its directory %s is not (%s): the new contents go to a "
             "temporary file beside the old file and replace it only once complete, so that a "
             "failure never costs the old file; make the directory writable or save elsewhere",
             pError->place, Why);
    break;
  case FILE_WRITE_INTERRUPTED:
    // Only an interrupted "replace" may say that the old file is kept. Both formats take the one
    // signal name.
    snprintf(Text, Size,
             strcmp(pError->operation, "replace") == 0
                 ? "stopped by %s before the new contents were in place; the old file is kept"
                 : "stopped by %s while writing",
             InterruptSignalName(pError->sysErrno));
    break;
  // Two places are named because neither content is under the expected name; the user needs both
  // paths to recover.
  case FILE_WRITE_APART:
    snprintf(Text, Size, "%s failed: %s; the old contents are in %s, the new ones in %s",
             pError->operation, Why, pError->place, pError->newPlace);
    break;
  case FILE_WRITE_PARTIAL:
    snprintf(Text, Size,
             "%s failed: %s; the new contents were being written into the file itself, which "
             "now holds part of them",
             pError->operation, Why);
    break;
  case FILE_WRITE_STREAM_CLOSED:
    // The one case that uses descriptor; there is no failed operation or errno to show.
    snprintf(Text, Size, "it stands for descriptor %d, which is not open for writing",
             pError->descriptor);
    break;
  default:
    // An empty place means that no path beyond the one in the caller's line is involved, so "for"
    // is left out.
    if (pError->place[0] != 0)
      snprintf(Text, Size, "%s failed for %s: %s", pError->operation, pError->place, Why);
    else
      snprintf(Text, Size, "%s failed: %s", pError->operation, Why);
    break;
  }
}

void ReportSaveFailure(const char *Filename, const FileWriteError_T *pError) {
  FileWriteWords(pError, m_FileWords, sizeof m_FileWords);
  ReportReason("cannot save the FRU area to %s: %s", Filename, m_FileWords);
}

/* Another run holds the interface, or it cannot be locked. */
static void ReportLockFailure(const char *SimFile, const InterfaceLockError_T *pLock) {
  // What borrows the shared buffer for the name of the interface, which all the cases below print.
  // A simulated run is named by its file, a real one by port and lock file.
  char *What = m_FileWords;
  char Holder[32];
  if (SimFile != NULL)
    snprintf(What, sizeof m_FileWords, "--sim %s", SimFile);
  else
    snprintf(What, sizeof m_FileWords, "the KCS interface at 0x%03X (lock file %s)",
             (unsigned)pLock->port, pLock->path);
  switch (pLock->result) {
  case INTERFACE_LOCK_BUSY:
    // A holder of 0 means that the process is not known.
    if (pLock->holder != 0)
      snprintf(Holder, sizeof Holder, "process %ld", pLock->holder);
    else
      snprintf(Holder, sizeof Holder, "another process");
    // The wait is shown in tenths, cut and not rounded: 2350 ms gives 2 and 350 / 100 = 3, so "2.3
    // seconds".
    ReportReason("%s is in use by %s; waited %lu.%lu seconds for it, nothing was sent (two runs "
                 "at once would spoil each other's transfers)",
                 What, Holder, (unsigned long)(pLock->waitedMs / 1000),
                 (unsigned long)(pLock->waitedMs % 1000 / 100));
    break;
  // sysErrno is a signal number for this result and an errno value in the default case.
  case INTERFACE_LOCK_INTERRUPTED:
    ReportReason("stopped by %s while waiting for %s; nothing was sent",
                 InterruptSignalName(pLock->sysErrno), What);
    break;
  default:
    ReportReason("cannot lock %s: %s; nothing was sent", What, SystemErrorText(pLock->sysErrno));
    break;
  }
}

// Same words as for a failed save, with a promise about the old file added where it holds.
void ReportAreaFileStoreFailure(const char *Filename, const FileWriteError_T *pError) {
  char Why[REASON_TEXT];
  FileWriteWords(pError, Why, sizeof Why);
  // After these two outcomes the old contents are no longer whole under Filename, so the line must
  // not claim that the file keeps them. A new detail that also disturbs the file belongs in this
  // test.
  if (pError->detail == FILE_WRITE_APART || pError->detail == FILE_WRITE_PARTIAL)
    ReportReason("cannot store the edited FRU area in %s: %s", Filename, Why);
  else
    ReportReason("cannot store the edited FRU area in %s: %s; the file keeps its old contents",
                 Filename, Why);
}

void ReportAreaFileChanged(const char *Filename, DWORD Size, DWORD Expected) {
  ReportReason("%s holds %lu bytes after the edit, %lu were stored", Filename, (unsigned long)Size,
               (unsigned long)Expected);
}

// Each failure fills its own part of the result: sysErrno for opening, size for a bad size, lock
// for a held interface and write for a failed store. The case must read only the part that goes
// with it.
void ReportBackendFailure(const char *SimFile, const BackendResult_T *pResult) {
  switch (pResult->failure) {
  case BACKEND_SIM_OPEN:
    ReportReason("--sim %s: cannot open: %s", SimFile, SystemErrorText(pResult->sysErrno));
    break;
  case BACKEND_SIM_NOT_REGULAR:
    ReportReason("--sim %s is %s; the simulated FRU area must be a regular file", SimFile,
                 FileKindWords(SimFile));
    break;
  case BACKEND_SIM_READ:
    ReportReason("--sim %s: cannot read it", SimFile);
    break;
  // A size of 0 is reported as "none", any other refused size as "more".
  case BACKEND_SIM_SIZE:
    ReportReason("--sim %s: the simulated FRU area must hold 1 to 65535 bytes, the file has %s",
                 SimFile, pResult->size == 0 ? "none" : "more");
    break;
  // SimFile may be null here, unlike in the --sim cases; ReportLockFailure then names the KCS
  // interface.
  case BACKEND_LOCKED:
    ReportLockFailure(SimFile, &pResult->lock);
    break;
  case BACKEND_SIM_STORE: {
    FileWriteWords(&pResult->write, m_FileWords, sizeof m_FileWords);
    ReportReason("--sim %s: cannot store the simulated FRU area: %s", SimFile, m_FileWords);
    break;
  }
  // Any other value prints nothing.
  default:
    break;
  }
}

/* ----------------------------------------------------------------------- */
/* Verification and the rest                                               */

void ReportAreaMismatch(BOOL Saved, DWORD FirstOffset, BYTE Read, BYTE Expected, DWORD Differing,
                        DWORD Size) {
  // Expected is the first read when Saved is set and the image's byte otherwise, so the two texts
  // print the bytes in opposite order. With Expected 0x41 and Read 0x42 the first says "0x41, then
  // 0x42", the second "0x42 read, 0x41 written".
  if (Saved)
    ReportReason("a second read of the area differs from the first at offset 0x%04lX (0x%02X, "
                 "then 0x%02X); %lu of %lu bytes differ, so the BMC's reads cannot be trusted "
                 "and the backup file was left as it was",
                 (unsigned long)FirstOffset, (unsigned)Expected, (unsigned)Read,
                 (unsigned long)Differing, (unsigned long)Size);
  else
    ReportReason("the area differs from the image at offset 0x%04lX (0x%02X read, 0x%02X "
                 "written); %lu of %lu bytes differ",
                 (unsigned long)FirstOffset, (unsigned)Read, (unsigned)Expected,
                 (unsigned long)Differing, (unsigned long)Size);
}

// ForWhat completes the sentence, so it should be a noun phrase such as "the edited image".
void ReportOutOfMemory(const char *ForWhat) { ReportReason("out of memory for %s", ForWhat); }
