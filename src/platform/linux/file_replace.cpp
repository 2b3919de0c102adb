#include "../file_replace.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../signals.h"

namespace {

FileOps_T DefaultOps() {
  return FileOps_T{::write, ::fsync, ::close, ::fchown, ::mkstemp, ::fsetxattr};
}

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
constexpr size_t kTempPrefix = 10; // ".vudarido-", then mkstemp's six letters or digits
constexpr size_t kTempRandom = 6;

// What says which file a temporary file is for, so that the next run on
// that file can tell a temporary file a kill left behind (see
// ClearStaleTemps): this attribute, holding the file's name in its
// directory; where the file system takes no attribute, that name after the
// temporary file's own (".vudarido-XXXXXX.NAME"), where it fits.
constexpr char kMarkAttribute[] = "user.vudarido.target";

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
    if (strcmp(name, kMarkAttribute) == 0)
      continue; // a mark the last save could not take off again: not the file's own
    ssize_t size = lgetxattr(from.c_str(), name, nullptr, 0);
    if (size < 0)
      return false;
    std::vector<char> value(static_cast<size_t>(size) + 1);
    size = lgetxattr(from.c_str(), name, value.data(), value.size());
    if (size < 0 || g_FileOps.fsetxattr(fd, name, value.data(), static_cast<size_t>(size), 0) != 0)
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

// Temporary files left behind. A run holds its temporary file with a flock
// from before it marks it until it is renamed or deleted, so a kill, which
// no handler sees, leaves it marked and free; the next store of the same
// file deletes it, and leaves alone what a live run holds, what is not a
// file of the caller's and what says it is another file's.

bool Alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether name is a temporary file's: ".vudarido-" and six letters or
// digits, alone (*pNamedFor null: an attribute says whose it is) or then "."
// and the name of the file it is for (*pNamedFor: that name).
bool IsTempName(const char *name, const char **pNamedFor) {
  if (strncmp(name, kTempName, kTempPrefix) != 0)
    return false;
  for (size_t i = kTempPrefix; i < kTempPrefix + kTempRandom; i++)
    if (!Alnum(name[i]))
      return false;
  const char *rest = name + kTempPrefix + kTempRandom;
  *pNamedFor = rest[0] == '.' && rest[1] != 0 ? rest + 1 : nullptr;
  return rest[0] == 0 || *pNamedFor != nullptr;
}

// What a temporary file of the caller's is: a regular file of its own with
// one link (a name the run made, never another one of something else's).
bool OwnTemp(const struct stat &st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

// The entry name of dirFd opened, when it is, unfollowed, what OwnTemp says
// (*pSt: what it is); -1 when not.
int OpenOwnTemp(int dirFd, const char *name, struct stat *pSt) {
  if (fstatat(dirFd, name, pSt, AT_SYMLINK_NOFOLLOW) != 0 || !OwnTemp(*pSt))
    return -1;
  // O_NONBLOCK: should a FIFO take its place meanwhile, no wait for a
  // writer. A file of mode 0200 opens only for writing, which writes nothing.
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = openat(dirFd, name, O_RDONLY | flags);
  if (fd < 0 && errno == EACCES)
    fd = openat(dirFd, name, O_WRONLY | flags);
  if (fd < 0)
    return -1;
  struct stat held;
  if (fstat(fd, &held) != 0 || !OwnTemp(held) || held.st_dev != pSt->st_dev ||
      held.st_ino != pSt->st_ino) {
    close(fd);
    return -1;
  }
  return fd;
}

// Which file the temporary file fd says it is for, into *pFor; false when
// it says none.
bool MarkOf(int fd, const char *namedFor, std::string *pFor) {
  if (namedFor != nullptr) {
    *pFor = namedFor;
    return true;
  }
  char value[FILE_STALE_NAME];
  ssize_t n = fgetxattr(fd, kMarkAttribute, value, sizeof value);
  if (n <= 0)
    return false;
  pFor->assign(value, static_cast<size_t>(n));
  return true;
}

void NoteStale(FileWriteError_T *pError, const std::string &name, INT16 fate, int sysErrno) {
  FileStaleTemp_T &s = pError->stale[pError->staleCount++];
  snprintf(s.name, sizeof s.name, "%s", name.c_str());
  s.fate = fate;
  s.sysErrno = sysErrno;
  pError->notes |= FILE_NOTE_STALE_TEMPS;
}

// The temporary files that no run holds in the target's directory: those
// that say they are the target's (base, its name there) deleted, those that
// say nothing kept, both noted in *pError, up to FILE_STALE_TEMPS; those of
// other files, and what is no temporary file of the caller's, untouched.
void ClearStaleTemps(const Target &t, const std::string &base, FileWriteError_T *pError) {
  DIR *dir = opendir(t.dir.c_str());
  if (dir == nullptr)
    return; // nothing can be listed: nothing is touched
  std::vector<std::string> names;
  const char *namedFor;
  while (const struct dirent *entry = readdir(dir))
    if (IsTempName(entry->d_name, &namedFor) && base != entry->d_name)
      names.push_back(entry->d_name);
  std::sort(names.begin(), names.end());
  snprintf(pError->staleDir, sizeof pError->staleDir, "%s/", t.dir == "/" ? "" : t.dir.c_str());
  const int dirFd = dirfd(dir);
  std::vector<std::string> unmarked;
  for (const std::string &name : names) {
    if (pError->staleCount == FILE_STALE_TEMPS)
      break; // the rest wait for the next store
    IsTempName(name.c_str(), &namedFor);
    if (namedFor != nullptr && base != namedFor)
      continue; // another file's, by its name
    struct stat st;
    int fd = OpenOwnTemp(dirFd, name.c_str(), &st);
    if (fd < 0)
      continue;
    std::string whose;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd); // a live run's
      continue;
    }
    if (!MarkOf(fd, namedFor, &whose)) {
      unmarked.push_back(name);
    } else if (whose == base) {
      // Only what is still under the name that was opened.
      struct stat now;
      if (fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
          now.st_ino == st.st_ino) {
        int deleted = unlinkat(dirFd, name.c_str(), 0);
        NoteStale(pError, name, deleted == 0 ? FILE_STALE_DELETED : FILE_STALE_NOT_DELETED,
                  deleted == 0 ? 0 : errno);
      }
    }
    close(fd); // lets the lock go
  }
  for (const std::string &name : unmarked)
    if (pError->staleCount < FILE_STALE_TEMPS)
      NoteStale(pError, name, FILE_STALE_UNMARKED, 0);
  closedir(dir);
}

