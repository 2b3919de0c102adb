#include "../file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../signals.h"

namespace {

FileOps_T DefaultOps() { return FileOps_T{::write, ::fsync, ::close, ::fchown, ::mkstemp}; }

} // namespace

FileOps_T g_FileOps = DefaultOps();

void FileOpsReset(void) { g_FileOps = DefaultOps(); }

namespace {

// The signals counted when the current store began: only those that arrive
// during it stop it (an earlier one has been dealt with by the run).
int g_signalsBefore = 0;

bool SignalArrived() { return InterruptCount() != g_signalsBefore; }

// The temporary file's name, prepared before it exists, so that the signal
// handler can remove it without building anything.
char g_tempPath[FILE_PLACE_SIZE];

// A short fixed-length temporary name: it fits wherever the target's own
// name fits, however long that is.
constexpr char kTempName[] = ".vudarido-XXXXXX";

INT16 Fail(FileWriteError_T *pError, const char *operation, int sysErrno, const std::string &place,
           INT16 detail = FILE_WRITE_PLAIN) {
  pError->operation = operation;
  pError->sysErrno = sysErrno;
  pError->detail = detail;
  snprintf(pError->place, sizeof pError->place, "%s", place.c_str());
  return 0;
}

// operation: "replace" when the old file is kept, "write" for a stream.
INT16 Interrupted(FileWriteError_T *pError, const char *operation, const std::string &place) {
  return Fail(pError, operation, InterruptSignal(), place, FILE_WRITE_INTERRUPTED);
}

// Writes all bytes, going on after partial writes; false with errno set (0
// when the OS reported no error for a short count, EINTR when a signal stops
// the write).
bool WriteAll(int fd, const BYTE *pData, DWORD Size) {
  DWORD done = 0;
  while (done < Size) {
    if (SignalArrived()) {
      errno = EINTR;
      return false;
    }
    ssize_t n = g_FileOps.write(fd, pData + done, Size - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = ENOSPC;
      return false;
    }
    done += static_cast<DWORD>(n);
  }
  return true;
}

// What a name turns out to be once its links are followed.
struct Target {
  enum Kind { kNew, kRegular, kStream, kDescriptor } kind = kNew;
  std::string path; // the file itself, its directory resolved
  std::string dir;  // that directory
  int descriptor = -1;
  struct stat st = {};
  bool followed = false; // a link led here: the reason names the file reached

