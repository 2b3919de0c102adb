#include "fru/fru_changes.h"

#include <stdio.h>
#include <string.h>

#include "fru/fru_decode.h"
#include "reports/run_report.h"

enum { CHANGE_NAME = 48, CHANGE_VALUE = 256 };

/* The field an edit names, as --set names it; for a new custom field the
   number it gets (Added: the custom fields added before it). */
static void FieldName(const FruImage_T *pOld, const FruEdit_T *pEdit, WORD Added, char *pOut) {
  const char *Area = FruAreaKey(pEdit->Area);
  WORD Predefined = FruPredefinedFields(pEdit->Area);
  switch (pEdit->Kind) {
  case FRU_EDIT_CHASSIS_TYPE:
    snprintf(pOut, CHANGE_NAME, "chassis.type");
    break;
  case FRU_EDIT_BOARD_DATE:
    snprintf(pOut, CHANGE_NAME, "board.date");
    break;
  case FRU_EDIT_ADD_CUSTOM:
    snprintf(pOut, CHANGE_NAME, "%s.custom.%u", Area,
             (unsigned)(pOld->Areas[pEdit->Area].FieldCount - Predefined + Added + 1));
    break;
  default:
    if (pEdit->Index < Predefined)
      snprintf(pOut, CHANGE_NAME, "%s.%s", Area, FruFieldKey(pEdit->Area, pEdit->Index));
    else
      snprintf(pOut, CHANGE_NAME, "%s.custom.%u", Area, (unsigned)(pEdit->Index - Predefined + 1));
    break;
  }
}

/* The value of field Index of Area in *pFru as text into pOut; 0 when the
   image has no such field. Chassis type and board date (Index ignored) as
   --set takes them: a number, a date in UTC. */
static BOOL FieldValue(const FruImage_T *pFru, BYTE Kind, BYTE Area, WORD Index, char *pOut) {
  const FruArea_T *pArea = &pFru->Areas[Area];
  if (!pArea->Usable)
    return 0;
  if (Kind == FRU_EDIT_CHASSIS_TYPE) {
    snprintf(pOut, CHANGE_VALUE, "%u", (unsigned)pArea->ChassisType);
  } else if (Kind == FRU_EDIT_BOARD_DATE) {
    FruDate_T D;
    if (pArea->MfgMinutes == 0)
      return 0; /* unspecified */
    FruMinutesToDate(pArea->MfgMinutes, &D);
    snprintf(pOut, CHANGE_VALUE, "%04u-%02u-%02uT%02u:%02uZ", (unsigned)D.Year, (unsigned)D.Month,
             (unsigned)D.Day, (unsigned)D.Hour, (unsigned)D.Minute);
  } else {
    const FruField_T *pField;
    if (Index >= pArea->FieldCount)
      return 0;
    pField = &pArea->pFields[Index];
    FruFieldText(pFru->pImage + pField->Offset + 1, pField->Length, pField->Type,
                 FruFieldLanguage(pFru, Area), pOut, CHANGE_VALUE);
  }
  return 1;
}

void ReportFieldChanges(const BYTE *pOld, DWORD OldSize, const BYTE *pNew, DWORD NewSize,
                        const FruEdit_T *pEdits, WORD Count) {
  FruImage_T Old, New;
  WORD Added = 0;
  (void)FruParse(pOld, OldSize, &Old);
  (void)FruParse(pNew, NewSize, &New);
  for (WORD k = 0; k < Count; k++) {
    const FruEdit_T *pEdit = &pEdits[k];
    char Name[CHANGE_NAME], Later[CHANGE_NAME], OldText[CHANGE_VALUE], NewText[CHANGE_VALUE];
    BOOL Shadowed = 0;
    WORD Index = pEdit->Index;
    FieldName(&Old, pEdit, Added, Name);
    if (pEdit->Kind == FRU_EDIT_ADD_CUSTOM) {
      Index = (WORD)(Old.Areas[pEdit->Area].FieldCount + Added);
      Added++;
    } else {
      for (WORD j = (WORD)(k + 1); j < Count && !Shadowed; j++) {
        FieldName(&Old, &pEdits[j], 0, Later);
        Shadowed = pEdits[j].Kind != FRU_EDIT_ADD_CUSTOM && strcmp(Name, Later) == 0;
      }
    }
    if (Shadowed || !FieldValue(&New, pEdit->Kind, pEdit->Area, Index, NewText))
      continue;
    BOOL HadOld = FieldValue(&Old, pEdit->Kind, pEdit->Area, Index, OldText);
    if (pEdit->Kind == FRU_EDIT_ADD_CUSTOM)
      HadOld = 0;
    if (!HadOld || strcmp(OldText, NewText) != 0)
      RunReportChange(Name, HadOld ? OldText : NULL, NewText);
  }
  FruImageFree(&Old);
  FruImageFree(&New);
}
