#include "fru/fru_fields.h"
#include "builds.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fru/descriptions.h"
#include "fru/fru_changes.h"
#include "fru/fru_edit.h"
#include "fru/fru_image_check.h"
#include "fru/fru_print.h"
#include "platform/calendar.h"
#include "platform/file_write.h"
#include "reports/reasons.h"

static const char *m_pSets[FRU_FIELDS_MAX_SETS];
static char *m_pClears[FRU_FIELDS_MAX_SETS]; /* "FIELD=" of each --clear, the module's */
static WORD m_SetCount = 0;
static FruEdit_T m_Edits[FRU_FIELDS_MAX_SETS];
static BOOL m_Print = 0;
static BOOL m_Json = 0;
static LPBYTE m_pEdited = NULL; /* the edited image */
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
static LPBYTE m_pDescribed = NULL; /* the image a description made, before the --set edits */
#endif
static LPBYTE m_pShown = NULL; /* what --print shows */
static DWORD m_ShownSize = 0;
static INT16 m_EditStatus = FRU_EDIT_OK; /* why the last edit was refused */

void FruFieldsReset(void) {
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  DescriptionsReset();
#endif
  for (WORD i = 0; i < m_SetCount; i++) {
    free(m_pClears[i]);
    m_pClears[i] = NULL;
  }
  m_SetCount = 0;
  m_Print = 0;
  m_Json = 0;
  free(m_pEdited);
  m_pEdited = NULL;
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  free(m_pDescribed);
  m_pDescribed = NULL;
#endif
  free(m_pShown);
  m_pShown = NULL;
  m_ShownSize = 0;
}

INT16 FruFieldsAddSet(const char *pText, BOOL Clear) {
  if (m_SetCount >= FRU_FIELDS_MAX_SETS)
    return 0;
  if (Clear) {
    size_t Length = strlen(pText);
    char *pAssignment = (char *)malloc(Length + 2);
    if (pAssignment == NULL)
      return 0;
    memcpy(pAssignment, pText, Length);
    pAssignment[Length] = '=';
    pAssignment[Length + 1] = 0;
    m_pClears[m_SetCount] = pAssignment;
    pText = pAssignment;
  }
  m_pSets[m_SetCount++] = pText;
  return 1;
}

void FruFieldsSetPrint(BOOL Json) {
  m_Print = 1;
  if (Json)
    m_Json = 1;
}

/* Whether a description or the checksums' repair changes the image (the
   Linux build's --apply and --repair). */
static BOOL Describing(void) {
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  return DescriptionsEditing();
#else
  return 0;
#endif
}

BOOL FruFieldsEditing(void) { return m_SetCount != 0 || Describing(); }
BOOL FruFieldsPrinting(void) { return m_Print; }

INT16 FruFieldsPrepare(void) {
  FruEditError_T Error;
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  if (!DescriptionsPrepare())
    return 0;
#endif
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
  m_pShown = (LPBYTE)malloc(Size != 0 ? Size : 1);
  m_ShownSize = m_pShown != NULL ? Size : 0;
  if (m_pShown != NULL)
    memcpy(m_pShown, pData, Size);
}

const BYTE *FruFieldsShown(DWORD *pSize) {
  *pSize = m_ShownSize;
  return m_pShown;
}

void FruFieldsPrintShown(void) {
  /* --json prints its document once the run's outcome is known. */
  if (m_Print && !m_Json && m_pShown != NULL) {
    FlushStandardOutput();
    PrintFruImage(m_pShown, m_ShownSize, m_Json ? FRU_PRINT_JSON : FRU_PRINT_TEXT);
  }
}

LPBYTE FruFieldsEdit(const BYTE *pImage, DWORD InSize, DWORD Capacity, DWORD *pSize) {
  FruEditError_T Error;
  m_EditStatus = FRU_EDIT_OK;
  free(m_pEdited);
  m_pEdited = (LPBYTE)malloc(Capacity);
  if (m_pEdited == NULL) {
    ReportOutOfMemory("the edited image");
    return NULL;
  }
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  /* The repair and the description first; the --set edits on their result. */
  if (Describing()) {
    BOOL CheckFailed = 0;
    if (!DescriptionsEdit(pImage, InSize, Capacity, m_pEdited, pSize, &CheckFailed)) {
      m_EditStatus = CheckFailed ? FRU_EDIT_NOT_PARSED : FRU_EDIT_BAD_VALUE;
      return NULL;
    }
    if (m_SetCount == 0)
      return m_pEdited;
    free(m_pDescribed);
    m_pDescribed = m_pEdited;
    InSize = *pSize;
    pImage = m_pDescribed;
    m_pEdited = (LPBYTE)malloc(Capacity);
    if (m_pEdited == NULL) {
      ReportOutOfMemory("the edited image");
      return NULL;
    }
  }
#endif
  if (!FruEditImage(pImage, InSize, m_Edits, m_SetCount, PlatformCalendarSeconds(), m_pEdited,
                    Capacity, pSize, &Error)) {
    m_EditStatus = Error.Status;
    ReportEditRefused(&Error);
    return NULL;
  }
  ReportFieldChanges(pImage, InSize, m_pEdited, *pSize, m_Edits, m_SetCount);
  return m_pEdited;
}

BOOL FruFieldsEditFailedCheck(void) {
  return m_EditStatus == FRU_EDIT_NOT_PARSED || m_EditStatus == FRU_EDIT_RESULT_INVALID;
}

LPBYTE FruFieldsEditImage(const BYTE *pImage, DWORD InSize, WORD AreaSize, DWORD *pSize) {
  return FruFieldsEdit(pImage, InSize, AreaSize > InSize ? AreaSize : InSize, pSize);
}
