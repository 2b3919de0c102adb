#include "steps/FRUFILE.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/file_open.h"
#include "reports/result_lines.h"

static FILE *m_pFile = NULL;
static DWORD m_fSize = 0;
static LPBYTE m_pData = NULL;
static INT16 m_Status = FRUFILE_OK;
static int m_Errno = 0;
static BOOL m_fBeyond32Bits = 0; /* the length does not fit in a DWORD */

static LPBYTE Refuse(INT16 Status) {
  m_Status = Status;
  return NULL;
}

/* The whole file is read with one call into a buffer sized beforehand. */
LPBYTE OpenReadFruFile(const char *Filename, DWORD MaxSize) {
  long Position;
  size_t NumRead;
  INT16 OpenResult;

  m_Status = FRUFILE_OK;
  m_Errno = 0;
  m_fBeyond32Bits = 0;
  /* Opened as "rb" where the name is a regular file. Anything else cannot be
     measured: a FIFO or device is refused at once, with the message of a
     stream that cannot seek, instead of waiting in the open for a writer. */
  m_pFile = OpenRegularFile(Filename, &OpenResult, &m_Errno);
  if (m_pFile == NULL) {
    /* The null device measures 0 bytes, as the design's seek finds. */
    if (OpenResult == REGULAR_OPEN_EMPTY) {
      PrintResultLine(RESULT_FILE_EMPTY);
      return Refuse(FRUFILE_EMPTY);
    }
    if (OpenResult != REGULAR_OPEN_NOT_REGULAR)
      return Refuse(FRUFILE_OPEN_FAILED);
    PrintResultLine(RESULT_FILE_SEEK_FAILED);
    return Refuse(FRUFILE_NOT_REGULAR);
  }
  if (fseek(m_pFile, 0L, SEEK_END) != 0) {
    m_Errno = errno;
    PrintResultLine(RESULT_FILE_SEEK_FAILED);
    return Refuse(FRUFILE_SEEK_FAILED);
  }
  Position = ftell(m_pFile);
  if (Position < 0) {
    m_Errno = errno;
    return Refuse(FRUFILE_NO_LENGTH);
  }
  /* A length that does not fit in 32 bits is larger than any area: it must
     never be taken for the shorter length its low bits would give. */
  if ((unsigned long)Position > (unsigned long)MaxSize) {
    m_fBeyond32Bits = (unsigned long)Position > 0xFFFFFFFFUL;
    m_fSize = m_fBeyond32Bits ? 0xFFFFFFFFUL : (DWORD)Position;
    return Refuse(FRUFILE_TOO_LARGE);
  }
  m_fSize = (DWORD)Position;
  if (m_fSize == 0) {
    PrintResultLine(RESULT_FILE_EMPTY);
    return Refuse(FRUFILE_EMPTY);
  }
  fseek(m_pFile, 0L, SEEK_SET);
  m_pData = (LPBYTE)malloc(m_fSize);
  if (m_pData == NULL)
    return Refuse(FRUFILE_NO_MEMORY);
  NumRead = fread(m_pData, 1, m_fSize, m_pFile);
  /* A short read is a failed load: a prefix written as the image would leave
     the area half new and half old. */
  if (NumRead != m_fSize) {
    m_Errno = ferror(m_pFile) ? errno : 0;
    PrintResultLine(RESULT_FILE_READ_FAILED);
    return Refuse(FRUFILE_SHORT_READ);
  }
  return m_pData;
}

DWORD GetFruFileSize(void) {
  long Position;
  if (m_pFile == NULL)
    return 0;
  if (m_Status == FRUFILE_TOO_LARGE)
    return m_fSize;
  Position = ftell(m_pFile);
  if (Position < 0 || (unsigned long)Position > 0xFFFFFFFFUL)
    return 0xFFFFFFFFUL;
  return (DWORD)Position;
}

void CloseFruFile(void) {
  if (m_pFile != NULL)
    fclose(m_pFile);
  if (m_pData != NULL)
    free(m_pData);
  m_pFile = NULL;
  m_pData = NULL;
}

INT16 GetFruFileStatus(void) { return m_Status; }

BOOL FruFileBeyond32Bits(void) { return m_fBeyond32Bits; }

int GetFruFileErrno(void) { return m_Errno; }

void FruFileReset(void) {
  CloseFruFile();
  m_fSize = 0;
  m_Status = FRUFILE_OK;
  m_Errno = 0;
  m_fBeyond32Bits = 0;
}