// How the temporary file says whose it is.
enum Mark { kUnmarked, kMarkedByAttribute, kMarkedByName };

// The new temporary file (at g_tempPath) held through lockFd, a second
// descriptor of it that outlasts the close of the first, then marked as
// base's. Another run's clean-up may hold it for a moment (it finds no
// mark); what holds it longer is no run of ours, and the file is left
// unmarked, so that no run deletes it.
Mark HoldTemp(int lockFd, const std::string &base) {
  if (lockFd < 0)
    return kUnmarked;
  int tries = 0;
  while (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || ++tries == 1000)
      return kUnmarked;
    struct timespec pause = {0, 1000000L};
    nanosleep(&pause, nullptr);
  }
  if (g_FileOps.fsetxattr(lockFd, kMarkAttribute, base.data(), base.size(), 0) == 0)
    return kMarkedByAttribute;
  if (errno != ENOTSUP && errno != EOPNOTSUPP)
    return kUnmarked;
  // No attributes here: the name says it, where it fits. The file is held
  // already, and never put over another one's name.
  char named[sizeof g_tempPath];
  if (static_cast<size_t>(snprintf(named, sizeof named, "%s.%s", g_tempPath, base.c_str())) >=
      sizeof named)
    return kUnmarked;
  InterruptHold();
  int renamed = renameat2(AT_FDCWD, g_tempPath, AT_FDCWD, named, RENAME_NOREPLACE);
  if (renamed == 0)
    memcpy(g_tempPath, named, strlen(named) + 1);
  InterruptLet();
  return renamed == 0 ? kMarkedByName : kUnmarked;
}

INT16 Replace(const Target &t, const BYTE *pData, DWORD Size, FileWriteError_T *pError) {
  // Replacing is refused wherever opening the file for writing would be.
  if (t.kind == Target::kRegular && faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0)
    return Fail(pError, "open", errno, t.Place());
  const std::string base = t.path.substr(t.path.find_last_of('/') + 1);
  ClearStaleTemps(t, base, pError);
  if (t.kind == Target::kRegular) {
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
  const int lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const Mark mark = HoldTemp(lockFd, base);
  auto letGo = [&] {
    if (lockFd >= 0)
      close(lockFd);
  };
  auto abandon = [&](const char *operation, int e) {
    InterruptHold();
    unlink(g_tempPath);
    InterruptRemoveOnSignal(nullptr);
    InterruptLet();
    letGo();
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
    letGo();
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
    return abandon("close", errno); // lockFd still holds the file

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
  // The file is no temporary one any more: its mark goes. Where that fails
  // (a mode that denies the owner writing), it stays, naming the file itself.
  if (mark == kMarkedByAttribute)
    fremovexattr(lockFd, kMarkAttribute);
  letGo();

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
  pError->staleCount = 0;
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
