// Reasons about files and the back end: the image, the backup, the --file
// area, the --sim file and the interface's lock.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "builds.h"
#include "fru/fru_edit.h"
#include "fru/fru_image_check.h"
#include "platform/backend.h"
#include "platform/file_open.h"
#include "platform/signals.h"
#include "reports/reason_text.h"
#include "reports/reasons.h"
#include "steps/FRUFILE.h"
#include "steps/area_verify.h"

/* The words of a failed store: a path of up to PATH_MAX and the words. */
enum { FILE_WORDS_TEXT = FILE_PLACE_SIZE + REASON_TEXT };
// One buffer shared by the reporters below, which fill it and pass it on at once as the subject or
// the cause of a message. Its text lasts until the next of them runs. ReportLockWords and
// ReportUnsafeLock may receive it as What, so neither may write into it.
static char m_FileWords[FILE_WORDS_TEXT];

/* ----------------------------------------------------------------------- */
/* Files                                                                   */

/* "a FIFO", for a name that is not a regular file. */
static const char *KindWords(INT16 Kind) {
  // The words follow "is" in the callers' sentences, so they carry their own article.
  // FILE_KIND_NONE has no case and ends in the default; ReportUnsafeLock gives it other words
  // before it gets here.
  switch (Kind) {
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

// Asks for the kind anew when the message is made, so the words describe what Path is now, which
// can differ from what the failed open met.
static const char *FileKindWords(const char *Path) { return KindWords(FileKind(Path)); }

// Takes the cause from the status and error number that the file module keeps, not from
// parameters. It therefore has to be called before another load replaces them, and with the name
// that load was given.
void ReportLoadFailure(const char *Filename) {
  int Errno = GetFruFileErrno();
  switch (GetFruFileStatus()) {
  case FRUFILE_OPEN_FAILED:
    // A directory can show up as a failed open with EISDIR. It gets the tag of
    // FRUFILE_NOT_REGULAR, so that a reader of the tags sees one reason for a directory however it
    // was found.
    if (Errno == EISDIR)
      ReportFailure(ReasonWithErrno(REASON_FILE_NOT_REGULAR, Errno),
                    "%s is a directory; the image must be a regular file", Filename);
    else
      ReportFailure(ReasonWithErrno(REASON_FILE_OPEN, Errno), "cannot open %s: %s", Filename,
                    SystemErrorText(Errno));
    break;
  case FRUFILE_NOT_REGULAR:
    ReportFailure(ReasonOf(REASON_FILE_NOT_REGULAR),
                  "%s is %s; the image must be a regular file whose size can be measured", Filename,
                  FileKindWords(Filename));
    break;
  case FRUFILE_SEEK_FAILED:
    ReportFailure(ReasonWithErrno(REASON_FILE_READ, Errno),
                  "%s: cannot seek (%s); the image must be a regular file", Filename,
                  SystemErrorText(Errno));
    break;
  case FRUFILE_NO_LENGTH:
    ReportFailure(ReasonWithErrno(REASON_FILE_READ, Errno),
                  "%s: the length of the file cannot be had (%s)", Filename,
                  SystemErrorText(Errno));
    break;
  case FRUFILE_EMPTY:
    ReportFailure(ReasonOf(REASON_FILE_EMPTY), "%s is empty", Filename);
    break;
  case FRUFILE_NO_MEMORY:
    ReportFailure(ReasonOf(REASON_OUT_OF_MEMORY), "out of memory for the image %s", Filename);
    break;
  // A read may come up short without a system error, for example when the file shrank after it was
  // measured. Errno is 0 then, and both the colon and the error text are left out.
  case FRUFILE_SHORT_READ:
    ReportFailure(ReasonWithErrno(REASON_FILE_READ, Errno),
                  "%s: the read delivered fewer bytes than the file holds%s%s", Filename,
                  Errno != 0 ? ": " : "", Errno != 0 ? SystemErrorText(Errno) : "");
    break;
  // A status without a case prints nothing, so a new kind of failure would pass in silence until
  // it has its own words here.
  default:
    break;
  }
}

void ReportImageTooLarge(const char *Filename, DWORD FileSize, WORD AreaSize) {
  // The highest 32-bit number is both a possible size and the mark for a size that does not fit,
  // so the number alone cannot decide. A file of exactly 4294967295 bytes fails the second test
  // and is reported with its count.
  if (FileSize == 0xFFFFFFFFUL && FruFileBeyond32Bits())
    ReportFailure(ReasonOf(REASON_IMAGE_TOO_LARGE), "%s holds 4 GiB or more, the FRU area %u bytes",
                  Filename, (unsigned)AreaSize);
  else
    ReportFailure(ReasonOf(REASON_IMAGE_TOO_LARGE), "%s holds %lu bytes, the FRU area %u", Filename,
                  (unsigned long)FileSize, (unsigned)AreaSize);
}

void ReportCheckFailure(const char *Filename, const FruImageProblem_T *pProblem) {
  ReportFailure(ReasonOf(REASON_IMAGE_CHECK), "%s: %s (offset 0x%04lX)", Filename, pProblem->text,
                (unsigned long)pProblem->offset);
}

// The total is the sum of both counts: 3 written and 5 skipped give "3 of 8 pieces written, 5
// already right".
void ReportPiecesWritten(WORD Written, WORD Skipped) {
  ReportNote("%u of %u pieces written, %u already right", (unsigned)Written,
             (unsigned)(Written + Skipped), (unsigned)Skipped);
}

/* "rename failed: Permission denied", for any failed store of a file. */
static void FileWriteWords(const FileWriteError_T *pError, char *Text, size_t Size) {
  // Zero means that the system gave no error and the write merely came up short. For
  // FILE_WRITE_INTERRUPTED the same field holds a signal number, so that case leaves Why out and
  // asks InterruptSignalName instead.
  const char *Why = pError->sysErrno != 0 ? SystemErrorText(pError->sysErrno) : "short count";
  // Each text is a clause that callers append after their own words and a colon, so it has no file
  // name in front and no full stop. snprintf cuts it to Size.
  switch (pError->detail) {
  // Only a stop in the "replace" operation is said to leave the old file; for other operations the
  // text makes no promise about the contents.
  case FILE_WRITE_INTERRUPTED:
    snprintf(Text, Size,
             strcmp(pError->operation, "replace") == 0
                 ? "stopped by %s before the new contents were in place; the old file is kept"
                 : "stopped by %s while writing",
             InterruptSignalName(pError->sysErrno));
    break;
  // Old and new contents lie under two different names after this failure, so both places are
  // told: the user needs them to put the file right.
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
    snprintf(Text, Size, "it stands for descriptor %d, which is not open for writing",
             pError->descriptor);
    break;
  default:
    // An empty place means there is no separate path to name, and the words "for ..." are dropped.
    if (pError->place[0] != 0)
      snprintf(Text, Size, "%s failed for %s: %s", pError->operation, pError->place, Why);
    else
      snprintf(Text, Size, "%s failed: %s", pError->operation, Why);
    break;
  }
}

/* The tag of a failed store: a signal, or Kind with the OS's error. */
[[maybe_unused]] static ReasonTag_T FileWriteTag(BYTE Kind, const FileWriteError_T *pError) {
  (void)Kind; /* a build without --json builds no tag */
  // The detail has to be looked at before the number is used, since sysErrno holds a signal in one
  // case and a system error in the other: on Linux 2 is SIGINT as the one and ENOENT as the other.
  return pError->detail == FILE_WRITE_INTERRUPTED ? ReasonSignal(pError->sysErrno)
                                                  : ReasonWithErrno(Kind, pError->sysErrno);
}

// The notes are separate bits, so one save can print several of them, in the order below, or none.
// The old and new names are read only under the bits that speak of them.
void ReportSaveNotes(const char *Filename, const FileWriteError_T *pError) {
  const char *Old = pError->oldName, *New = pError->newName;
  INT16 Notes = pError->notes;
  if (Notes & FILE_NOTE_STALE_OLD_DELETED)
    ReportNote("%s holds the old contents of an interrupted save of %s; %s itself is complete, "
               "so %s is deleted",
               Old, Filename, Filename, Old);
  if (Notes & FILE_NOTE_STALE_OLD_KEPT)
    ReportNote("%s holds the old contents of an interrupted save of %s; it is kept", Old, Filename);
  if (Notes & FILE_NOTE_STALE_NEW_REPLACED)
    ReportNote("%s holds the new contents of an interrupted save of %s; it is replaced", New,
               Filename);
  if (Notes & FILE_NOTE_OLD_NOT_DELETED)
    ReportNote("%s holds the new contents; the old ones stay in %s, which could not be deleted",
               Filename, Old);
#if !defined(VUDARIDO_FREESTANDING)
  /* Linux only: the pre-OS builds always replace, and the notes above are
     what their interrupted saves leave. */
  if (Notes & FILE_NOTE_STALE_TEMPS)
    for (INT16 i = 0; i < pError->staleCount; i++) {
      const FileStaleTemp_T *pStale = &pError->stale[i];
      // Dir and the name are printed with nothing between them, so staleDir has to bring its own
      // closing separator.
      const char *Dir = pError->staleDir;
      // The first two fates know which file the leftover belongs to and name it. The last one does
      // not, so it names the directory alone and leaves the deletion to the user.
      if (pStale->fate == FILE_STALE_DELETED)
        ReportNote("%s%s was left by a save of %s that was stopped before it was done (killed, or "
                   "the power lost), and no run holds it; it is deleted",
                   Dir, pStale->name, Filename);
      else if (pStale->fate == FILE_STALE_NOT_DELETED)
        ReportNote("%s%s was left by a save of %s that was stopped before it was done (killed, or "
                   "the power lost), and no run holds it; it could not be deleted: %s",
                   Dir, pStale->name, Filename, SystemErrorText(pStale->sysErrno));
      else
        ReportNote("%s%s may have been left by a save that was stopped before it was done, but it "
                   "does not say of which file, so it is kept: delete it if no run is saving "
                   "into %s",
                   Dir, pStale->name, Dir);
    }
  if (Notes & FILE_NOTE_IN_PLACE) {
    // Just large enough for the longest text: the sentence about links has 43 fixed characters,
    // and a 64-bit count adds up to 20 digits, which makes 63 and the terminating zero. Longer
    // words need a larger array, or snprintf cuts them.
    char Why[64];
    if (pError->inPlaceWhy == FILE_IN_PLACE_LINKS)
      snprintf(Why, sizeof Why, "it has %lu links, which a new file would split", pError->links);
    else
      snprintf(Why, sizeof Why, "%s",
               pError->inPlaceWhy == FILE_IN_PLACE_DIR     ? "its directory takes no new file"
               : pError->inPlaceWhy == FILE_IN_PLACE_OWNER ? "a new file could not keep its owner "
                                                             "or group"
                                                           : "a new file could not keep its ACL or "
                                                             "extended attributes");
    // A warning where the others are notes: written in place, the file passes through a state with
    // part of the new contents, so a stop halfway would have left neither version whole.
    ReportWarning("the new contents were written into the file itself (%s): this save was not "
                  "atomic",
                  Why);
  }
#endif
}

void ReportSaveFailure(const char *Filename, const FileWriteError_T *pError) {
  // The words must be in the buffer before ReportFailure reads them; the tag comes from the same
  // record, so words and tag agree on whether it was a signal or a system error.
  FileWriteWords(pError, m_FileWords, sizeof m_FileWords);
  ReportFailure(FileWriteTag(REASON_FILE_SAVE, pError), "cannot save the FRU area to %s: %s",
                Filename, m_FileWords);
}

/* The lock of What is refused: what its directory or file is instead of a
   directory or regular file of the caller's alone. */
static void ReportUnsafeLock(const char *What, const InterfaceLockError_T *pLock,
                             const char *Untouched) {
  // The named cases concern the lock file itself, the default the directory that holds it.
  // Untouched closes each message, so the user learns in the same line that nothing was done.
  switch (pLock->unsafe) {
  case LOCK_UNSAFE_LINK:
    ReportFailure(ReasonOf(REASON_LOCK_UNSAFE),
                  "cannot lock %s: the lock file is a symbolic link, refused; %s", What, Untouched);
    break;
  case LOCK_UNSAFE_NOT_REGULAR:
    ReportFailure(ReasonOf(REASON_LOCK_UNSAFE), "cannot lock %s: the lock file is %s, refused; %s",
                  What, KindWords(pLock->kind), Untouched);
    break;
  case LOCK_UNSAFE_OWNER:
    ReportFailure(ReasonOf(REASON_LOCK_UNSAFE),
                  "cannot lock %s: the lock file belongs to user %ld, not to this user (%ld), "
                  "refused; %s",
                  What, pLock->owner, pLock->caller, Untouched);
    break;
  default:
    // The checks go from the coarsest to the finest: is it a directory, does it belong to the
    // caller, and, if both hold, its permissions are what was refused. FILE_KIND_NONE stands for a
    // symbolic link here. The mode is printed in octal as chmod takes it, so decimal 511 shows as
    // 0777.
    if (pLock->kind != FILE_KIND_DIRECTORY)
      ReportFailure(ReasonOf(REASON_LOCK_UNSAFE),
                    "cannot lock %s: %s is %s, not a directory, refused; %s", What, pLock->dir,
                    pLock->kind == FILE_KIND_NONE ? "a symbolic link" : KindWords(pLock->kind),
                    Untouched);
    else if (pLock->owner != pLock->caller)
      ReportFailure(ReasonOf(REASON_LOCK_UNSAFE),
                    "cannot lock %s: the directory %s belongs to user %ld, not to this user "
                    "(%ld), refused; %s",
                    What, pLock->dir, pLock->owner, pLock->caller, Untouched);
    else
      ReportFailure(ReasonOf(REASON_LOCK_UNSAFE),
                    "cannot lock %s: others may write the directory %s (mode %04o), refused; %s",
                    What, pLock->dir, pLock->mode, Untouched);
    break;
  }
}

/* Another run holds What (the interface, a --sim or --file file), or it
   cannot be locked; Untouched says what that left as it was, Why what two
   runs at once would do. */
static void ReportLockWords(const char *What, const InterfaceLockError_T *pLock,
                            const char *Untouched, const char *Why) {
  // "process " takes 8 characters and a 64-bit number at most 20 with its sign, so 32 bytes hold
  // the text and its end.
  char Holder[32];
  switch (pLock->result) {
  case INTERFACE_LOCK_BUSY:
    // A holder of 0 means that the process number is not known.
    if (pLock->holder != 0)
      snprintf(Holder, sizeof Holder, "process %ld", pLock->holder);
    else
      snprintf(Holder, sizeof Holder, "another process");
    // The wait is shown in seconds with one decimal, cut and not rounded: 2350 ms give 2350 / 1000
    // = 2 and 350 / 100 = 3, so "2.3 seconds".
    ReportFailure(ReasonOf(REASON_LOCK_BUSY),
                  "%s is in use by %s; waited %lu.%lu seconds for it, %s (%s)", What, Holder,
                  (unsigned long)(pLock->waitedMs / 1000),
                  (unsigned long)(pLock->waitedMs % 1000 / 100), Untouched, Why);
    break;
  // sysErrno is a signal number for this result, so it goes to ReasonSignal and
  // InterruptSignalName and not to the error text.
  case INTERFACE_LOCK_INTERRUPTED:
    ReportFailure(ReasonSignal(pLock->sysErrno), "stopped by %s while waiting for %s; %s",
                  InterruptSignalName(pLock->sysErrno), What, Untouched);
    break;
  case INTERFACE_LOCK_UNSAFE:
    ReportUnsafeLock(What, pLock, Untouched);
    break;
  // Other results are taken as an error of the system while locking, with its number in sysErrno.
  default:
    ReportFailure(ReasonWithErrno(REASON_LOCK_FAILED, pLock->sysErrno), "cannot lock %s: %s; %s",
                  What, SystemErrorText(pLock->sysErrno), Untouched);
    break;
  }
}

static void ReportLockFailure(const char *SimFile, const InterfaceLockError_T *pLock) {
  // What is a second name for the shared buffer. The sizes below are therefore taken from
  // m_FileWords; sizeof What would be the size of a pointer. SimFile decides the subject: the
  // simulated file when there is one, the KCS ports and their lock file when it is NULL.
  char *What = m_FileWords;
  if (SimFile != NULL)
    snprintf(What, sizeof m_FileWords, "--sim %s", SimFile);
  else
    snprintf(What, sizeof m_FileWords, "the KCS interface at 0x%03X/0x%03X (lock file %s)",
             (unsigned)pLock->port, (unsigned)pLock->cmdPort, pLock->path);
  ReportLockWords(What, pLock, "nothing was sent",
                  "two runs at once would spoil each other's transfers");
}

#if BUILD_HAS(BUILDS_WITH_NETWORK)
void ReportNetworkLockFailure(const char *Bmc, const InterfaceLockError_T *pLock) {
  snprintf(m_FileWords, sizeof m_FileWords, "the BMC at %s (lock file %s)", Bmc, pLock->path);
  ReportLockWords(m_FileWords, pLock, "nothing was sent", "two runs at once would lose one's edit");
}
#endif

void ReportAreaFileLockFailure(const char *Filename, const InterfaceLockError_T *pLock) {
  // The subject is the switch and the file together, so the lock messages read as "--file NAME is
  // in use by ...".
  snprintf(m_FileWords, sizeof m_FileWords, "--file %s", Filename);
  ReportLockWords(m_FileWords, pLock, "the file was left as it was",
                  "two runs at once would lose one's edit");
}

void ReportAreaFileInterrupted(int Signal, const char *Filename, INT16 Stage) {
  const char *Name = InterruptSignalName(Signal);
  // What the file holds now depends on how far the run got, so Stage picks the promise: the edit
  // is in but unchecked, the old contents stand, or, for other stages, the file was merely read.
  if (Stage == AREA_FILE_STORED)
    ReportFailure(ReasonSignal(Signal),
                  "stopped by %s after the edit was stored in %s; it was not read back", Name,
                  Filename);
  else if (Stage == AREA_FILE_NOT_STORED)
    ReportFailure(ReasonSignal(Signal),
                  "stopped by %s before the edit was stored; %s keeps its old contents", Name,
                  Filename);
  else
    ReportFailure(ReasonSignal(Signal), "stopped by %s; %s was only read", Name, Filename);
}

// The store was given up and did not fail in the system, so the tag has no error number.
void ReportAreaFileChangedMeanwhile(const char *Filename) {
  ReportFailure(ReasonOf(REASON_FILE_STORE),
                "%s changed while this run worked on it (another program wrote or replaced it); "
                "it keeps what that program stored, and this edit was not stored: run it again",
                Filename);
}

void ReportAreaFileStoreFailure(const char *Filename, const FileWriteError_T *pError) {
  char Why[REASON_TEXT];
  FileWriteWords(pError, Why, sizeof Why);
  // After these two failures the name no longer holds the old contents in one piece, and
  // FileWriteWords has already told where things stand. The other details get the closing promise
  // that the file keeps its old contents.
  if (pError->detail == FILE_WRITE_APART || pError->detail == FILE_WRITE_PARTIAL)
    ReportFailure(FileWriteTag(REASON_FILE_STORE, pError),
                  "cannot store the edited FRU area in %s: %s", Filename, Why);
  else
    ReportFailure(FileWriteTag(REASON_FILE_STORE, pError),
                  "cannot store the edited FRU area in %s: %s; the file keeps its old contents",
                  Filename, Why);
}

void ReportAreaFileChanged(const char *Filename, DWORD Size, DWORD Expected) {
  ReportFailure(ReasonOf(REASON_FILE_STORE), "%s holds %lu bytes after the edit, %lu were stored",
                Filename, (unsigned long)Size, (unsigned long)Expected);
}

// The failure tells which part of the record to read: sysErrno for a failed open, size for a wrong
// size, lock and write for their cases. SimFile may be NULL with BACKEND_LOCKED, which then means
// the KCS interface; the other messages print it and need a name. A failure without a case prints
// nothing.
void ReportBackendFailure(const char *SimFile, const BackendResult_T *pResult) {
  switch (pResult->failure) {
  case BACKEND_SIM_OPEN:
    ReportFailure(ReasonWithErrno(REASON_SIM_FILE, pResult->sysErrno), "--sim %s: cannot open: %s",
                  SimFile, SystemErrorText(pResult->sysErrno));
    break;
  case BACKEND_SIM_NOT_REGULAR:
    ReportFailure(ReasonOf(REASON_SIM_FILE),
                  "--sim %s is %s; the simulated FRU area must be a regular file", SimFile,
                  FileKindWords(SimFile));
    break;
  case BACKEND_SIM_READ:
    ReportFailure(ReasonOf(REASON_SIM_FILE), "--sim %s: cannot read it", SimFile);
    break;
  // Size is compared with 0 alone: a file refused for its size that is not empty is taken to be
  // above 65535 bytes.
  case BACKEND_SIM_SIZE:
    ReportFailure(ReasonOf(REASON_SIM_FILE),
                  "--sim %s: the simulated FRU area must hold 1 to 65535 bytes, the file has %s",
                  SimFile, pResult->size == 0 ? "none" : "more");
    break;
  case BACKEND_LOCKED:
    ReportLockFailure(SimFile, &pResult->lock);
    break;
  case BACKEND_SIM_STORE: {
    // ReportLockFailure uses the same buffer, but the two cases exclude each other, so neither
    // overwrites words still in use.
    FileWriteWords(&pResult->write, m_FileWords, sizeof m_FileWords);
    ReportFailure(FileWriteTag(REASON_SIM_FILE, &pResult->write),
                  "--sim %s: cannot store the simulated FRU area: %s", SimFile, m_FileWords);
    break;
  }
  default:
    break;
  }
}

/* ----------------------------------------------------------------------- */
/* Verification and the rest                                               */

void ReportAreaMismatch(BYTE Kind, DWORD FirstOffset, BYTE Read, BYTE Expected, DWORD Differing,
                        DWORD Size) {
#if BUILD_HAS(BUILDS_WITH_UNDO)
  // Kind says which two states were compared, and with that the order of the bytes. After a write
  // or an undo the byte read comes first, "(0x00 read, 0x41 written)"; for two reads the earlier
  // one, passed as Expected, comes first, "(0x41, then 0x00)". Without the undo build the chain
  // starts at VERIFY_UNCHANGED. Kinds not named by a test count as an unstable read.
  if (Kind == VERIFY_UNDONE)
    ReportFailure(ReasonOf(REASON_VERIFY_MISMATCH),
                  "after the undo the area differs from what it held before at offset 0x%04lX "
                  "(0x%02X read, 0x%02X before); %lu of %lu bytes differ",
                  (unsigned long)FirstOffset, (unsigned)Read, (unsigned)Expected,
                  (unsigned long)Differing, (unsigned long)Size);
  else
#endif
      if (Kind == VERIFY_UNCHANGED)
    ReportFailure(ReasonOf(REASON_AREA_CHANGED),
                  "the pieces this edit replaces changed since they were read (offset 0x%04lX: "
                  "0x%02X, now 0x%02X; %lu of %lu bytes differ): changed by another run: nothing "
                  "was written, run it again",
                  (unsigned long)FirstOffset, (unsigned)Expected, (unsigned)Read,
                  (unsigned long)Differing, (unsigned long)Size);
  else if (Kind != VERIFY_WRITTEN)
    ReportFailure(ReasonOf(REASON_READ_UNSTABLE),
                  "a second read of the area differs from the first at offset 0x%04lX (0x%02X, "
                  "then 0x%02X); %lu of %lu bytes differ, so the BMC's reads cannot be trusted "
                  "and %s",
                  (unsigned long)FirstOffset, (unsigned)Expected, (unsigned)Read,
                  (unsigned long)Differing, (unsigned long)Size,
                  Kind == VERIFY_SAVED ? "the backup file was left as it was"
                                       : "nothing was written");
  else
    ReportFailure(ReasonOf(REASON_VERIFY_MISMATCH),
                  "the area differs from the image at offset 0x%04lX (0x%02X read, 0x%02X "
                  "written); %lu of %lu bytes differ",
                  (unsigned long)FirstOffset, (unsigned)Read, (unsigned)Expected,
                  (unsigned long)Differing, (unsigned long)Size);
}

// ForWhat completes the sentence and needs its article, as in "the edited image" from
// ReportEditRefused.
void ReportOutOfMemory(const char *ForWhat) {
  ReportFailure(ReasonOf(REASON_OUT_OF_MEMORY), "out of memory for %s", ForWhat);
}

// Errno may be 0 when the loss was noticed without a system error; the colon and the error text
// are then left out, as for a short read in ReportLoadFailure.
void ReportStandardOutputFailure(int Errno) {
  ReportFailure(ReasonWithErrno(REASON_STDOUT, Errno),
                "standard output could not be written%s%s; the lines the run printed there are "
                "lost",
                Errno != 0 ? ": " : "", Errno != 0 ? SystemErrorText(Errno) : "");
}
