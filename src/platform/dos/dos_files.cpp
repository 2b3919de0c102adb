// Console and files of the DOS build: the platform under the C functions of
// src/rt (rt_platform.h), over DOS handles.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "../../rt/rt_platform.h"
#include "../file_open.h"
#include "../file_write.h"
#include "platform/preos/preos_replace.h"
#include "../signals.h"
#include "dos_files.h"
#include "dos_machine.h"
#include "dos_names.h"

enum {
  DOS_OPEN = 0x3D00, /* AL: 0 read, 1 write, 2 both */
  DOS_CREATE = 0x3C00,
  DOS_CLOSE = 0x3E00,
  DOS_READ = 0x3F00,
  DOS_WRITE = 0x4000,
  DOS_DELETE = 0x4100,
  DOS_SEEK = 0x4200, /* AL: whence */
  DOS_IOCTL_INFO = 0x4400,
  DOS_RENAME = 0x5600,
  DOS_COMMIT = 0x6800,
  DOS_TRUENAME = 0x6000, /* DS:SI the name, ES:DI 128 bytes for the full one */
  DOS_DEVICE = 0x80,     /* IOCTL information: a device, not a file */
  DOS_PATH_MAX = 128
};

int DosErrno(uint16_t Code) {
  switch (Code) {
  case 0x02: /* file not found */
  case 0x03: /* path not found */
  case 0x0F: /* invalid drive */
    return ENOENT;
  case 0x04:
    return EMFILE;
  case 0x05: /* access denied (read-only, a directory, a full root) */
  case 0x20: /* sharing violation */
    return EACCES;
  case 0x06:
    return EBADF;
  case 0x08:
    return ENOMEM;
  case 0x13:
    return EROFS; /* write-protected disk */
  case 0x27:      /* disk full */
  case 0x52:      /* no directory entry left */
    return ENOSPC;
  case 0x50:
    return EEXIST;
  default:
    return EIO;
  }
}

/* A call that takes the name at DS:DX (and, for a rename, ES:DI). */
static int NameCall(uint16_t Ax, uint16_t Cx, const char *Name, const char *NewName,
                    uint16_t *pAx) {
  DosRegs_T Regs = {};
  uint16_t Segment, Offset;
  Regs.eax = Ax;
  Regs.ecx = Cx;
  DosFarPointer(Name, &Segment, &Offset);
  Regs.ds = Segment;
  Regs.edx = Offset;
  Regs.es = DosDataSegment();
  if (NewName != NULL) {
    DosFarPointer(NewName, &Segment, &Offset);
    Regs.es = Segment;
    Regs.edi = Offset;
  }
  DosCall(&Regs);
  *pAx = (uint16_t)Regs.eax;
  return (Regs.flags & DOS_CARRY) ? DosErrno(*pAx) : 0;
}

/* A call on handle Handle with CX and DX. */
static int HandleCall(uint16_t Ax, uint16_t Handle, uint16_t Cx, uint16_t Dx, DosRegs_T *pRegs) {
  memset(pRegs, 0, sizeof *pRegs);
  pRegs->eax = Ax;
  pRegs->ebx = Handle;
  pRegs->ecx = Cx;
  pRegs->edx = Dx;
  pRegs->ds = DosDataSegment();
  pRegs->es = pRegs->ds;
  DosCall(pRegs);
  return (pRegs->flags & DOS_CARRY) ? DosErrno((uint16_t)pRegs->eax) : 0;
}

/* Reads (DOS_READ) or writes (DOS_WRITE) Size bytes at p in pieces that
   real-mode segments can address. */
static int Transfer(uint16_t Ax, uint16_t Handle, void *p, size_t Size, size_t *pDone) {
  unsigned char *pByte = (unsigned char *)p;
  *pDone = 0;
  while (*pDone < Size) {
    size_t Piece = Size - *pDone < (size_t)DOS_CHUNK ? Size - *pDone : (size_t)DOS_CHUNK;
    DosRegs_T Regs = {};
    uint16_t Segment, Offset;
    DosFarPointer(pByte + *pDone, &Segment, &Offset);
    Regs.eax = Ax;
    Regs.ebx = Handle;
    Regs.ecx = (uint32_t)Piece;
    Regs.edx = Offset;
    Regs.ds = Segment;
    Regs.es = DosDataSegment();
    DosCall(&Regs);
    if (Regs.flags & DOS_CARRY)
      return DosErrno((uint16_t)Regs.eax);
    *pDone += (uint16_t)Regs.eax;
    if ((uint16_t)Regs.eax < Piece)
      break;
  }
  return 0;
}

