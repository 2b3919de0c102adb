// DOS handles as the rest of the DOS layer uses them.
#ifndef VUDARIDO_DOS_FILES_H
#define VUDARIDO_DOS_FILES_H

#include <stdint.h>

/* errno values of DOS's error codes. */
int DosErrno(uint16_t Code);
/* Opens an existing file (Access 0 read, 1 write, 2 both) or creates or
   empties one; a name DOS cannot take is refused with ENAMETOOLONG. 0 or an
   errno value. */
int DosOpen(const char *Path, uint16_t Access, uint16_t *pHandle);
int DosCreate(const char *Path, uint16_t *pHandle);
int DosCloseHandle(uint16_t Handle);
/* 1 when Handle is a device (the console, NUL), not a file. */
int DosIsDevice(uint16_t Handle);

#endif