  // The file, for a reason: empty when it is the name given.
  std::string Place() const { return followed ? path : std::string(); }
};

bool StartsWith(const std::string &s, const char *prefix) {
  return s.compare(0, strlen(prefix), prefix) == 0;
}

// The directories whose entries are this process's own descriptors, as
// realpath spells them.
bool IsOwnDescriptorDir(const std::string &dir) {
  const std::string pid = std::to_string(getpid());
  const std::string tid = std::to_string(static_cast<long>(syscall(SYS_gettid)));
  return dir == "/proc/self/fd" || dir == "/proc/" + pid + "/fd" ||
         dir == "/proc/" + pid + "/task/" + tid + "/fd";
}

bool ParseDescriptor(const std::string &name, int *pFd) {
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *pFd = atoi(name.c_str());
  return true;
}

// Follows Path's links one at a time, stopping at a name for one of our own
// descriptors (its magic link must not be followed: it leads past the stream
// to the file behind it). 1 with *pTarget filled, or 0.
INT16 Resolve(const char *Path, Target *pTarget, FileWriteError_T *pError) {
  std::string p = Path;
  for (int hop = 0; hop < 40; hop++) {
    std::string::size_type slash = p.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    char canonical[PATH_MAX];
    if (realpath(dir.c_str(), canonical) == nullptr)
      return Fail(pError, "open", errno, pTarget->followed ? dir : std::string());
    pTarget->dir = canonical;
    if (IsOwnDescriptorDir(pTarget->dir) && ParseDescriptor(base, &pTarget->descriptor)) {
      pTarget->kind = Target::kDescriptor;
      pTarget->path = p;
      return 1;
    }
    pTarget->path = (pTarget->dir == "/" ? "" : pTarget->dir) + "/" + base;
    // /dev/shm is a tmpfs of ordinary files, not devices.
    const bool streamTree =
        (StartsWith(pTarget->path, "/dev/") && !StartsWith(pTarget->path, "/dev/shm/")) ||
        StartsWith(pTarget->path, "/proc/") || base.empty() || base == "." || base == "..";
    if (lstat(pTarget->path.c_str(), &pTarget->st) != 0) {
      if (errno != ENOENT)
        return Fail(pError, "stat", errno, pTarget->Place());
      // Nothing is ever created among the devices; the open says why.
      pTarget->kind = streamTree ? Target::kStream : Target::kNew;
      return 1;
    }
    if (S_ISLNK(pTarget->st.st_mode)) {
      char link[PATH_MAX];
      ssize_t n = readlink(pTarget->path.c_str(), link, sizeof link - 1);
      if (n < 0)
        return Fail(pError, "readlink", errno, pTarget->Place());
      link[n] = 0;
      p = link[0] == '/' ? std::string(link) : pTarget->dir + "/" + link;
      pTarget->followed = true;
      continue;
    }
    pTarget->kind =
        S_ISREG(pTarget->st.st_mode) && !streamTree ? Target::kRegular : Target::kStream;
    return 1;
  }
  return Fail(pError, "open", ELOOP, std::string());
}

INT16 WriteDescriptor(const Target &t, const BYTE *pData, DWORD Size, FileWriteError_T *pError) {
  int flags = fcntl(t.descriptor, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    pError->descriptor = t.descriptor;
    return Fail(pError, "write", EBADF, t.Place(), FILE_WRITE_STREAM_CLOSED);
  }
  fflush(nullptr); // what the run printed before comes first
  if (!WriteAll(t.descriptor, pData, Size)) {
    if (SignalArrived())
      return Interrupted(pError, "write", t.Place());
    return Fail(pError, "write", errno, t.Place());
  }
  return 1;
}

INT16 WriteStream(const Target &t, const BYTE *pData, DWORD Size, FileWriteError_T *pError) {
  int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  if (S_ISREG(t.st.st_mode))
    flags |= O_TRUNC;
  int fd = open(t.path.c_str(), flags);
  if (fd < 0) {
    if (errno == EINTR && SignalArrived())
      return Interrupted(pError, "write", t.Place());
    return Fail(pError, "open", errno, t.Place());
  }
  if (!WriteAll(fd, pData, Size)) {
    int e = errno;
    g_FileOps.close(fd);
    if (SignalArrived())
      return Interrupted(pError, "write", t.Place());
    return Fail(pError, "write", e, t.Place());
  }
  if (g_FileOps.close(fd) != 0)
    return Fail(pError, "close", errno, t.Place());
  return 1;
}

mode_t CreationMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The owner and group of the file being replaced go onto the new one, and
// the bits that grant another identity only where that identity was kept.
mode_t KeepOwner(int fd, const struct stat &old) {
  mode_t mode = old.st_mode & 07777;
  if (old.st_uid != geteuid() || old.st_gid != getegid()) {
    if (g_FileOps.fchown(fd, old.st_uid, old.st_gid) != 0)
      g_FileOps.fchown(fd, static_cast<uid_t>(-1), old.st_gid); // a member may keep the group
  }
  struct stat now;
  if (fstat(fd, &now) != 0)
    return mode & 0777;
  if (now.st_uid != old.st_uid)
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID | S_ISVTX);
  if (now.st_gid != old.st_gid)
    mode &= ~static_cast<mode_t>(S_ISGID);
  return mode;
}

bool InOwnGroups(gid_t gid) {
  if (gid == getegid())
    return true;
  gid_t groups[256];
  int n = getgroups(256, groups);
  for (int i = 0; i < n; i++)
    if (groups[i] == gid)
      return true;
  return false;
}

// Every extended attribute of the old file (the ACL among them) onto the new
// one; false when one cannot be set there. A file system without them has
// none to carry.
bool CarryAttributes(const std::string &from, int fd) {
  ssize_t n = llistxattr(from.c_str(), nullptr, 0);
  if (n <= 0)
    return n == 0 || errno == ENOTSUP || errno == ENODATA;
  std::vector<char> names(static_cast<size_t>(n));
  n = llistxattr(from.c_str(), names.data(), names.size());
  if (n < 0)
    return false;
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(strlen(&names[at])) + 1) {
    const char *name = &names[at];
    ssize_t size = lgetxattr(from.c_str(), name, nullptr, 0);
    if (size < 0)
      return false;
    std::vector<char> value(static_cast<size_t>(size) + 1);
    size = lgetxattr(from.c_str(), name, value.data(), value.size());
    if (size < 0 || fsetxattr(fd, name, value.data(), static_cast<size_t>(size), 0) != 0)
      return false;
  }
  return true;
}