int DosIsDevice(uint16_t Handle) {
  DosRegs_T Regs;
  return HandleCall(DOS_IOCTL_INFO, Handle, 0, 0, &Regs) == 0 && (Regs.edx & DOS_DEVICE) != 0;
}

/* ----------------------------------------------------------------------- */
/* Console                                                                 */

/* What the console of one handle has been given of an escape sequence. */
static unsigned char m_Escape[3];
static signed char m_IsConsole[3] = {-1, -1, -1};

static void WriteRaw(uint16_t Handle, const char *p, size_t Length) {
  size_t Done;
  if (Length != 0)
    Transfer(DOS_WRITE, Handle, (void *)p, Length, &Done);
}

static int IsConsole(int Fd) {
  if (m_IsConsole[Fd] < 0)
    m_IsConsole[Fd] = (signed char)DosIsDevice((uint16_t)Fd);
  return m_IsConsole[Fd];
}

/* The console of DOS wants "\r\n" and knows no escape sequences (without
   ANSI.SYS): a line end is written as both, and the "erase to the end of the
   line" of the progress line as blanks. A file or a pipe gets the bytes as
   they are, the same as on Linux. */
static void WriteConsole(int Fd, const char *p, size_t Length) {
  static const char Blanks[] = "                                                                  "
                               "            \r";
  size_t Start = 0, i;
  for (i = 0; i < Length; i++) {
    char c = p[i];
    if (m_Escape[Fd] == 0 && c != '\n' && c != 0x1B)
      continue;
    WriteRaw((uint16_t)Fd, p + Start, i - Start);
    Start = i + 1;
    if (c == '\n' && m_Escape[Fd] == 0) {
      WriteRaw((uint16_t)Fd, "\r\n", 2);
    } else if (m_Escape[Fd] == 0) {
      m_Escape[Fd] = 1; /* ESC */
    } else if (m_Escape[Fd] == 1 && c == '[') {
      m_Escape[Fd] = 2;
    } else if (m_Escape[Fd] == 2 && ((c >= '0' && c <= '9') || c == ';')) {
      /* a parameter */
    } else {
      if (c == 'K')
        WriteRaw((uint16_t)Fd, Blanks, sizeof Blanks - 1);
      m_Escape[Fd] = 0;
    }
  }
  WriteRaw((uint16_t)Fd, p + Start, Length - Start);
}

void RtPlatformConsoleWrite(int Fd, const char *pText, size_t Length) {
  if (Fd != 1 && Fd != 2)
    return;
  if (IsConsole(Fd))
    WriteConsole(Fd, pText, Length);
  else
    WriteRaw((uint16_t)Fd, pText, Length);
}

int RtPlatformIsTerminal(int Fd) { return Fd >= 0 && Fd <= 2 && IsConsole(Fd); }

/* ----------------------------------------------------------------------- */
/* Files                                                                   */

static RtHandle_T ToHandle(uint16_t Dos) { return (RtHandle_T)(uintptr_t)(Dos + 1u); }
static uint16_t FromHandle(RtHandle_T Handle) { return (uint16_t)((uintptr_t)Handle - 1u); }

int DosOpen(const char *Path, uint16_t Access, uint16_t *pHandle) {
  if (!DosPathValid(Path))
    return ENAMETOOLONG;
  return NameCall((uint16_t)(DOS_OPEN | Access), 0, Path, NULL, pHandle);
}

int DosCreate(const char *Path, uint16_t *pHandle) {
  if (!DosPathValid(Path))
    return ENAMETOOLONG;
  return NameCall(DOS_CREATE, 0, Path, NULL, pHandle);
}

int DosCloseHandle(uint16_t Handle) {
  DosRegs_T Regs;
  return HandleCall(DOS_CLOSE, Handle, 0, 0, &Regs);
}

