#include "../interface_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../file_open.h"
#include "../signals.h"

DWORD g_InterfaceLockWaitMs = 5000;
const char *g_InterfaceLockDir = nullptr;

namespace {

int g_lockFds[2] = {-1, -1}; // the file, or the two ports' lock files

constexpr long kPollMs = 20; // between two tries while another run holds the lock

long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

INT16 Fail(InterfaceLockError_T *pError, INT16 result, int sysErrno) {
  pError->result = result;
  pError->sysErrno = sysErrno;
  return 0;
}

long HolderOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    return 0;
  std::ifstream locks("/proc/locks");
  std::stringstream text;
  text << locks.rdbuf();
  return FindFlockHolder(text.str().c_str(), major(st.st_dev), minor(st.st_dev), st.st_ino);
}

// Whether fd is still the file the name leads to: a run that stored the
// simulated area back has renamed a new file over the one we waited on.
bool StillNamed(int fd, const char *path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && stat(path, &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// O_NONBLOCK: a FIFO given as --sim must not hold us in the open.
int OpenSimFile(const char *path) {
  return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

INT16 KindOf(mode_t mode) {
  return S_ISREG(mode)    ? FILE_KIND_REGULAR
         : S_ISDIR(mode)  ? FILE_KIND_DIRECTORY
         : S_ISFIFO(mode) ? FILE_KIND_FIFO
         : S_ISSOCK(mode) ? FILE_KIND_SOCKET
         : S_ISCHR(mode)  ? FILE_KIND_CHAR_DEVICE
         : S_ISBLK(mode)  ? FILE_KIND_BLOCK_DEVICE
                          : FILE_KIND_NONE;
}

INT16 Unsafe(InterfaceLockError_T *pError, INT16 unsafe, const struct stat *st) {
  pError->result = INTERFACE_LOCK_UNSAFE;
  pError->unsafe = unsafe;
  if (st != nullptr) {
    pError->kind = KindOf(st->st_mode);
    pError->owner = static_cast<long>(st->st_uid);
    pError->mode = static_cast<unsigned>(st->st_mode & 07777);
  }
  return 0;
}

// The default directory of the lock files for the caller (see the header).
void DefaultLockDir(char *dir, size_t size) {
  const unsigned long uid = static_cast<unsigned long>(geteuid());
  struct stat st;
  if (uid == 0) {
    // A system without /run (a minimal initramfs) may have the older
    // /var/run; /tmp is the last resort, as for other users.
    const char *run = stat("/run", &st) == 0 && S_ISDIR(st.st_mode)       ? "/run"
                      : stat("/var/run", &st) == 0 && S_ISDIR(st.st_mode) ? "/var/run"
                                                                          : nullptr;
    if (run != nullptr) {
      snprintf(dir, size, "%s/vudarido", run);
      return;
    }
  }
  char runtime[64];
  snprintf(runtime, sizeof runtime, "/run/user/%lu", uid);
  if (uid != 0 && lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & 022) == 0)
    snprintf(dir, size, "%s/vudarido", runtime);
  else
    snprintf(dir, size, "/tmp/vudarido-%lu", uid);
}

// Opens the real interface's lock file (pError->dir, pError->path set): the
// directory made if missing and checked to be the caller's alone, the file
// created or opened in it without following a link or blocking, and checked
// to be a regular file of the caller's. The descriptor, or -1 with *pError
// filled (INTERFACE_LOCK_FAILED or INTERFACE_LOCK_UNSAFE).
int OpenInterfaceLockFile(InterfaceLockError_T *pError) {
  struct stat st;
  if (mkdir(pError->dir, 0700) != 0 && errno != EEXIST) {
    Fail(pError, INTERFACE_LOCK_FAILED, errno);
    return -1;
  }
  int dirFd = open(pError->dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) {
    int e = errno;
    if (lstat(pError->dir, &st) == 0)
      Unsafe(pError, LOCK_UNSAFE_DIR, &st); // a link, or not a directory
    else
      Fail(pError, INTERFACE_LOCK_FAILED, e);
    return -1;
  }
  if (fstat(dirFd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
    Unsafe(pError, LOCK_UNSAFE_DIR, &st);
    close(dirFd);
    return -1;
  }
  const char *name = strrchr(pError->path, '/') + 1;
  int fd = openat(dirFd, name, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0600);
  int openErrno = errno;
  bool found = fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  close(dirFd);
  if (fd < 0) {
    if (found && S_ISLNK(st.st_mode))
      Unsafe(pError, LOCK_UNSAFE_LINK, &st);
    else if (found && !S_ISREG(st.st_mode))
      Unsafe(pError, LOCK_UNSAFE_NOT_REGULAR, &st);
    else
      Fail(pError, INTERFACE_LOCK_FAILED, openErrno);
    return -1;
  }
  // What was opened, not what the name leads to now.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    Unsafe(pError, S_ISREG(st.st_mode) ? LOCK_UNSAFE_OWNER : LOCK_UNSAFE_NOT_REGULAR, &st);
    close(fd);
    return -1;
  }
  return fd;
}

} // namespace

long FindFlockHolder(const char *ProcLocks, unsigned Major, unsigned Minor, unsigned long Inode) {
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:393232 0 EOF"; waiters are listed
  // as "1: -> FLOCK ..." and are not holders.
  std::istringstream lines(ProcLocks);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string id, kind, mode, access, file;
    long pid = 0;
    if (!(fields >> id >> kind) || kind != "FLOCK" || !(fields >> mode >> access >> pid >> file))
      continue;
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    if (sscanf(file.c_str(), "%x:%x:%lu", &major, &minor, &inode) == 3 && major == Major &&
        minor == Minor && inode == Inode)
      return pid;
  }
  return 0;
}

