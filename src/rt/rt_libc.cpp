// The C functions of the pre-OS builds under their standard names, on the
// shared core (formatting, the "%x" scan, strings, the heap) and the
// platform's console and file handles (rt_platform.h). Built only with the
// headers of src/rt/include, never into the Linux build.
#include "rt_libc.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "rt_format.h"
#include "rt_heap.h"
#include "rt_platform.h"
#include "rt_scan.h"
#include "rt_string.h"

enum {
  CONSOLE_BUFFER = 256, /* a line of console text is written in one piece */
  // A ninth fopen while eight files are open fails with EMFILE. The two console streams have
  // objects of their own and take no slot.
  MAX_FILES = 8
};

// One stream, console or file. The sign of Fd picks the path: above 0 text gathers in Buffer,
// below 0 bytes go straight to Handle and Buffer stays unused.
struct RtFile_T {
  int Fd;            /* 1 or 2 for the console, -1 for a file */
  RtHandle_T Handle; /* the platform's handle of a file */
  // 0 makes a slot of m_Files free for fopen; PutBytes, fread and fseek turn such a stream away.
  int Open;
  // Stays set once a read, write or flush of the file has failed, until fopen clears the slot for
  // a new file.
  int Error;
  int Eof;
  size_t Used; /* console text waiting in Buffer */
  char Buffer[CONSOLE_BUFFER];
};

extern "C" {
int errno;
}

static RtHeap_T m_Heap;
static struct RtFile_T m_Stdout;
static struct RtFile_T m_Stderr;
static struct RtFile_T m_Files[MAX_FILES];
FILE *stdout = &m_Stdout;
FILE *stderr = &m_Stderr;

// Resets the streams as well as the heap, so that a second start finds no file open and no old
// text waiting. Fd and Open must be set after the RtMemset calls, which would wipe them.
void RtLibcStart(void *pHeap, size_t HeapSize) {
  RtHeapInit(&m_Heap, pHeap, HeapSize);
  RtMemset(&m_Stdout, 0, sizeof m_Stdout);
  RtMemset(&m_Stderr, 0, sizeof m_Stderr);
  RtMemset(m_Files, 0, sizeof m_Files);
  m_Stdout.Fd = 1;
  m_Stdout.Open = 1;
  m_Stderr.Fd = 2;
  m_Stderr.Open = 1;
  errno = 0;
}

// Standard output may still hold text without a line end, which only a flush brings out. The
// results of fclose are dropped here, so a failed close shows in errno alone.
void RtLibcEnd(void) {
  int i;
  fflush(stdout);
  fflush(stderr);
  for (i = 0; i < MAX_FILES; i++)
    if (m_Files[i].Open)
      fclose(&m_Files[i]);
}

/* ----------------------------------------------------------------------- */
/* Console and formatted output                                            */

static void FlushConsole(FILE *pFile) {
  if (pFile->Used != 0)
    RtPlatformConsoleWrite(pFile->Fd, pFile->Buffer, pFile->Used);
  pFile->Used = 0;
}

// Returns 1 when all Length bytes were written or buffered, 0 for a null or closed stream or a
// failed file write. Console text may stay in Buffer afterwards; the callers then use EndOfCall to
// decide whether it goes out.
static int PutBytes(FILE *pFile, const char *pText, size_t Length) {
  size_t Done;
  int Result;
  if (pFile == NULL || !pFile->Open)
    return 0;
  if (pFile->Fd < 0) {
    Result = RtPlatformWrite(pFile->Handle, pText, Length, &Done);
    // A short write counts as a failure even when the platform reports no error, so callers get no
    // partial count.
    if (Result != 0 || Done != Length) {
      errno = Result;
      pFile->Error = 1;
      return 0;
    }
    return 1;
  }
  // A full buffer is flushed at once, so Room is at least 1 on each pass and the loop moves on.
  // Starting with an empty buffer, 300 bytes send 256 and leave 44 waiting.
  while (Length != 0) {
    size_t Room = sizeof pFile->Buffer - pFile->Used;
    size_t n = Length < Room ? Length : Room;
    RtMemcpy(pFile->Buffer + pFile->Used, pText, n);
    pFile->Used += n;
    pText += n;
    Length -= n;
    if (pFile->Used == sizeof pFile->Buffer)
      FlushConsole(pFile);
  }
  return 1;
}

