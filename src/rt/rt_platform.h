// The pre-OS C functions (src/rt/): formatting, the %x scan, strings, a heap
// over one block, and the C headers the shared code uses them through
// (rt/include). They call only the platform bottom declared here; the shared
// code of the UEFI and DOS builds calls them as the C library.
//
// What a pre-OS platform supplies under the C functions of rt_libc.cpp:
// console bytes, file handles. (The heap block is handed to RtLibcStart; the
// port bytes and the seconds clock go to io_access.h directly.)
#ifndef VUDARIDO_RT_PLATFORM_H
#define VUDARIDO_RT_PLATFORM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Length bytes to standard output (Fd 1) or standard error (Fd 2). Lines end
   in '\n' here; the platform writes the line end its console needs. */
void RtPlatformConsoleWrite(int Fd, const char *pText, size_t Length);
/* 1 when Fd (0, 1 or 2) is a terminal. */
int RtPlatformIsTerminal(int Fd);

/* Files. Every call returns 0 or an errno value (errno.h). */
enum RtOpenFlags_E {
  RT_OPEN_READ = 1,
  RT_OPEN_WRITE = 2,
  RT_OPEN_CREATE = 4,   /* create the file when it does not exist */
  RT_OPEN_TRUNCATE = 8, /* empty it when it does */
  RT_OPEN_APPEND = 16   /* every write goes to the end */
};
typedef void *RtHandle_T;
int RtPlatformOpen(const char *Path, int Flags, RtHandle_T *pHandle);
/* *pDone bytes were moved (fewer than Size at the end of the file). */
int RtPlatformRead(RtHandle_T Handle, void *pBuffer, size_t Size, size_t *pDone);
int RtPlatformWrite(RtHandle_T Handle, const void *pBuffer, size_t Size, size_t *pDone);
/* Whence as fseek's (0 start, 1 current, 2 end); *pPosition the new one. */
int RtPlatformSeek(RtHandle_T Handle, long Offset, int Whence, long *pPosition);
/* Writes what the platform holds for the file through to its medium. */
int RtPlatformFlush(RtHandle_T Handle);
int RtPlatformClose(RtHandle_T Handle);

#ifdef __cplusplus
}
#endif

#endif
