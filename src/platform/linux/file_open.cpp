#include "../file_open.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

FILE *Refuse(INT16 result, int sysErrno, INT16 *pResult, int *pErrno) {
  *pResult = result;
  *pErrno = sysErrno;
  return nullptr;
}

// The null device (Linux's character device 1:3), which reads as empty.
constexpr unsigned kNullMajor = 1, kNullMinor = 3;

// REGULAR_OPEN_OK for a regular file, else why not.
INT16 Judge(const struct stat &st, int *pErrno) {
  if (S_ISREG(st.st_mode))
    return REGULAR_OPEN_OK;
  *pErrno = 0;
  if (S_ISCHR(st.st_mode) && major(st.st_rdev) == kNullMajor && minor(st.st_rdev) == kNullMinor)
    return REGULAR_OPEN_EMPTY;
  if (S_ISDIR(st.st_mode)) {
    *pErrno = EISDIR;
    return REGULAR_OPEN_FAILED;
  }
  *pErrno = 0;
  return REGULAR_OPEN_NOT_REGULAR;
}

} // namespace

FILE *OpenRegularFile(const char *Path, INT16 *pResult, int *pErrno) {
  struct stat st;
  int sysErrno = 0;
  if (stat(Path, &st) != 0)
    return Refuse(REGULAR_OPEN_FAILED, errno, pResult, pErrno);
  INT16 result = Judge(st, &sysErrno);
  if (result != REGULAR_OPEN_OK)
    return Refuse(result, sysErrno, pResult, pErrno);

  // It may have been swapped for a FIFO since: O_NONBLOCK keeps the open from
  // waiting, and fstat judges what was really opened.
  int fd = open(Path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return Refuse(REGULAR_OPEN_FAILED, errno, pResult, pErrno);
  // O_NONBLOCK has done its work once the file is judged, so it is cleared before the stream is
  // handed out.
  if (fstat(fd, &st) != 0 || (result = Judge(st, &sysErrno)) != REGULAR_OPEN_OK ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    // Still OK means fstat or fcntl failed, so errno holds the reason; otherwise Judge has already
    // set both values.
    if (result == REGULAR_OPEN_OK) {
      result = REGULAR_OPEN_FAILED;
      sysErrno = errno;
    }
    close(fd);
    return Refuse(result, sysErrno, pResult, pErrno);
  }
  FILE *stream = fdopen(fd, "rb");
  if (stream == nullptr) {
    // Saved first, because close may change errno.
    sysErrno = errno;
    close(fd);
    return Refuse(REGULAR_OPEN_FAILED, sysErrno, pResult, pErrno);
  }
  *pResult = REGULAR_OPEN_OK;
  *pErrno = 0;
  return stream;
}

INT16 FileKind(const char *Path) {
  struct stat st;
  if (stat(Path, &st) != 0)
    return FILE_KIND_NONE;
  if (S_ISDIR(st.st_mode))
    return FILE_KIND_DIRECTORY;
  if (S_ISFIFO(st.st_mode))
    return FILE_KIND_FIFO;
  if (S_ISSOCK(st.st_mode))
    return FILE_KIND_SOCKET;
  if (S_ISCHR(st.st_mode))
    return FILE_KIND_CHAR_DEVICE;
  if (S_ISBLK(st.st_mode))
    return FILE_KIND_BLOCK_DEVICE;
  return FILE_KIND_REGULAR;
}

// Equal spellings match even when nothing exists there; otherwise both must exist and share device
// and inode, as hard links do.
INT16 SameFile(const char *A, const char *B) {
  struct stat a, b;
  if (strcmp(A, B) == 0)
    return 1;
  return stat(A, &a) == 0 && stat(B, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