static int HoldsLineEnd(const FILE *pFile) {
  size_t i;
  for (i = 0; i < pFile->Used; i++)
    if (pFile->Buffer[i] == '\n')
      return 1;
  return 0;
}

/* Standard output goes out a line at a time, standard error at once. */
static void EndOfCall(FILE *pFile) {
  // The whole buffer goes out, not just the part up to the line end: after "ab\ncd" the "cd" is
  // written too.
  if (pFile->Fd == 2 || HoldsLineEnd(pFile))
    FlushConsole(pFile);
}

// The output callback for RtFormat. The result of PutBytes is dropped, so a failed file write is
// seen through ferror and not in the count vfprintf returns.
static void ToFile(void *pContext, const char *pText, size_t Length) {
  PutBytes((FILE *)pContext, pText, Length);
}

int vfprintf(FILE *pFile, const char *Format, va_list Args) {
  int Count = RtFormat(ToFile, pFile, Format, Args);
  // Files are left out because PutBytes has already passed their bytes on. Deciding only after the
  // whole format keeps a message made of several pieces together, as far as Buffer holds it.
  if (pFile != NULL && pFile->Open && pFile->Fd > 0)
    EndOfCall(pFile);
  return Count;
}

int fprintf(FILE *pFile, const char *Format, ...) {
  va_list Args;
  int Count;
  va_start(Args, Format);
  Count = vfprintf(pFile, Format, Args);
  va_end(Args);
  return Count;
}

int vprintf(const char *Format, va_list Args) { return vfprintf(stdout, Format, Args); }

int printf(const char *Format, ...) {
  va_list Args;
  int Count;
  va_start(Args, Format);
  Count = vfprintf(stdout, Format, Args);
  va_end(Args);
  return Count;
}

int vsnprintf(char *pBuffer, size_t Size, const char *Format, va_list Args) {
  return RtVsnprintf(pBuffer, Size, Format, Args);
}

int snprintf(char *pBuffer, size_t Size, const char *Format, ...) {
  va_list Args;
  int Count;
  va_start(Args, Format);
  Count = RtVsnprintf(pBuffer, Size, Format, Args);
  va_end(Args);
  return Count;
}

int sscanf(const char *Text, const char *Format, ...) {
  va_list Args;
  int Count;
  va_start(Args, Format);
  Count = RtVsscanf(Text, Format, Args);
  va_end(Args);
  return Count;
}

int fputs(const char *Text, FILE *pFile) {
  int Done = PutBytes(pFile, Text, RtStrlen(Text));
  if (pFile != NULL && pFile->Open && pFile->Fd > 0)
    EndOfCall(pFile);
  return Done ? 1 : EOF;
}

int fputc(int c, FILE *pFile) {
  char Byte = (char)c;
  int Done = PutBytes(pFile, &Byte, 1);
  if (pFile != NULL && pFile->Open && pFile->Fd > 0)
    EndOfCall(pFile);
  // The byte goes back as 0 to 255, so that 0xFF returns 255 and cannot be taken for EOF.
  return Done ? (unsigned char)Byte : EOF;
}

int putchar(int c) { return fputc(c, stdout); }

int puts(const char *Text) {
  // Text without a line end of its own waits in Buffer until the '\n' below completes the line, so
  // both reach the console in one write when they fit.
  if (fputs(Text, stdout) == EOF)
    return EOF;
  return fputc('\n', stdout) == EOF ? EOF : 1;
}

int isatty(int Fd) { return RtPlatformIsTerminal(Fd); }

/* ----------------------------------------------------------------------- */
/* Files                                                                   */