// The new bytes written into the file itself, when a new file could not take
// its place whole (Why, a FileInPlaceWhy_E, says what stood in the way). The
// file's owner, bits,
// links and attributes stay as they are; a signal waits until the bytes are
// all written, since stopping half-way would leave neither version.
INT16 WriteInPlace(const Target &t, const BYTE *pData, DWORD Size, INT16 Why,
                   FileWriteError_T *pError) {
  int fd = open(t.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return Fail(pError, "open", errno, t.Place());
  InterruptHold();
  bool written = WriteAll(fd, pData, Size);
  int e = errno;
  const char *operation = "write";
  if (written && ftruncate(fd, static_cast<off_t>(Size)) != 0) {
    written = false;
    e = errno;
  }
  if (written && g_FileOps.fsync(fd) != 0) {
    written = false;
    e = errno;
    operation = "flush";
  }
  if (g_FileOps.close(fd) != 0 && written) {
    written = false;
    e = errno;
    operation = "close";
  }
  InterruptLet();
  if (!written)
    return Fail(pError, operation, e, t.Place(), FILE_WRITE_PARTIAL);
  pError->notes |= FILE_NOTE_IN_PLACE;
  pError->inPlaceWhy = Why;
  pError->links = static_cast<unsigned long>(t.st.st_nlink);
  return 1;
}

INT16 Replace(const Target &t, const BYTE *pData, DWORD Size, FileWriteError_T *pError) {
  if (t.kind == Target::kRegular) {
    // Replacing is refused wherever opening the file for writing would be.
    if (faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0)
      return Fail(pError, "open", errno, t.Place());
    if (t.st.st_nlink > 1)
      return WriteInPlace(t, pData, Size, FILE_IN_PLACE_LINKS, pError);
    if (geteuid() != 0 && (t.st.st_uid != geteuid() || !InOwnGroups(t.st.st_gid)))
      return WriteInPlace(t, pData, Size, FILE_IN_PLACE_OWNER, pError);
  }
  if (t.dir.size() + sizeof kTempName + 1 > sizeof g_tempPath)
    return Fail(pError, "create", ENAMETOOLONG, t.dir);
  snprintf(g_tempPath, sizeof g_tempPath, "%s/%s", t.dir == "/" ? "" : t.dir.c_str(), kTempName);

  // mkstemp creates exclusively and never follows a planted link. The
  // signals wait until the handler knows the name.
  InterruptHold();
  int fd = g_FileOps.mkstemp(g_tempPath);
  int createErrno = errno;
  if (fd >= 0)
    InterruptRemoveOnSignal(g_tempPath);
  InterruptLet();
  if (fd < 0) {
    if ((createErrno == EACCES || createErrno == EPERM) && t.kind == Target::kRegular)
      return WriteInPlace(t, pData, Size, FILE_IN_PLACE_DIR, pError);
    return Fail(pError, "create", createErrno, t.dir);
  }
  auto abandon = [&](const char *operation, int e) {
    InterruptHold();
    unlink(g_tempPath);
    InterruptRemoveOnSignal(nullptr);
    InterruptLet();
    if (SignalArrived())
      return Interrupted(pError, "replace", t.Place());
    return Fail(pError, operation, e, t.Place());
  };
  mode_t mode = t.kind == Target::kRegular ? KeepOwner(fd, t.st) : CreationMode();
  if (fchmod(fd, mode) != 0) {
    int e = errno;
    g_FileOps.close(fd);
    return abandon("chmod", e);
  }
  if (t.kind == Target::kRegular && !CarryAttributes(t.path, fd)) {
    g_FileOps.close(fd);
    InterruptHold();
    unlink(g_tempPath);
    InterruptRemoveOnSignal(nullptr);
    InterruptLet();
    return WriteInPlace(t, pData, Size, FILE_IN_PLACE_METADATA, pError);
  }
  if (!WriteAll(fd, pData, Size)) {
    int e = errno;
    g_FileOps.close(fd);
    return abandon("write", e);
  }
  if (g_FileOps.fsync(fd) != 0) {
    int e = errno;
    g_FileOps.close(fd);
    return abandon("flush", e);
  }
  if (g_FileOps.close(fd) != 0)
    return abandon("close", errno);

  // The last point where a signal still keeps the old file.
  InterruptHold();
  if (SignalArrived()) {
    InterruptLet();
    return abandon("rename", EINTR);
  }
  int renamed = rename(g_tempPath, t.path.c_str());
  int renameErrno = errno;
  if (renamed == 0)
    InterruptRemoveOnSignal(nullptr);
  InterruptLet();
  if (renamed != 0)
    return abandon("rename", renameErrno);

  // Make the rename itself durable; a failure here no longer risks the data.
  int dirFd = open(t.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return 1;
}

} // namespace

INT16 WriteWholeFile(const char *Path, const BYTE *pData, DWORD Size, FileWriteError_T *pError) {
  Target target;
  g_signalsBefore = InterruptCount();
  pError->descriptor = -1;
  pError->notes = 0;
  if (!Resolve(Path, &target, pError))
    return 0;
  switch (target.kind) {
  case Target::kDescriptor:
    return WriteDescriptor(target, pData, Size, pError);
  case Target::kStream:
    return WriteStream(target, pData, Size, pError);
  default:
    return Replace(target, pData, Size, pError);
  }
}