int RtPlatformOpen(const char *Path, int Flags, RtHandle_T *pHandle) {
  uint16_t Handle;
  int Error;
  if ((Flags & RT_OPEN_WRITE) == 0)
    Error = DosOpen(Path, 0, &Handle);
  else if (Flags & RT_OPEN_TRUNCATE)
    Error = DosCreate(Path, &Handle);
  else {
    Error = DosOpen(Path, (Flags & RT_OPEN_READ) ? 2 : 1, &Handle);
    if (Error == ENOENT && (Flags & RT_OPEN_CREATE))
      Error = DosCreate(Path, &Handle);
  }
  if (Error == 0 && (Flags & RT_OPEN_APPEND)) {
    long Position;
    Error = RtPlatformSeek(ToHandle(Handle), 0, 2, &Position);
  }
  if (Error == 0)
    *pHandle = ToHandle(Handle);
  return Error;
}

int RtPlatformRead(RtHandle_T Handle, void *pBuffer, size_t Size, size_t *pDone) {
  return Transfer(DOS_READ, FromHandle(Handle), pBuffer, Size, pDone);
}

int RtPlatformWrite(RtHandle_T Handle, const void *pBuffer, size_t Size, size_t *pDone) {
  *pDone = 0;
  if (Size == 0)
    return 0; /* a write of 0 bytes would cut the file at the position */
  return Transfer(DOS_WRITE, FromHandle(Handle), (void *)pBuffer, Size, pDone);
}

int RtPlatformSeek(RtHandle_T Handle, long Offset, int Whence, long *pPosition) {
  DosRegs_T Regs;
  uint32_t Value = (uint32_t)Offset;
  int Error = HandleCall((uint16_t)(DOS_SEEK | (Whence & 3)), FromHandle(Handle),
                         (uint16_t)(Value >> 16), (uint16_t)Value, &Regs);
  if (Error == 0)
    *pPosition = (long)(((Regs.edx & 0xFFFF) << 16) | (Regs.eax & 0xFFFF));
  return Error;
}

int RtPlatformFlush(RtHandle_T Handle) {
  DosRegs_T Regs;
  int Error = HandleCall(DOS_COMMIT, FromHandle(Handle), 0, 0, &Regs);
  /* Before DOS 3.3 there is no commit: the close writes the buffers. */
  return (Regs.flags & DOS_CARRY) && (uint16_t)Regs.eax == 0x01 ? 0 : Error;
}

int RtPlatformClose(RtHandle_T Handle) { return DosCloseHandle(FromHandle(Handle)); }

/* ----------------------------------------------------------------------- */
/* Whole files                                                             */

static INT16 Fail(FileWriteError_T *pError, const char *Operation, int Errno) {
  pError->operation = Operation;
  pError->sysErrno = Errno;
  return 0;
}

/* Writes Size bytes to Handle and closes it. */
static INT16 WriteAndClose(uint16_t Handle, const BYTE *pData, DWORD Size, int Commit,
                           FileWriteError_T *pError) {
  size_t Done = 0;
  int Error = Size != 0 ? Transfer(DOS_WRITE, Handle, (void *)pData, Size, &Done) : 0;
  if (Error == 0 && Done != Size)
    Error = ENOSPC; /* DOS reports a full disk as a short count */
  if (Error != 0) {
    DosCloseHandle(Handle);
    return Fail(pError, "write", Error);
  }
  if (Commit && (Error = RtPlatformFlush(ToHandle(Handle))) != 0) {
    DosCloseHandle(Handle);
    return Fail(pError, "flush", Error);
  }
  if ((Error = DosCloseHandle(Handle)) != 0)
    return Fail(pError, "close", Error);
  return 1;
}

static int DosWriteNew(const char *Path, const BYTE *pData, DWORD Size, const char **pOperation) {
  uint16_t Handle, Ax;
  FileWriteError_T Error;
  int Result = DosCreate(Path, &Handle);
  if (Result != 0) {
    *pOperation = "create";
    return Result;
  }
  if (WriteAndClose(Handle, pData, Size, 1, &Error))
    return 0;
  NameCall(DOS_DELETE, 0, Path, NULL, &Ax);
  *pOperation = Error.operation;
  return Error.sysErrno;
}

static int DosRenameFile(const char *From, const char *To) {
  uint16_t Ax;
  return NameCall(DOS_RENAME, 0, From, To, &Ax);
}

static int DosRemove(const char *Path) {
  uint16_t Ax;
  return NameCall(DOS_DELETE, 0, Path, NULL, &Ax);
}

static int DosExists(const char *Path) {
  uint16_t Handle;
  if (DosOpen(Path, 0, &Handle) != 0)
    return 0;
  DosCloseHandle(Handle);
  return 1;
}

