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

#include "../signals.h"

DWORD g_InterfaceLockWaitMs = 5000;

namespace {

int g_lockFd = -1;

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

int OpenLockFile(const char *path, bool simFile) {
  if (simFile) // O_NONBLOCK: a FIFO given as --sim must not hold us in the open
    return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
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

INT16 InterfaceLockTake(const char *SimFile, WORD DataPort, InterfaceLockError_T *pError) {
  memset(pError, 0, sizeof *pError);
  pError->port = DataPort;
  InterfaceLockRelease();
  if (SimFile != nullptr) {
    snprintf(pError->path, sizeof pError->path, "%s", SimFile);
  } else {
    struct stat st;
    const char *dir = stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) ? "/run/lock" : "/tmp";
    snprintf(pError->path, sizeof pError->path, "%s/vudarido-kcs-%04x.lock", dir,
             static_cast<unsigned>(DataPort));
  }

  const long start = NowMs();
  int fd = OpenLockFile(pError->path, SimFile != nullptr);
  if (fd < 0)
    return SimFile != nullptr ? 1 : Fail(pError, INTERFACE_LOCK_FAILED, errno);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (SimFile == nullptr || StillNamed(fd, SimFile)) {
        g_lockFd = fd;
        return 1;
      }
      close(fd); // replaced meanwhile: lock what the name leads to now
      fd = OpenLockFile(pError->path, true);
      if (fd < 0)
        return 1;
      continue;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      int e = errno;
      close(fd);
      return Fail(pError, INTERFACE_LOCK_FAILED, e);
    }
    pError->waitedMs = static_cast<DWORD>(NowMs() - start);
    if (InterruptSignal() != 0) {
      close(fd);
      return Fail(pError, INTERFACE_LOCK_INTERRUPTED, InterruptSignal());
    }
    if (pError->waitedMs >= g_InterfaceLockWaitMs) {
      pError->holder = HolderOf(fd);
      close(fd);
      return Fail(pError, INTERFACE_LOCK_BUSY, EWOULDBLOCK);
    }
    struct timespec pause = {0, kPollMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
}

void InterfaceLockRelease(void) {
  if (g_lockFd >= 0)
    close(g_lockFd); // closing the last descriptor releases the flock
  g_lockFd = -1;
}
