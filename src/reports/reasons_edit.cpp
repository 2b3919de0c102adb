// The words for a refused --set and for the warnings of the format check.
#include "reports/reasons_edit.h"

#include <stdio.h>
#include <string.h>

#include "fru/fru_decode.h"
#include "fru/fru_edit.h"
#include "fru/fru_image_check.h"
#include "reports/reasons.h"

/* A reason's words: a field list, a value of up to 63 characters and the
   words around them. */
enum { REASON_TEXT = 1024 };

// Writes each name followed by ", " and then lays the closing words over the last separator. With
// names "a.b" and "c.d" the list is "a.b, c.d, " and n is 10; the tail starts at 8 and gives "a.b,
// c.d and AREA.custom.N or AREA.custom.add". Capacity must be at least 1, since the first byte is
// written at once.
void FruSetFieldsInWords(char *pOut, DWORD Capacity) {
  DWORD n = 0;
  pOut[0] = 0;
  // A NULL name ends the list. The test of n also keeps Capacity - n from wrapping round, as both
  // are unsigned.
  for (WORD i = 0; FruSetFieldName(i) != NULL && n < Capacity; i++) {
    int Wrote = snprintf(pOut + n, Capacity - n, "%s, ", FruSetFieldName(i));
    if (Wrote < 0)
      break;
    // snprintf returns the length it wanted, not what fitted. After a cut n is therefore Capacity
    // or more, which ends the loop and skips the tail; the cut text is still terminated.
    n += (DWORD)Wrote;
  }
  // The room grows by the 2 bytes that are written over. With no names n is 0 and n - 2 would
  // wrap, so the tail is left out.
  if (n >= 2 && n < Capacity) /* the last ", " becomes " and " */
    snprintf(pOut + n - 2, Capacity - (n - 2), " and AREA.custom.N or AREA.custom.add");
}

void ReportCheckWarnings(const char *Filename, const FruImageProblem_T *pProblem) {
  // warning_count may be higher than the number of entries kept in the array, so the loop stops at
  // the smaller of the two while the closing line gives the full count.
  WORD Kept = pProblem->warning_count < FRU_IMAGE_WARNINGS ? pProblem->warning_count
                                                           : (WORD)FRU_IMAGE_WARNINGS;
  if (pProblem->warning_count == 0)
    return;
  for (WORD i = 0; i < Kept; i++)
    ReportNote("%s: warning: %s (offset 0x%04lX)", Filename, pProblem->warnings[i].text,
               (unsigned long)pProblem->warnings[i].offset);
  ReportNote("%s: %u warning%s; none of them stops the image from being written", Filename,
             (unsigned)pProblem->warning_count, pProblem->warning_count == 1 ? "" : "s");
}

/* The field a --set names: its text before '='. */
static int FieldNameLength(const char *pAssignment) {
  // The first '=' ends the name, so a value may hold more of them: "board.serial=A=B" gives 12.
  // Without one the whole text is the name.
  const char *pEquals = strchr(pAssignment, '=');
  return pEquals != NULL ? (int)(pEquals - pAssignment) : (int)strlen(pAssignment);
}

