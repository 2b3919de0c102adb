// Storing a whole file safely: what the front end calls on every platform
// (Linux: linux/file_replace.cpp; the pre-OS builds: their own).
#ifndef VUDARIDO_FILE_WRITE_H
#define VUDARIDO_FILE_WRITE_H

#include "../types.h"

/* What there is to say about a failure beyond the operation and errno. */
enum FileWriteDetail_E {
  FILE_WRITE_PLAIN = 0,
  /* A signal arrived (sysErrno holds its number); an existing file keeps its
     old contents and no temporary file is left. */
  FILE_WRITE_INTERRUPTED,
  /* The name stands for the process's descriptor `descriptor` (/dev/stdout,
     /dev/fd/N, /proc/self/fd/N), which is not open for writing. */
  FILE_WRITE_STREAM_CLOSED,
  /* The old contents are no longer under the file's name: place names the
     file that holds them, newPlace the one that holds the new contents
     (pre-OS builds, after a failed rename back). */
  FILE_WRITE_APART,
  /* The new contents were being written into the file itself: it holds part
     of them (Linux, where no new file could take its place). */
  FILE_WRITE_PARTIAL
};

enum { FILE_PLACE_SIZE = 4096 + 32 };

/* What a save leaves to be said whether or not it succeeded, as flags; the
   reports put them into words (ReportSaveNotes) before any failure. */
enum FileWriteNote_E {
  /* The new contents were written into the file itself, not atomically:
     inPlaceWhy says why (Linux). */
  FILE_NOTE_IN_PLACE = 1,
  /* oldName held the old contents of an interrupted save: deleted, the file
     itself being complete, or kept, the file being missing (pre-OS). */
  FILE_NOTE_STALE_OLD_DELETED = 2,
  FILE_NOTE_STALE_OLD_KEPT = 4,
  /* newName held the new contents of an interrupted save: replaced (pre-OS). */
  FILE_NOTE_STALE_NEW_REPLACED = 8,
  /* The save is done, but oldName, which holds the old contents, could not
     be deleted (pre-OS). */
  FILE_NOTE_OLD_NOT_DELETED = 16,
  /* Temporary files that earlier saves left in the directory when they were
     stopped before their rename (killed, or the power lost): stale[] says
     which and what became of them (Linux). */
  FILE_NOTE_STALE_TEMPS = 32
};

#if !defined(VUDARIDO_FREESTANDING)
/* What became of a temporary file left by a stopped save (Linux). */
enum FileStaleFate_E {
  /* It says it was this file's, and no run holds it: deleted. */
  FILE_STALE_DELETED = 1,
  /* The same, but the delete failed (sysErrno). */
  FILE_STALE_NOT_DELETED,
  /* No run holds it, but it does not say whose it is (a file system that
     takes no mark, or a save by a version that marked none): kept. */
  FILE_STALE_UNMARKED
};

enum { FILE_STALE_TEMPS = 8, FILE_STALE_NAME = 256 };

typedef struct FileStaleTemp_T {
  char name[FILE_STALE_NAME]; /* its name in staleDir */
  INT16 fate;                 /* FileStaleFate_E */
  int sysErrno;               /* for FILE_STALE_NOT_DELETED */
} FileStaleTemp_T;
#endif

/* What stood in the way of a new file taking the old one's place whole. */
enum FileInPlaceWhy_E {
  FILE_IN_PLACE_DIR = 1, /* its directory takes no new file */
  FILE_IN_PLACE_LINKS,   /* it has `links` links, which a new file would split */
  FILE_IN_PLACE_OWNER,   /* a new file could not keep its owner or group */
  FILE_IN_PLACE_METADATA /* nor its ACL or extended attributes */
};

typedef struct FileWriteError_T {
  const char *operation;       /* what failed: "create", "write", "flush", "close", "rename", ... */
  int sysErrno;                /* the OS's error; 0 when a count came out short */
  INT16 detail;                /* FileWriteDetail_E */
  int descriptor;              /* for FILE_WRITE_STREAM_CLOSED */
  char place[FILE_PLACE_SIZE]; /* the file concerned; for "create", its directory */
  char newPlace[280];          /* for FILE_WRITE_APART */
  INT16 notes;                 /* FileWriteNote_E flags, success or not */
  INT16 inPlaceWhy;            /* for FILE_NOTE_IN_PLACE: FileInPlaceWhy_E */
  unsigned long links;         /* for FILE_IN_PLACE_LINKS */
  char oldName[280];           /* the pre-OS builds: the names beside the file that hold */
  char newName[280];           /* its old and new contents while it is replaced */
#if !defined(VUDARIDO_FREESTANDING)
  /* For FILE_NOTE_STALE_TEMPS (Linux): the directory, ending in '/', and up
     to FILE_STALE_TEMPS of the temporary files found in it (staleCount). */
  char staleDir[FILE_PLACE_SIZE];
  INT16 staleCount;
  FileStaleTemp_T stale[FILE_STALE_TEMPS];
#endif
} FileWriteError_T;

/* Stores Size bytes at pData as the whole of Path.
   - A regular file, reached directly or through ordinary symbolic links, and
     a new file (a dangling link creates its target) are written to a
     temporary file in the target's directory, flushed to disk and renamed
     into place: on any failure an existing file keeps its old contents and no
     temporary file is left. A replaced file keeps its owner, group,
     permission bits, ACL and extended attributes; where the owner (or group)
     cannot be kept, the setuid, setgid and sticky bits (or setgid) are
     dropped. A new file gets the bits a plain create gives. A file that
     could not be opened for writing is refused ("open"). Where no new file
     can take its place whole (the directory takes no new file, the file has
     more than one link, its owner, group or attributes cannot be carried
     over), the bytes are written into the file itself, noted as not atomic
     (FILE_NOTE_IN_PLACE; a failure then: FILE_WRITE_PARTIAL).
   - A stream is written directly and never replaced: a name for one of the
     process's own descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a
     link to them) is written through that descriptor, at its position or
     appended as it was opened; anything else that is not a regular file, and
     everything under /dev and /proc, is opened and written as it is.
   Between creating the temporary file and the rename, SIGINT, SIGTERM and
   SIGHUP remove it (see signals.h) and make this fail with
   FILE_WRITE_INTERRUPTED.
   On Linux the temporary file is flocked for as long as it exists and says
   which file it is for; a kill (SIGKILL, the power lost) still leaves it.
   So before a file is written whole or in place, the temporary files in
   its directory that are regular files of the caller's with one link, that
   no run holds and that say they are this file's are deleted, and those
   that say nothing kept; both are noted (FILE_NOTE_STALE_TEMPS, up to
   FILE_STALE_TEMPS a call; the rest wait for the next). Links are never
   followed; another file's temporary files, and anything a live run holds,
   are left alone. Nothing is printed. Returns 1 on success, 0 with
   *pError filled; either way pError->notes says what there is to say. */
INT16 WriteWholeFile(const char *Path, const BYTE *pData, DWORD Size, FileWriteError_T *pError);

#endif
