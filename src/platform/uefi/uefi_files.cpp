// Files through the shell's file system: the shell resolves a name as its
// command line does (the current directory, "fs0:\dir\name"), and its handles
// carry the firmware's EFI_FILE_PROTOCOL underneath.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../../rt/rt_platform.h"
#include "../file_open.h"
#include "../file_write.h"
#include "platform/preos/preos_replace.h"
#include "uefi.h"

enum { WIDE_PATH = 300 /* the tool's names have at most 255 characters, a suffix added */ };

static const char TEMP_SUFFIX[] = ".tmp";

static int ShellMissing(void) { return g_pUefiShell == NULL ? ENOSYS : 0; }

/* The firmware's information on an open file (freed with FreePool), or null. */
static EFI_FILE_INFO *FileInfo(SHELL_FILE_HANDLE Handle) {
  return g_pUefiShell->GetFileInfo(Handle);
}

static void FreeFirmwarePool(void *p) {
  if (p != NULL)
    g_pUefiSystem->BootServices->FreePool(p);
}

/* Opens Path; with Create, makes it when missing. A directory is refused. */
static int OpenPath(const char *Path, int Write, int Create, SHELL_FILE_HANDLE *pHandle) {
  CHAR16 Wide[WIDE_PATH];
  UINT64 Mode = EFI_FILE_MODE_READ;
  EFI_STATUS Status;
  EFI_FILE_INFO *pInfo;
  int Missing = ShellMissing();
  if (Missing != 0)
    return Missing;
  if (UefiToWide(Path, Wide, WIDE_PATH, 1) < 0)
    return ENAMETOOLONG;
  if (Write)
    Mode |= EFI_FILE_MODE_WRITE;
  if (Create)
    Mode |= EFI_FILE_MODE_CREATE;
  Status = g_pUefiShell->OpenFileByName(Wide, pHandle, Mode);
  if (EFI_ERROR(Status))
    return UefiErrno(Status);
  pInfo = FileInfo(*pHandle);
  if (pInfo != NULL && (pInfo->Attribute & EFI_FILE_DIRECTORY)) {
    FreeFirmwarePool(pInfo);
    g_pUefiShell->CloseFile(*pHandle);
    return EISDIR;
  }
  FreeFirmwarePool(pInfo);
  return 0;
}

/* Sets the file's length to 0. */
static int Truncate(SHELL_FILE_HANDLE Handle) {
  EFI_FILE_INFO *pInfo = FileInfo(Handle);
  EFI_STATUS Status;
  if (pInfo == NULL)
    return EIO;
  pInfo->FileSize = 0;
  Status = g_pUefiShell->SetFileInfo(Handle, pInfo);
  FreeFirmwarePool(pInfo);
  return UefiErrno(Status);
}

/* Every name on a FAT volume is a file or a directory: no FIFO or device
   can make the open wait, so the image is opened as it is. */
FILE *OpenRegularFile(const char *Path, INT16 *pResult, int *pErrno) {
  FILE *pFile = fopen(Path, "rb");
  *pResult = pFile != NULL ? REGULAR_OPEN_OK : REGULAR_OPEN_FAILED;
  *pErrno = pFile != NULL ? 0 : errno;
  return pFile;
}

INT16 FileKind(const char *Path) {
  SHELL_FILE_HANDLE Handle;
  switch (OpenPath(Path, 0, 0, &Handle)) {
  case 0:
    g_pUefiShell->CloseFile(Handle);
    return FILE_KIND_REGULAR;
  case EISDIR:
    return FILE_KIND_DIRECTORY;
  default:
    return FILE_KIND_NONE;
  }
}

/* Path as the shell would take it, from the volume's mapping on ("FS0:\dir\a"):
   relative names under the current directory, separators as '\', repeated
   ones as one, letters in upper case (FAT does not tell case apart). */
static void FullName(const char *Path, char *pFull, size_t Size) {
  char Current[WIDE_PATH] = "";
  const CHAR16 *pDir = g_pUefiShell != NULL ? g_pUefiShell->GetCurDir(NULL) : NULL;
  size_t n = 0, i;
  if (pDir != NULL && strchr(Path, ':') == NULL) {
    UefiFromWide(pDir, Current, sizeof Current);
    if (Path[0] == '\\' || Path[0] == '/') {
      char *pColon = strchr(Current, ':');
      if (pColon != NULL)
        pColon[1] = 0; /* the volume only */
    }
  }
  snprintf(pFull, Size, "%s\\%s", Current, Path);
  for (i = 0; pFull[i] != 0; i++) {
    char c = pFull[i] == '/' ? '\\' : pFull[i];
    if (c >= 'a' && c <= 'z')
      c = (char)(c - 'a' + 'A');
    if (c == '\\' && n > 0 && pFull[n - 1] == '\\')
      continue;
    pFull[n++] = c;
  }
  pFull[n] = 0;
}