/* "r", "w", "a" with an optional '+' and 'b' (binary is the only mode). */
static int OpenFlags(const char *Mode) {
  int Flags;
  // The '+' may stand anywhere, so "r+b" and "rb+" both give RT_OPEN_READ | RT_OPEN_WRITE, which
  // is 3.
  int Update = RtStrchr(Mode, '+') != NULL;
  switch (Mode[0]) {
  case 'r':
    Flags = RT_OPEN_READ | (Update ? RT_OPEN_WRITE : 0);
    break;
  case 'w':
    Flags = RT_OPEN_WRITE | RT_OPEN_CREATE | RT_OPEN_TRUNCATE | (Update ? RT_OPEN_READ : 0);
    break;
  case 'a':
    Flags = RT_OPEN_WRITE | RT_OPEN_CREATE | RT_OPEN_APPEND | (Update ? RT_OPEN_READ : 0);
    break;
  default:
    // Each accepted mode sets at least one bit, so 0 is free to mean a bad mode, an empty string
    // included; fopen turns it into EINVAL.
    return 0;
  }
  return Flags;
}

FILE *fopen(const char *Path, const char *Mode) {
  int i, Flags = OpenFlags(Mode), Result;
  FILE *pFile = NULL;
  if (Flags == 0) {
    errno = EINVAL;
    return NULL;
  }
  for (i = 0; i < MAX_FILES && pFile == NULL; i++)
    if (!m_Files[i].Open)
      pFile = &m_Files[i];
  if (pFile == NULL) {
    errno = EMFILE;
    return NULL;
  }
  // Clears the Eof and Error left by the slot's last file. Open stays 0 until the platform has
  // opened the path, so a failure leaves the slot free without further work.
  RtMemset(pFile, 0, sizeof *pFile);
  Result = RtPlatformOpen(Path, Flags, &pFile->Handle);
  if (Result != 0) {
    errno = Result;
    return NULL;
  }
  pFile->Fd = -1;
  pFile->Open = 1;
  return pFile;
}

int fclose(FILE *pFile) {
  int Result;
  if (pFile == NULL || !pFile->Open)
    return EOF;
  // The console streams are only flushed and stay open, so output after this call still works.
  if (pFile->Fd > 0) {
    FlushConsole(pFile);
    return 0;
  }
  Result = RtPlatformClose(pFile->Handle);
  // The slot is given up even when the platform reports a failed close, so a later fopen can take
  // it.
  pFile->Open = 0;
  if (Result != 0) {
    errno = Result;
    return EOF;
  }
  return 0;
}

size_t fread(void *pBuffer, size_t Size, size_t Count, FILE *pFile) {
  size_t Total, Done = 0;
  if (pFile == NULL || !pFile->Open || pFile->Fd > 0 || Size == 0)
    return 0;
  // Size * Count must fit size_t. With a 32-bit size_t and a Size of 16, a Count of 0x0FFFFFFF
  // passes and 0x10000000 is refused.
  if (Count > (size_t)-1 / Size) {
    errno = EINVAL;
    pFile->Error = 1;
    return 0;
  }
  Total = Size * Count;
  // A read may move fewer bytes than asked, so the rest is asked for again. Only a read that moves
  // nothing sets Eof.
  while (Done < Total) {
    size_t Moved = 0;
    int Result = RtPlatformRead(pFile->Handle, (char *)pBuffer + Done, Total - Done, &Moved);
    if (Result != 0) {
      errno = Result;
      pFile->Error = 1;
      break;
    }
    if (Moved == 0) {
      pFile->Eof = 1;
      break;
    }
    Done += Moved;
  }
  // Only whole items count: 10 bytes read with a Size of 4 return 2, though the last 2 bytes are
  // in pBuffer as well.
  return Done / Size;
}

size_t fwrite(const void *pBuffer, size_t Size, size_t Count, FILE *pFile) {
  if (Size == 0 || Count == 0 || Count > (size_t)-1 / Size)
    return 0;
  // PutBytes also refuses a null or closed stream, so pFile can be used below without another
  // check.
  if (!PutBytes(pFile, (const char *)pBuffer, Size * Count))
    return 0;
  if (pFile->Fd > 0)
    EndOfCall(pFile);
  return Count;
}

