// One run at a time on a KCS interface: an advisory lock (flock) held from
// before the first port access, or the loading of a simulated area, until
// the run is done with it.
//
// Two runs on the same ports would interleave their accesses and corrupt
// both transfers; two runs on one --sim file would each store back an area
// loaded before the other's write. The second run waits for the first, and
// gives up after a bounded wait.
#ifndef VUDARIDO_INTERFACE_LOCK_H
#define VUDARIDO_INTERFACE_LOCK_H

#include "../types.h"

enum InterfaceLockResult_E {
  INTERFACE_LOCK_OK = 0,
  INTERFACE_LOCK_BUSY,        /* still held by another run after the wait (holder) */
  INTERFACE_LOCK_FAILED,      /* the lock file cannot be opened or locked (sysErrno) */
  INTERFACE_LOCK_INTERRUPTED, /* a signal ended the wait (sysErrno holds it) */
  INTERFACE_LOCK_UNSAFE       /* what is there is not a lock file of ours (unsafe), refused */
};

/* What INTERFACE_LOCK_UNSAFE found. */
enum InterfaceLockUnsafe_E {
  LOCK_UNSAFE_LINK = 1,    /* the lock file's name is a symbolic link */
  LOCK_UNSAFE_NOT_REGULAR, /* a directory, FIFO, socket or device (kind: FileKind_E) */
  LOCK_UNSAFE_OWNER,       /* a file of another user (owner) */
  LOCK_UNSAFE_DIR          /* the directory (dir) is not a directory of the caller's that
                              only the caller can write (kind, owner, mode) */
};

enum {
  INTERFACE_LOCK_PATH = 4096,
  INTERFACE_LOCK_NAME = 128, /* the longest name of a network BMC's lock */
  INTERFACE_LOCK_DIR = INTERFACE_LOCK_PATH - INTERFACE_LOCK_NAME - 32
};

typedef struct InterfaceLockError_T {
  INT16 result; /* InterfaceLockResult_E */
  int sysErrno;
  long holder;                    /* the process holding the lock; 0 when it cannot be found */
  DWORD waitedMs;                 /* how long the run waited */
  WORD port;                      /* the data port, for the real interface */
  WORD cmdPort;                   /* and its command/status port */
  char path[INTERFACE_LOCK_PATH]; /* the file locked */
  INT16 unsafe;                   /* InterfaceLockUnsafe_E, for INTERFACE_LOCK_UNSAFE */
  INT16 kind;                     /* what was found (file_open.h's FileKind_E) */
  long owner;                     /* its owner's user id */
  long caller;                    /* the caller's (effective) user id */
  unsigned mode;                  /* its permission bits */
  char dir[INTERFACE_LOCK_DIR];   /* the lock files' directory */
} InterfaceLockError_T;

/* The directory of the real interface's lock files; null (the default): for
   root /run/vudarido (/var/run/vudarido on a system without /run), for
   another user /run/user/UID/vudarido where that user's runtime directory
   exists; else /tmp/vudarido-UID. Tests point it elsewhere. */
extern const char *g_InterfaceLockDir;

/* How long a run waits for the lock: 5 seconds (tests shorten it). */
extern DWORD g_InterfaceLockWaitMs;

/* Locks the interface: with SimFile, that file itself; else the lock files
   vudarido-kcs-XXXX.lock of both its ports (XXXX: DataPort and CmdPort in
   hexadecimal, the lower first) in the directory g_InterfaceLockDir says,
   created (0700) when missing, so that two interfaces that share a port
   (CA2/CA3 and CA4/CA3) are never driven at once. path names the file that
   could not be had. The directory must
   be the caller's and writable by no one else, and the lock file a regular
   file of the caller's, opened without following a link or waiting in the
   open: anything else there is refused at once (INTERFACE_LOCK_UNSAFE), so
   no other user can block, hang or redirect the lock. Waits up to
   g_InterfaceLockWaitMs in all for other runs to finish. A --sim file that cannot
   be opened is not locked (its loading says why). 1 with the lock held, or 0
   with *pError filled. */
INT16 InterfaceLockTake(const char *SimFile, WORD DataPort, WORD CmdPort,
                        InterfaceLockError_T *pError);
/* Locks a BMC reached over the network, under the same rules and wait: the
   lock file vudarido-lan-BMC.lock in the same directory. Bmc names the BMC
   as resolved, "ADDRESS:PORT" ("[ADDRESS]:PORT" for IPv6), with no '/', at
   most INTERFACE_LOCK_NAME bytes. Runs of one host on one BMC then never
   interleave; runs of other hosts cannot be kept out this way. 1 with the
   lock held, or 0 with *pError filled. */
INT16 InterfaceLockTakeNetwork(const char *Bmc, InterfaceLockError_T *pError);
/* Lets the next run in; nothing when no lock is held. */
void InterfaceLockRelease(void);
/* Whether Path still leads to the file locked: 0 once another file was
   renamed over it or it was removed; 1 when no file is locked (the pre-OS
   builds, which run alone, lock none). */
INT16 InterfaceLockStillNamed(const char *Path);

/* The process that holds a flock on the file (device Major:Minor, Inode),
   from the text of /proc/locks; 0 when none is listed. */
long FindFlockHolder(const char *ProcLocks, unsigned Major, unsigned Minor, unsigned long Inode);

#endif