INT16 SameFile(const char *A, const char *B) {
  static char FullA[2 * WIDE_PATH], FullB[2 * WIDE_PATH];
  FullName(A, FullA, sizeof FullA);
  FullName(B, FullB, sizeof FullB);
  return strcmp(FullA, FullB) == 0;
}

/* ----------------------------------------------------------------------- */
/* The handles under fopen and its kin                                     */

typedef struct UefiFile_T {
  SHELL_FILE_HANDLE Handle;
  int Append;
} UefiFile_T;

int RtPlatformOpen(const char *Path, int Flags, RtHandle_T *pHandle) {
  UefiFile_T *pFile = (UefiFile_T *)calloc(1, sizeof(UefiFile_T));
  int Result;
  if (pFile == NULL)
    return ENOMEM;
  Result =
      OpenPath(Path, (Flags & RT_OPEN_WRITE) != 0, (Flags & RT_OPEN_CREATE) != 0, &pFile->Handle);
  if (Result == 0 && (Flags & RT_OPEN_TRUNCATE)) {
    Result = Truncate(pFile->Handle);
    if (Result != 0)
      g_pUefiShell->CloseFile(pFile->Handle);
  }
  if (Result != 0) {
    free(pFile);
    return Result;
  }
  pFile->Append = (Flags & RT_OPEN_APPEND) != 0;
  *pHandle = pFile;
  return 0;
}

int RtPlatformRead(RtHandle_T Handle, void *pBuffer, size_t Size, size_t *pDone) {
  UefiFile_T *pFile = (UefiFile_T *)Handle;
  UINTN n = Size;
  EFI_STATUS Status = g_pUefiShell->ReadFile(pFile->Handle, &n, pBuffer);
  *pDone = EFI_ERROR(Status) ? 0 : (size_t)n;
  return UefiErrno(Status);
}

int RtPlatformWrite(RtHandle_T Handle, const void *pBuffer, size_t Size, size_t *pDone) {
  UefiFile_T *pFile = (UefiFile_T *)Handle;
  UINTN n = Size;
  EFI_STATUS Status;
  *pDone = 0;
  if (pFile->Append) {
    Status = g_pUefiShell->SetFilePosition(pFile->Handle, 0xFFFFFFFFFFFFFFFFULL);
    if (EFI_ERROR(Status))
      return UefiErrno(Status);
  }
  Status = g_pUefiShell->WriteFile(pFile->Handle, &n, (void *)pBuffer);
  if (EFI_ERROR(Status))
    return UefiErrno(Status);
  *pDone = (size_t)n;
  return 0;
}

int RtPlatformSeek(RtHandle_T Handle, long Offset, int Whence, long *pPosition) {
  UefiFile_T *pFile = (UefiFile_T *)Handle;
  UINT64 Base = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  if (Whence == SEEK_CUR)
    Status = g_pUefiShell->GetFilePosition(pFile->Handle, &Base);
  else if (Whence == SEEK_END)
    Status = g_pUefiShell->GetFileSize(pFile->Handle, &Base);
  else if (Whence != SEEK_SET)
    return EINVAL;
  if (EFI_ERROR(Status))
    return UefiErrno(Status);
  if (Offset < 0 && (UINT64)(-Offset) > Base)
    return EINVAL;
  Base += (UINT64)Offset; /* a negative Offset wraps back into range */
  if (Base > 0x7FFFFFFFFFFFFFFFULL)
    return EINVAL;
  Status = g_pUefiShell->SetFilePosition(pFile->Handle, Base);
  if (EFI_ERROR(Status))
    return UefiErrno(Status);
  *pPosition = (long)Base;
  return 0;
}

int RtPlatformFlush(RtHandle_T Handle) {
  return UefiErrno(g_pUefiShell->FlushFile(((UefiFile_T *)Handle)->Handle));
}

int RtPlatformClose(RtHandle_T Handle) {
  UefiFile_T *pFile = (UefiFile_T *)Handle;
  EFI_STATUS Status = g_pUefiShell->CloseFile(pFile->Handle);
  free(pFile);
  return UefiErrno(Status);
}

/* ----------------------------------------------------------------------- */
/* The safe replacement of a saved file                                    */

/* The last part of Path: after its last '\', '/' or ':'. */
static const char *BaseName(const char *Path) {
  const char *pBase = Path;
  for (; *Path != 0; Path++)
    if (*Path == '\\' || *Path == '/' || *Path == ':')
      pBase = Path + 1;
  return pBase;
}

