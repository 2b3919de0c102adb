/*
 * Stores a regular file so that its name leads to either the old contents or the new. The bytes go
 * to a hidden temporary file beside the target, which is flushed, closed and only then renamed
 * over it; a failure on the way removes the temporary file. What exists but is not a regular file
 * is written in place instead. The data is written, flushed and closed through the replaceable
 * g_FileOps, and a failure travels back as the operation's name with an errno.
 */
#include "file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

FileOps_T g_FileOps = {::write, ::fsync, ::close};

void FileOpsReset(void) { g_FileOps = FileOps_T{::write, ::fsync, ::close}; }

namespace {

INT16 Fail(FileWriteError_T *pError, const char *operation, int sysErrno) {
  pError->operation = operation;
  pError->sysErrno = sysErrno;
  return 0;
}

// Writes all bytes, going on after partial writes; false with errno set (0
// when the OS reported no error for a short count).
bool WriteAll(int fd, const BYTE *pData, DWORD Size) {
  DWORD done = 0;
  while (done < Size) {
    ssize_t n = g_FileOps.write(fd, pData + done, Size - done);
    if (n < 0 && errno == EINTR)
      continue;
    // A count of 0 could repeat forever, so it ends the loop and is reported as ENOSPC.
    if (n <= 0) {
      if (n == 0)
        errno = ENOSPC;
      return false;
    }
    done += static_cast<DWORD>(n);
  }
  return true;
}

INT16 WriteDirect(const char *Path, const BYTE *pData, DWORD Size, FileWriteError_T *pError) {
  // O_NOCTTY keeps a terminal opened here from becoming the controlling one.
  int fd = open(Path, O_WRONLY | O_TRUNC | O_NOCTTY);
  if (fd < 0)
    return Fail(pError, "open", errno);
  if (!WriteAll(fd, pData, Size)) {
    int e = errno;
    g_FileOps.close(fd);
    return Fail(pError, "write", e);
  }
  if (g_FileOps.close(fd) != 0)
    return Fail(pError, "close", errno);
  return 1;
}

mode_t CreationMode() {
  // umask returns the mask only while setting another, so the second call puts it back; a mask of
  // 022 gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

} // namespace

INT16 WriteWholeFile(const char *Path, const BYTE *pData, DWORD Size, FileWriteError_T *pError) {
  std::string target = Path;
  struct stat st;
  bool exists = stat(Path, &st) == 0;
  if (exists && !S_ISREG(st.st_mode))
    return WriteDirect(Path, pData, Size, pError);
  if (!exists && errno != ENOENT)
    return Fail(pError, "stat", errno);

  // Replace what a symbolic link points at, not the link itself.
  struct stat lst;
  if (exists && lstat(Path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(Path, resolved) == nullptr)
      return Fail(pError, "resolve", errno);
    target = resolved;
  }

  std::string::size_type slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Staying in the target's directory keeps the rename within one file system: a/b.bin gets
  // a/.b.bin.XXXXXX.
  std::string temp = (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";

  // mkstemp creates exclusively and never follows a planted link.
  int fd = mkstemp(&temp[0]);
  if (fd < 0)
    return Fail(pError, "create", errno);
  auto abandon = [&](const char *operation, int e) {
    unlink(temp.c_str());
    return Fail(pError, operation, e);
  };
  // mkstemp creates with mode 0600 and fchmod ignores the umask, so a new file's bits are worked
  // out here.
  mode_t mode = exists ? (st.st_mode & 07777) : CreationMode();
  if (fchmod(fd, mode) != 0) {
    int e = errno;
    g_FileOps.close(fd);
    return abandon("chmod", e);
  }
  if (!WriteAll(fd, pData, Size)) {
    int e = errno;
    g_FileOps.close(fd);
    return abandon("write", e);
  }
  // Flushed before the rename: otherwise a crash could leave the target's name on contents that
  // never reached the disk.
  if (g_FileOps.fsync(fd) != 0) {
    int e = errno;
    g_FileOps.close(fd);
    return abandon("flush", e);
  }
  if (g_FileOps.close(fd) != 0)
    return abandon("close", errno);
  if (rename(temp.c_str(), target.c_str()) != 0)
    return abandon("rename", errno);

  // Make the rename itself durable; a failure here no longer risks the data.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return 1;
}