static int DosDerive(const char *Path, char Which, char *pName, size_t Size) {
  return DosDerivedName(Path, Which, pName, Size) ? 0 : ENAMETOOLONG;
}

static const ReplaceOps_T g_DosReplaceOps = {DosWriteNew, DosRenameFile, DosRemove, DosExists,
                                             DosDerive};

/* A device (NUL, CON, PRN) is written directly; a file is replaced with a
   complete file under a known name at every moment (preos_replace.h). */
INT16 WriteWholeFile(const char *Path, const BYTE *pData, DWORD Size, FileWriteError_T *pError) {
  uint16_t Handle;

  memset(pError, 0, sizeof *pError);
  if (!DosPathValid(Path) || strlen(Path) >= DOS_PATH_MAX)
    return Fail(pError, "create", ENAMETOOLONG);
  if (NameCall(DOS_OPEN | 1, 0, Path, NULL, &Handle) == 0) {
    if (DosIsDevice(Handle))
      return WriteAndClose(Handle, pData, Size, 0, pError);
    DosCloseHandle(Handle);
  }
  return ReplaceWholeFile(&g_DosReplaceOps, Path, pData, Size, pError);
}

/* ----------------------------------------------------------------------- */
/* Regular files                                                           */

enum { DOS_GET_ATTRIBUTES = 0x4300, DOS_DIRECTORY = 0x10 };

INT16 FileKind(const char *Path) {
  uint16_t Handle, Ax;
  DosRegs_T Regs = {};
  uint16_t Segment, Offset;
  if (!DosPathValid(Path))
    return FILE_KIND_NONE;
  if (DosOpen(Path, 0, &Handle) == 0) {
    int Device = DosIsDevice(Handle);
    DosCloseHandle(Handle);
    return Device ? FILE_KIND_CHAR_DEVICE : FILE_KIND_REGULAR;
  }
  DosFarPointer(Path, &Segment, &Offset);
  Regs.eax = DOS_GET_ATTRIBUTES;
  Regs.ds = Segment;
  Regs.edx = Offset;
  Regs.es = DosDataSegment();
  DosCall(&Regs);
  Ax = (uint16_t)Regs.eax;
  (void)Ax;
  if ((Regs.flags & DOS_CARRY) == 0 && (Regs.ecx & DOS_DIRECTORY) != 0)
    return FILE_KIND_DIRECTORY;
  return FILE_KIND_NONE;
}

FILE *OpenRegularFile(const char *Path, INT16 *pResult, int *pErrno) {
  uint16_t Handle;
  FILE *pFile;
  int Error = DosOpen(Path, 0, &Handle);
  if (Error == 0) {
    int Device = DosIsDevice(Handle);
    DosCloseHandle(Handle);
    if (Device) {
      *pResult = REGULAR_OPEN_NOT_REGULAR;
      *pErrno = 0;
      return NULL;
    }
    pFile = fopen(Path, "rb");
    if (pFile != NULL) {
      *pResult = REGULAR_OPEN_OK;
      return pFile;
    }
    Error = errno;
  } else if (Error == EACCES && FileKind(Path) == FILE_KIND_DIRECTORY) {
    Error = EISDIR;
  }
  *pResult = REGULAR_OPEN_FAILED;
  *pErrno = Error;
  return NULL;
}

/* DOS's full name of Path (TRUENAME: drive, directories, upper case), or the
   text in upper case when DOS cannot tell it. */
static void FullName(const char *Path, char *pFull) {
  DosRegs_T Regs = {};
  uint16_t Segment, Offset;
  size_t i;
  DosFarPointer(Path, &Segment, &Offset);
  Regs.eax = DOS_TRUENAME;
  Regs.ds = Segment;
  Regs.esi = Offset;
  DosFarPointer(pFull, &Segment, &Offset);
  Regs.es = Segment;
  Regs.edi = Offset;
  DosCall(&Regs);
  if ((Regs.flags & DOS_CARRY) == 0)
    return;
  for (i = 0; Path[i] != 0 && i < DOS_PATH_MAX - 1; i++)
    pFull[i] = Path[i] >= 'a' && Path[i] <= 'z' ? (char)(Path[i] - 'a' + 'A') : Path[i];
  pFull[i] = 0;
}

INT16 SameFile(const char *A, const char *B) {
  char FullA[DOS_PATH_MAX], FullB[DOS_PATH_MAX];
  FullName(A, FullA);
  FullName(B, FullB);
  return strcmp(FullA, FullB) == 0;
}
