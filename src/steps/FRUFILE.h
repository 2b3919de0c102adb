// Loading an image file whole into memory.
//
// The image is raw FRU bytes: file offset n is FRU area offset n. The module
// owns the stream and the buffer from a successful OpenReadFruFile until
// CloseFruFile, and prints its own error lines on standard output (a failed
// seek, an empty file, a short read).
#ifndef VUDARIDO_FRUFILE_H
#define VUDARIDO_FRUFILE_H

#include "types.h"

/* Why the latest OpenReadFruFile failed. */
enum FruFileStatus_E {
  FRUFILE_OK = 0,
  FRUFILE_OPEN_FAILED, /* the open failed (GetFruFileErrno; EISDIR for a directory) */
  FRUFILE_SEEK_FAILED, /* the stream cannot seek */
  FRUFILE_NOT_REGULAR, /* a FIFO, socket or device, refused before it was opened */
  FRUFILE_NO_LENGTH,   /* the stream cannot report its length */
  FRUFILE_EMPTY,       /* the length is 0 */
  FRUFILE_TOO_LARGE,   /* longer than the caller's limit: nothing was read */
  FRUFILE_NO_MEMORY,   /* no buffer for the image */
  FRUFILE_SHORT_READ   /* the read delivered fewer bytes than measured */
};

/* Loads Filename whole. A file longer than MaxSize is not read at all: the
   result is null with FRUFILE_TOO_LARGE, and GetFruFileSize reports its
   length (at least MaxSize + 1). Returns the image buffer, or null. */
LPBYTE OpenReadFruFile(const char *Filename, DWORD MaxSize);
/* The position of the open stream: after a load, the image's size. 0 when
   no stream is open; 0xFFFFFFFF when the position cannot be had or does not
   fit in 32 bits. */
DWORD GetFruFileSize(void);
void CloseFruFile(void);

INT16 GetFruFileStatus(void);
int GetFruFileErrno(void); /* errno of the failed open, seek or read */
/* Whether the latest file refused as too large is 4 GiB or more: its size
   then reads 0xFFFFFFFF, which a file of exactly 0xFFFFFFFF bytes also has. */
BOOL FruFileBeyond32Bits(void);

void FruFileReset(void);

#endif