/* Gives the open file Handle the name NewName in its directory. */
static int Rename(SHELL_FILE_HANDLE Handle, const char *NewName) {
  CHAR16 Wide[WIDE_PATH];
  EFI_FILE_INFO *pOld = FileInfo(Handle);
  EFI_FILE_INFO *pNew;
  EFI_STATUS Status;
  int Length = UefiToWide(NewName, Wide, WIDE_PATH, 1);
  size_t Size;
  if (pOld == NULL)
    return EIO;
  if (Length < 0) {
    FreeFirmwarePool(pOld);
    return ENAMETOOLONG;
  }
  Size = SIZE_OF_EFI_FILE_INFO + (size_t)(Length + 1) * sizeof(CHAR16);
  pNew = (EFI_FILE_INFO *)malloc(Size);
  if (pNew == NULL) {
    FreeFirmwarePool(pOld);
    return ENOMEM;
  }
  memcpy(pNew, pOld, SIZE_OF_EFI_FILE_INFO);
  memcpy(pNew->FileName, Wide, (size_t)(Length + 1) * sizeof(CHAR16));
  pNew->Size = Size;
  FreeFirmwarePool(pOld);
  Status = g_pUefiShell->SetFileInfo(Handle, pNew);
  free(pNew);
  return UefiErrno(Status);
}

static int UefiWriteNew(const char *Path, const BYTE *pData, DWORD Size, const char **pOperation) {
  SHELL_FILE_HANDLE Handle;
  UINTN n = Size;
  EFI_STATUS Status;
  int Result = OpenPath(Path, 1, 1, &Handle);
  *pOperation = "create";
  if (Result != 0)
    return Result;
  Result = Truncate(Handle); /* a file of that name left by an earlier run */
  if (Result == 0) {
    *pOperation = "write";
    Status = g_pUefiShell->WriteFile(Handle, &n, (void *)pData);
    Result = EFI_ERROR(Status) ? UefiErrno(Status) : (n != Size ? ENOSPC : 0);
  }
  if (Result == 0) {
    *pOperation = "flush";
    Result = UefiErrno(g_pUefiShell->FlushFile(Handle));
  }
  if (Result != 0) {
    g_pUefiShell->DeleteFile(Handle);
    return Result;
  }
  *pOperation = "close";
  return UefiErrno(g_pUefiShell->CloseFile(Handle));
}

static int UefiRename(const char *From, const char *To) {
  SHELL_FILE_HANDLE Handle;
  int Result = OpenPath(From, 1, 0, &Handle);
  if (Result != 0)
    return Result;
  Result = Rename(Handle, BaseName(To));
  EFI_STATUS Status = g_pUefiShell->CloseFile(Handle);
  return Result != 0 ? Result : UefiErrno(Status);
}

static int UefiRemove(const char *Path) {
  SHELL_FILE_HANDLE Handle;
  int Result = OpenPath(Path, 1, 0, &Handle);
  if (Result != 0)
    return Result;
  EFI_STATUS Status = g_pUefiShell->DeleteFile(Handle);
  /* A delete refused with a warning leaves the file in place. */
  return Status == EFI_SUCCESS ? 0 : (EFI_ERROR(Status) ? UefiErrno(Status) : EACCES);
}

static int UefiExists(const char *Path) {
  SHELL_FILE_HANDLE Handle;
  if (OpenPath(Path, 0, 0, &Handle) != 0)
    return 0;
  g_pUefiShell->CloseFile(Handle);
  return 1;
}

/* NAME.tmp holds the new contents, NAME.old the old ones. */
static int UefiDerive(const char *Path, char Which, char *pName, size_t Size) {
  const char *Suffix = Which == 'N' ? TEMP_SUFFIX : ".old";
  if (strlen(Path) + strlen(Suffix) + 1 > Size || strlen(Path) + strlen(Suffix) + 1 > WIDE_PATH)
    return ENAMETOOLONG;
  strcpy(pName, Path);
  strcpy(pName + strlen(Path), Suffix);
  return 0;
}

static const ReplaceOps_T g_UefiReplaceOps = {UefiWriteNew, UefiRename, UefiRemove, UefiExists,
                                              UefiDerive};

/* FAT cannot rename onto an existing name: the replacement keeps a complete
   file under a known name at every moment (preos_replace.h). */
INT16 WriteWholeFile(const char *Path, const BYTE *pData, DWORD Size, FileWriteError_T *pError) {
  return ReplaceWholeFile(&g_UefiReplaceOps, Path, pData, Size, pError);
}
