#include "fru_fields.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "FRUFILE.h"
#include "VUDARIDO.h"
#include "area_verify.h"
#include "area_write.h"
#include "fru_edit.h"
#include "fru_image_check.h"
#include "fru_print.h"
#include "platform/calendar.h"
#include "platform/file_write.h"
#include "reasons.h"

enum { MAX_AREA_FILE = 0xFFFF }; /* a FRU area's size is 16 bits */

static const char *m_pSets[FRU_FIELDS_MAX_SETS];
static WORD m_SetCount = 0;
// Entry i is parsed from m_pSets[i] and keeps that pointer, so the strings must outlive the edits.
static FruEdit_T m_Edits[FRU_FIELDS_MAX_SETS];
static BOOL m_Print = 0;
static BOOL m_Json = 0;
static LPBYTE m_pEdited = NULL; /* the edited image */
static LPBYTE m_pShown = NULL;  /* what --print shows */
static DWORD m_ShownSize = 0;
static INT16 m_EditStatus = FRU_EDIT_OK; /* why the last edit was refused */

void FruFieldsReset(void) {
  m_SetCount = 0;
  m_Print = 0;
  m_Json = 0;
  free(m_pEdited);
  m_pEdited = NULL;
  free(m_pShown);
  m_pShown = NULL;
  m_ShownSize = 0;
}

INT16 FruFieldsAddSet(const char *pAssignment) {
  if (m_SetCount >= FRU_FIELDS_MAX_SETS)
    return 0;
  m_pSets[m_SetCount++] = pAssignment;
  return 1;
}

BOOL FruFieldsSetsFull(void) { return m_SetCount >= FRU_FIELDS_MAX_SETS; }

void FruFieldsSetPrint(BOOL Json) {
  m_Print = 1;
  // Only ever raised here, so a later call with Json 0 leaves JSON output chosen.
  if (Json)
    m_Json = 1;
}

BOOL FruFieldsEditing(void) { return m_SetCount != 0; }
BOOL FruFieldsPrinting(void) { return m_Print; }

INT16 FruFieldsPrepare(void) {
  FruEditError_T Error;
  for (WORD i = 0; i < m_SetCount; i++)
    if (!FruEditParse(m_pSets[i], &m_Edits[i], &Error)) {
      ReportEditRefused(&Error);
      return 0;
    }
  return 1;
}

void FruFieldsShow(const BYTE *pData, DWORD Size) {
  if (!m_Print)
    return;
  free(m_pShown);
  // At least one byte is requested because malloc(0) may return null, which here means nothing is
  // kept.
  m_pShown = (LPBYTE)malloc(Size != 0 ? Size : 1);
  m_ShownSize = m_pShown != NULL ? Size : 0;
  if (m_pShown != NULL)
    memcpy(m_pShown, pData, Size);
}

void FruFieldsPrintShown(void) {
  if (m_Print && m_pShown != NULL) {
    fflush(stdout);
    PrintFruImage(m_pShown, m_ShownSize, m_Json ? FRU_PRINT_JSON : FRU_PRINT_TEXT);
  }
}

/* The edits applied to InSize bytes, into m_pEdited; null after a reason. */
static LPBYTE Edit(const BYTE *pImage, DWORD InSize, DWORD Capacity, DWORD *pSize) {
  FruEditError_T Error;
  m_EditStatus = FRU_EDIT_OK;
  free(m_pEdited);
  m_pEdited = (LPBYTE)malloc(Capacity);
  if (m_pEdited == NULL) {
    ReportOutOfMemory("the edited image");
    return NULL;
  }
  if (!FruEditImage(pImage, InSize, m_Edits, m_SetCount, PlatformCalendarSeconds(), m_pEdited,
                    Capacity, pSize, &Error)) {
    m_EditStatus = Error.Status;
    ReportEditRefused(&Error);
    return NULL;
  }
  return m_pEdited;
}

LPBYTE FruFieldsEditImage(const BYTE *pImage, DWORD InSize, WORD AreaSize, DWORD *pSize) {
  return Edit(pImage, InSize, AreaSize > InSize ? AreaSize : InSize, pSize);
}

INT16 FruFieldsReadForPrint(AreaReader_T *pReader, LPBYTE pArea, WORD AreaSize) {
  if (!ReadFruArea(pReader, pArea, AreaSize, "Reading FRU area"))
    return 0;
  FruFieldsShow(pArea, AreaSize);
  return 1;
}

/* The result line of a refused edit: an image that fails the check, or an
   edit the image cannot take. */
static void PrintEditFailed(void) {
  if (m_EditStatus == FRU_EDIT_NOT_PARSED || m_EditStatus == FRU_EDIT_RESULT_INVALID)
    printf("  ERROR: FRU image format check failed!\n");
  else
    printf("  ERROR: Changing FRU field!\n");
}

/* The check line of an edited image: it passed the editor's own check; its
   warnings, if any, follow on standard error. */
static void PrintCheckPassed(void) { printf("  FRU Image Format Check Passed!\n"); }
static void PrintEditedCheckPassed(const char *pName, const BYTE *pImage, DWORD Size) {
  FruImageProblem_T Problem;
  PrintCheckPassed();
  CheckFruImage(pImage, Size, &Problem);
  ReportCheckWarnings(pName, &Problem);
}