namespace {

// Waits for the flock of fd until StartMs + g_InterfaceLockWaitMs: 1 with
// it held; 0 with *pError filled and fd closed. A --sim file replaced
// meanwhile is opened again under its name (*pFd is then the new one).
INT16 LockWithin(int *pFd, const char *simFile, long startMs, InterfaceLockError_T *pError) {
  for (;;) {
    if (flock(*pFd, LOCK_EX | LOCK_NB) == 0) {
      if (simFile == nullptr || StillNamed(*pFd, simFile))
        return 1;
      close(*pFd); // replaced meanwhile: lock what the name leads to now
      *pFd = OpenSimFile(pError->path);
      if (*pFd < 0)
        return 1;
      continue;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      int e = errno;
      close(*pFd);
      return Fail(pError, INTERFACE_LOCK_FAILED, e);
    }
    pError->waitedMs = static_cast<DWORD>(NowMs() - startMs);
    if (InterruptSignal() != 0) {
      close(*pFd);
      return Fail(pError, INTERFACE_LOCK_INTERRUPTED, InterruptSignal());
    }
    if (pError->waitedMs >= g_InterfaceLockWaitMs) {
      pError->holder = HolderOf(*pFd);
      close(*pFd);
      return Fail(pError, INTERFACE_LOCK_BUSY, EWOULDBLOCK);
    }
    struct timespec pause = {0, kPollMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
}

// The directory of the lock files into pError->dir.
void LockDir(InterfaceLockError_T *pError) {
  if (g_InterfaceLockDir != nullptr)
    snprintf(pError->dir, sizeof pError->dir, "%s", g_InterfaceLockDir);
  else
    DefaultLockDir(pError->dir, sizeof pError->dir);
}

} // namespace

INT16 InterfaceLockTake(const char *SimFile, WORD DataPort, WORD CmdPort,
                        InterfaceLockError_T *pError) {
  memset(pError, 0, sizeof *pError);
  pError->port = DataPort;
  pError->cmdPort = CmdPort;
  pError->caller = static_cast<long>(geteuid());
  InterfaceLockRelease();
  const long start = NowMs();
  if (SimFile != nullptr) {
    snprintf(pError->path, sizeof pError->path, "%s", SimFile);
    int fd = OpenSimFile(SimFile);
    if (fd < 0)
      return 1;
    if (!LockWithin(&fd, SimFile, start, pError))
      return 0;
    g_lockFds[0] = fd;
    return 1;
  }
  LockDir(pError);
  // One lock file per port, so that interfaces sharing a port (CA2/CA3 and
  // CA4/CA3) keep off each other; taken lowest port first, so that two runs
  // never each hold one and wait for the other.
  const WORD ports[2] = {DataPort < CmdPort ? DataPort : CmdPort,
                         DataPort < CmdPort ? CmdPort : DataPort};
  for (int k = 0; k < (ports[0] == ports[1] ? 1 : 2); k++) {
    snprintf(pError->path, sizeof pError->path, "%s/vudarido-kcs-%04x.lock", pError->dir,
             static_cast<unsigned>(ports[k]));
    int fd = OpenInterfaceLockFile(pError);
    if (fd < 0 || !LockWithin(&fd, nullptr, start, pError)) {
      InterfaceLockRelease();
      return 0;
    }
    g_lockFds[k] = fd;
  }
  return 1;
}

INT16 InterfaceLockTakeNetwork(const char *Bmc, InterfaceLockError_T *pError) {
  memset(pError, 0, sizeof *pError);
  pError->caller = static_cast<long>(geteuid());
  InterfaceLockRelease();
  const long start = NowMs();
  LockDir(pError);
  snprintf(pError->path, sizeof pError->path, "%s/vudarido-lan-%s.lock", pError->dir, Bmc);
  int fd = OpenInterfaceLockFile(pError);
  if (fd < 0 || !LockWithin(&fd, nullptr, start, pError))
    return 0;
  g_lockFds[0] = fd;
  return 1;
}

INT16 InterfaceLockStillNamed(const char *Path) {
  return g_lockFds[0] < 0 || StillNamed(g_lockFds[0], Path);
}

void InterfaceLockRelease(void) {
  for (int &fd : g_lockFds) {
    if (fd >= 0)
      close(fd); // closing the last descriptor releases the flock
    fd = -1;
  }
}