int fseek(FILE *pFile, long Offset, int Whence) {
  long Position;
  int Result;
  if (pFile == NULL || !pFile->Open || pFile->Fd > 0) {
    errno = ESPIPE;
    return -1;
  }
  Result = RtPlatformSeek(pFile->Handle, Offset, Whence, &Position);
  if (Result != 0) {
    errno = Result;
    return -1;
  }
  // A read from the new position may find data again, so the end mark goes. Error is left as it
  // was.
  pFile->Eof = 0;
  return 0;
}

long ftell(FILE *pFile) {
  long Position;
  int Result;
  if (pFile == NULL || !pFile->Open || pFile->Fd > 0) {
    errno = ESPIPE;
    return -1;
  }
  // A seek by 0 from the current position moves nothing and only reports where the file stands.
  Result = RtPlatformSeek(pFile->Handle, 0, SEEK_CUR, &Position);
  if (Result != 0) {
    errno = Result;
    return -1;
  }
  return Position;
}

int fflush(FILE *pFile) {
  int Result;
  if (pFile == NULL || !pFile->Open)
    return 0;
  if (pFile->Fd > 0) {
    FlushConsole(pFile);
    return 0;
  }
  Result = RtPlatformFlush(pFile->Handle);
  if (Result != 0) {
    errno = Result;
    pFile->Error = 1;
    return EOF;
  }
  return 0;
}

int ferror(FILE *pFile) { return pFile != NULL && pFile->Error; }
int feof(FILE *pFile) { return pFile != NULL && pFile->Eof; }

/* ----------------------------------------------------------------------- */
/* Heap, strings, error words                                              */

void *malloc(size_t Size) {
  void *p = RtHeapAlloc(&m_Heap, Size);
  if (p == NULL)
    errno = ENOMEM;
  return p;
}

void *calloc(size_t Count, size_t Size) {
  void *p = RtHeapCalloc(&m_Heap, Count, Size);
  if (p == NULL)
    errno = ENOMEM;
  return p;
}

void free(void *p) { RtHeapFree(&m_Heap, p); }

void *memcpy(void *pTo, const void *pFrom, size_t Size) { return RtMemcpy(pTo, pFrom, Size); }
void *memmove(void *pTo, const void *pFrom, size_t Size) { return RtMemmove(pTo, pFrom, Size); }
void *memset(void *pTo, int Value, size_t Size) { return RtMemset(pTo, Value, Size); }
int memcmp(const void *pA, const void *pB, size_t Size) { return RtMemcmp(pA, pB, Size); }
size_t strlen(const char *s) { return RtStrlen(s); }
char *strcpy(char *pTo, const char *pFrom) { return RtStrcpy(pTo, pFrom); }
int strcmp(const char *a, const char *b) { return RtStrcmp(a, b); }
int strncmp(const char *a, const char *b, size_t Size) { return RtStrncmp(a, b, Size); }
char *strchr(const char *s, int c) { return RtStrchr(s, c); }

typedef struct ErrorText_T {
  int Errno;
  const char *Text;
} ErrorText_T;

/* The same words as the Linux C library, so that reasons read alike. */
static const ErrorText_T m_ErrorTexts[] = {
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {EIO, "Input/output error"},
    {EBADF, "Bad file descriptor"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EEXIST, "File exists"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {EMFILE, "Too many open files"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {ESPIPE, "Illegal seek"},
    {EROFS, "Read-only file system"},
    {ENAMETOOLONG, "File name too long"},
    {ENOSYS, "Function not implemented"},
};

// The known texts are constants, and the cast only fits them to the standard signature: callers
// must not write to them. Other numbers share one static buffer, so the next such call overwrites
// the text.
char *strerror(int Errno) {
  // Room for the longest case: 14 characters of words, up to 11 of a 32-bit number and the
  // terminating zero make 26.
  static char Unknown[32];
  size_t i;
  for (i = 0; i < sizeof m_ErrorTexts / sizeof m_ErrorTexts[0]; i++)
    if (m_ErrorTexts[i].Errno == Errno)
      return (char *)m_ErrorTexts[i].Text;
  RtSnprintf(Unknown, sizeof Unknown, "Unknown error %d", Errno);
  return Unknown;
}