// The name and value are split off before the switch for the cases to share. Needed and Available
// change meaning with Status: bytes, a count of custom fields, or offsets.
void ReportEditRefused(const FruEditError_T *pError) {
  // A refusal that concerns the whole image may come without an assignment; the empty string keeps
  // the splitting below valid.
  const char *pSet = pError->pAssignment != NULL ? pError->pAssignment : "";
  int NameLength = FieldNameLength(pSet);
  // The character at NameLength is either '=' or the terminating zero, so this look stays inside
  // the string.
  const char *pValue = pSet[NameLength] == '=' ? pSet + NameLength + 1 : "";
  char Fields[REASON_TEXT];
  switch (pError->Status) {
  case FRU_EDIT_NO_EQUALS:
    ReportFailure(ReasonOf(REASON_EDIT), "--set %s: give FIELD=VALUE, as board.serial=SN1", pSet);
    break;
  case FRU_EDIT_UNKNOWN_FIELD:
    FruSetFieldsInWords(Fields, sizeof Fields);
    ReportFailure(ReasonOf(REASON_EDIT), "--set %.*s: no such field; the fields are %s", NameLength,
                  pSet, Fields);
    break;
  // The 12 characters compared are exactly "chassis.type", so the value behind them plays no part.
  // Other fields with this status are told about dates. The last date follows from a board date of
  // three bytes counting minutes from 1996-01-01: 16777215 minutes are 11650 whole days and a
  // part, which falls on 2027-11-24.
  case FRU_EDIT_BAD_VALUE:
    if (strncmp(pSet, "chassis.type", 12) == 0)
      ReportFailure(ReasonOf(REASON_EDIT),
                    "--set %s: not a chassis type (a number from 0 to 255, or a name such as "
                    "\"Rack Mount Chassis\")",
                    pSet);
    else
      ReportFailure(ReasonOf(REASON_EDIT),
                    "--set %s: not a date from 1996-01-01 to 2027-11-24 (YYYY-MM-DD, "
                    "YYYY-MM-DDTHH:MM[:SS][Z], in UTC) nor \"now\"",
                    pSet);
    break;
  // The ranges are tested from the top down, because a code point past FFFF is also past FF.
  // U+1F600 gets the first text, U+20AC the second, which mentions 2-byte Unicode, and U+0007 the
  // last.
  case FRU_EDIT_BAD_CHARACTER:
    if (pError->CodePoint > 0xFFFF)
      ReportFailure(ReasonOf(REASON_EDIT),
                    "--set %.*s: character %lu of the value (U+%04lX) cannot be stored; no text "
                    "field holds characters past U+FFFF (2-byte Unicode holds U+0000 to U+FFFF)",
                    NameLength, pSet, (unsigned long)pError->Position,
                    (unsigned long)pError->CodePoint);
    else if (pError->CodePoint > 0xFF)
      ReportFailure(ReasonOf(REASON_EDIT),
                    "--set %.*s: character %lu of the value (U+%04lX) cannot be stored; text "
                    "fields hold printable ASCII and Latin 1 (2-byte Unicode only in an area "
                    "whose language is not English)",
                    NameLength, pSet, (unsigned long)pError->Position,
                    (unsigned long)pError->CodePoint);
    else
      ReportFailure(ReasonOf(REASON_EDIT),
                    "--set %.*s: character %lu of the value (U+%04lX) cannot be stored; text "
                    "fields hold printable ASCII and Latin 1",
                    NameLength, pSet, (unsigned long)pError->Position,
                    (unsigned long)pError->CodePoint);
    break;
  case FRU_EDIT_BAD_UTF8:
    ReportFailure(ReasonOf(REASON_EDIT), "--set %.*s: the value is not UTF-8 text at character %lu",
                  NameLength, pSet, (unsigned long)pError->Position);
    break;
  case FRU_EDIT_VALUE_TOO_LONG:
    ReportFailure(ReasonOf(REASON_EDIT), "--set %.*s: the value takes %lu bytes, a field holds %lu",
                  NameLength, pSet, (unsigned long)pError->Needed,
                  (unsigned long)pError->Available);
    break;
  // In a type/length byte, text type 3 with length 1 is C0h + 1 = C1h, the value that ends the
  // field list, so such a value has to fit 6-bit ASCII instead. "%%" in the format prints a single
  // percent sign.
  case FRU_EDIT_ONE_CHARACTER:
    ReportFailure(ReasonOf(REASON_EDIT),
                  "--set %.*s: a one-character value must be a capital letter, a digit, a blank "
                  "or one of !\"#$%%&'()*+,-./:;<=>?@[\\]^_ (stored as 6-bit ASCII, since the "
                  "one-byte text field is the end marker); \"%s\" is not",
                  NameLength, pSet, pValue);
    break;
  case FRU_EDIT_NO_AREA:
    ReportFailure(ReasonOf(REASON_EDIT), "--set %.*s: the image has no %s", NameLength, pSet,
                  FruAreaName(pError->Area));
    break;
  // Available is the number of custom fields here. FruAreaName gives the words for the sentence,
  // FruAreaKey the prefix to type before ".custom.add".
  case FRU_EDIT_NO_SUCH_CUSTOM:
    ReportFailure(ReasonOf(REASON_EDIT),
                  "--set %.*s: the %s has %lu custom field%s; %s.custom.add adds one", NameLength,
                  pSet, FruAreaName(pError->Area), (unsigned long)pError->Available,
                  pError->Available == 1 ? "" : "s", FruAreaKey(pError->Area));
    break;
  case FRU_EDIT_NOT_PARSED:
    ReportFailure(ReasonOf(REASON_EDIT),
                  "--set: the FRU image does not pass the format check, so no field is changed: "
                  "%s (offset 0x%04lX)",
                  pError->Problem.Text, (unsigned long)pError->Problem.Offset);
    break;
  // The subtraction is unsigned and relies on Needed being above Available, as this status says:
  // 2048 needed and 2040 available give 8 too many.
  case FRU_EDIT_AREA_TOO_LONG:
    ReportFailure(ReasonOf(REASON_EDIT),
                  "--set: the %s would be %lu bytes, %lu too many for an area (at most %lu)",
                  FruAreaName(pError->Area), (unsigned long)pError->Needed,
                  (unsigned long)(pError->Needed - pError->Available),
                  (unsigned long)pError->Available);
    break;
  // Both numbers are offsets here and are printed in hexadecimal: where the area would start and
  // the furthest start possible.
  case FRU_EDIT_OFFSET_TOO_FAR:
    ReportFailure(ReasonOf(REASON_EDIT),
                  "--set: the %s would start at 0x%lX, past 0x%lX, the furthest the common "
                  "header can point",
                  FruAreaName(pError->Area), (unsigned long)pError->Needed,
                  (unsigned long)pError->Available);
    break;
  case FRU_EDIT_TOO_BIG:
    ReportFailure(ReasonOf(REASON_EDIT),
                  "--set: the edited image needs %lu bytes, the FRU area holds %lu: %lu bytes too "
                  "many; nothing was written",
                  (unsigned long)pError->Needed, (unsigned long)pError->Available,
                  (unsigned long)(pError->Needed - pError->Available));
    break;
  case FRU_EDIT_NO_CLOCK:
    ReportFailure(ReasonOf(REASON_EDIT),
                  "--set %s: this machine's calendar clock gives no date from 1996 to 2027", pSet);
    break;
  // Goes through ReportOutOfMemory, so the failure is tagged REASON_OUT_OF_MEMORY and not
  // REASON_EDIT.
  case FRU_EDIT_NO_MEMORY:
    ReportOutOfMemory("the edited image");
    break;
  // Problem describes the image after the edit here, while in FRU_EDIT_NOT_PARSED it describes the
  // image before it.
  default:
    ReportFailure(ReasonOf(REASON_EDIT),
                  "--set: the edited image fails the format check: %s (offset 0x%04lX)",
                  pError->Problem.Text, (unsigned long)pError->Problem.Offset);
    break;
  }
}