INT16 FruFieldsEditArea(AreaReader_T *pReader, LPBYTE pArea, WORD AreaSize, BOOL AreaRead,
                        BYTE PieceSize) {
  DWORD Size;
  PieceTally_T Tally;
  if (!AreaRead && !ReadFruArea(pReader, pArea, AreaSize, "Reading FRU area")) {
    printf("  ERROR: Writing updating FRU data!\n");
    return 0;
  }
  FruFieldsShow(pArea, AreaSize);
  LPBYTE pNew = Edit(pArea, AreaSize, AreaSize, &Size);
  if (pNew == NULL) {
    PrintEditFailed();
    return 0;
  }
  PrintEditedCheckPassed("the edited FRU area", pNew, Size);
  if (!WriteFruPieces(pNew, Size, pArea, PieceSize, &Tally)) {
    printf("  ERROR: Writing updating FRU data!\n");
    return 0;
  }
  ReportPiecesWritten(Tally.Written, Tally.Skipped);
  printf("  FRU Repository Updated Successfully!\n");
  FruFieldsShow(pNew, Size);
  if (!VerifyFruArea(pReader, pNew, Size, VERIFY_WRITTEN)) {
    printf("  ERROR: Verifying FRU data!\n");
    return 0;
  }
  printf("  FRU Repository Verified Successfully!\n");
  return 1;
}

/* Reads the stored file back and compares it with what was written. */
static INT16 VerifyAreaFile(const char *Filename, const BYTE *pExpected, DWORD Size) {
  LPBYTE pBack = OpenReadFruFile(Filename, MAX_AREA_FILE);
  DWORD BackSize = GetFruFileSize();
  INT16 Same = 0;
  if (pBack == NULL) {
    ReportLoadFailure(Filename);
  } else if (BackSize != Size) {
    ReportAreaFileChanged(Filename, BackSize, Size);
  } else {
    DWORD First = 0, Differing = 0;
    for (DWORD k = 0; k < Size; k++)
      if (pBack[k] != pExpected[k] && Differing++ == 0)
        First = k;
    if (Differing != 0)
      ReportAreaMismatch(0, First, pBack[First], pExpected[First], Differing, Size);
    Same = Differing == 0;
  }
  CloseFruFile();
  return Same;
}

/* The edit of an area file: edit, store atomically, read back. */
static int EditAreaFile(const char *Filename, const BYTE *pArea, DWORD Size) {
  DWORD NewSize;
  FileWriteError_T WriteError;
  LPBYTE pNew = Edit(pArea, Size, Size, &NewSize);
  if (pNew == NULL) {
    PrintEditFailed();
    return 0;
  }
  PrintEditedCheckPassed(Filename, pNew, NewSize);
  if (!WriteWholeFile(Filename, pNew, NewSize, &WriteError)) {
    ReportAreaFileStoreFailure(Filename, &WriteError);
    printf("  ERROR: Writing updating FRU data!\n");
    return 0;
  }
  printf("  FRU Repository Updated Successfully!\n");
  FruFieldsShow(pNew, NewSize);
  if (!VerifyAreaFile(Filename, pNew, NewSize)) {
    printf("  ERROR: Verifying FRU data!\n");
    return 0;
  }
  printf("  FRU Repository Verified Successfully!\n");
  return 1;
}

int FruFieldsRunOnFile(const char *Filename, BOOL Check) {
  LPBYTE pLoaded = OpenReadFruFile(Filename, MAX_AREA_FILE);
  DWORD Size = GetFruFileSize();
  int Ok = 1;
  if (pLoaded == NULL) {
    if (GetFruFileStatus() == FRUFILE_TOO_LARGE)
      ReportImageTooLarge(Filename, Size, MAX_AREA_FILE);
    else
      ReportLoadFailure(Filename);
    CloseFruFile();
    return VUDARIDO_EXIT_FAILED;
  }
  /* The file module owns its buffer until CloseFruFile: keep a copy. */
  LPBYTE pArea = (LPBYTE)malloc(Size);
  if (pArea == NULL) {
    CloseFruFile();
    ReportOutOfMemory("the area file");
    return VUDARIDO_EXIT_FAILED;
  }
  memcpy(pArea, pLoaded, Size);
  CloseFruFile();
  FruFieldsShow(pArea, Size);
  if (FruFieldsEditing()) {
    Ok = EditAreaFile(Filename, pArea, Size);
  } else if (Check) {
    FruImageProblem_T Problem;
    Ok = CheckFruImage(pArea, Size, &Problem);
    if (Ok) {
      PrintCheckPassed();
      ReportCheckWarnings(Filename, &Problem);
    } else {
      printf("  ERROR: FRU image format check failed!\n");
      ReportCheckFailure(Filename, &Problem);
    }
  }
  free(pArea);
  FruFieldsPrintShown();
  return Ok ? VUDARIDO_EXIT_OK : VUDARIDO_EXIT_FAILED;
}
