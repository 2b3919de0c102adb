// The Linux writer of whole files (file_write.h), and its OS calls as a seam.
#ifndef VUDARIDO_FILE_REPLACE_H
#define VUDARIDO_FILE_REPLACE_H

#include <sys/types.h>

#include "../types.h"
#include "file_write.h"

/* The OS calls the writer goes through, replaceable by tests (a full disk, a
   signal at a chosen point, an owner that cannot be kept, a file system
   without extended attributes). */
typedef struct FileOps_T {
  ssize_t (*write)(int fd, const void *buf, size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*mkstemp)(char *name);
  /* the temporary file's mark, and the attributes carried onto it */
  int (*fsetxattr)(int fd, const char *name, const void *value, size_t size, int flags);
} FileOps_T;
extern FileOps_T g_FileOps;
void FileOpsReset(void);

#endif
