// Opening a file that must be a regular file (an image, a simulated area),
// without ever waiting in the open for a FIFO's writer or a device.
#ifndef VUDARIDO_FILE_OPEN_H
#define VUDARIDO_FILE_OPEN_H

#include <stdio.h>

#include "../types.h"

enum RegularOpenResult_E {
  REGULAR_OPEN_OK = 0,
  REGULAR_OPEN_FAILED,      /* the OS refused (errno in *pErrno; EISDIR for a directory) */
  REGULAR_OPEN_NOT_REGULAR, /* a FIFO, socket or device: its size cannot be measured */
  REGULAR_OPEN_EMPTY        /* the null device: it holds no byte, as an empty file */
};

/* Opens Path for binary reading ("rb") when it is a regular file. Returns
   the stream, or null with *pResult and *pErrno set; nothing is printed. A
   FIFO, socket or device is refused before it is opened, so the call never
   blocks and opening has no effect on a device. */
FILE *OpenRegularFile(const char *Path, INT16 *pResult, int *pErrno);

enum FileKind_E {
  FILE_KIND_NONE = 0, /* nothing by that name, or it cannot be looked at */
  FILE_KIND_REGULAR,
  FILE_KIND_DIRECTORY,
  FILE_KIND_FIFO,
  FILE_KIND_SOCKET,
  FILE_KIND_CHAR_DEVICE,
  FILE_KIND_BLOCK_DEVICE
};

/* What Path names, links followed; for the words of a refusal. */
INT16 FileKind(const char *Path);

/* 1 when A and B name the same file: the same text, or, links followed, the
   same existing file. */
INT16 SameFile(const char *A, const char *B);

#endif
