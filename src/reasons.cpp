#include "reasons.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "fru_edit.h"
#include "fru_fields.h"
#include "fru_image_check.h"

/* The text of one reason, as formatted; a path of up to PATH_MAX and words. */
static char m_ReasonText[8192];

void PutEscaped(const char *Text, FILE *Stream) {
  const unsigned char *p;
  for (p = (const unsigned char *)Text; *p != 0; p++) {
    if (*p == '\\')
      fputs("\\\\", Stream);
    else if (*p == '\n')
      fputs("\\n", Stream);
    else if (*p == '\t')
      fputs("\\t", Stream);
    else if (*p == '\r')
      fputs("\\r", Stream);
    else if (*p < 0x20 || *p == 0x7F)
      fprintf(Stream, "\\x%02X", (unsigned)*p);
    else if (p[0] == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F)
      fprintf(Stream, "\\u%04X", (unsigned)*++p); /* a C1 control in UTF-8 */
    else
      fputc(*p, Stream);
  }
}

void ReportReason(const char *Format, ...) {
  va_list args;
  va_start(args, Format);
  vsnprintf(m_ReasonText, sizeof m_ReasonText, Format, args);
  va_end(args);
  fflush(stdout);
  fputs("vudarido: ", stderr);
  PutEscaped(m_ReasonText, stderr);
  fputc('\n', stderr);
}

const char *SystemErrorText(int Errno) { return strerror(Errno); }

/* The field a --set names: its text before '='. */
static int FieldNameLength(const char *pAssignment) {
  const char *pEquals = strchr(pAssignment, '=');
  return pEquals != NULL ? (int)(pEquals - pAssignment) : (int)strlen(pAssignment);
}

void ReportEditRefused(const FruEditError_T *pError) {
  const char *pSet = pError->pAssignment != NULL ? pError->pAssignment : "";
  int NameLength = FieldNameLength(pSet);
  const char *pValue = pSet[NameLength] == '=' ? pSet + NameLength + 1 : "";
  switch (pError->Status) {
  case FRU_EDIT_NO_EQUALS:
    ReportReason("--set %s: give FIELD=VALUE, as board.serial=SN1", pSet);
    break;
  case FRU_EDIT_UNKNOWN_FIELD:
    ReportReason("--set %.*s: no such field; the fields are chassis.type, chassis.part, "
                 "chassis.serial, board.date, board.mfg, board.product, board.serial, "
                 "board.part, board.fileid, product.mfg, product.name, product.part, "
                 "product.version, product.serial, product.asset, product.fileid and "
                 "AREA.custom.N or AREA.custom.add",
                 NameLength, pSet);
    break;
  case FRU_EDIT_BAD_VALUE:
    if (strncmp(pSet, "chassis.type", 12) == 0)
      ReportReason("--set %s: not a chassis type (a number from 0 to 255, or a name such as "
                   "\"Rack Mount Chassis\")",
                   pSet);
    else
      ReportReason("--set %s: not a date from 1996-01-01 to 2027-11-24 (YYYY-MM-DD, "
                   "YYYY-MM-DDTHH:MM[:SS][Z], in UTC) nor \"now\"",
                   pSet);
    break;
  case FRU_EDIT_BAD_CHARACTER:
    ReportReason("--set %.*s: character %lu of the value (U+%04lX) cannot be stored; text "
                 "fields hold printable ASCII and Latin 1",
                 NameLength, pSet, (unsigned long)pError->Position,
                 (unsigned long)pError->CodePoint);
    break;
  case FRU_EDIT_BAD_UTF8:
    ReportReason("--set %.*s: the value is not UTF-8 text at character %lu", NameLength, pSet,
                 (unsigned long)pError->Position);
    break;
  case FRU_EDIT_VALUE_TOO_LONG:
    ReportReason("--set %.*s: the value takes %lu bytes, a field holds %lu", NameLength, pSet,
                 (unsigned long)pError->Needed, (unsigned long)pError->Available);
    break;
  case FRU_EDIT_ONE_CHARACTER:
    ReportReason("--set %.*s: a one-character value must be a capital letter, a digit, a blank "
                 "or one of !\"#$%%&'()*+,-./:;<=>?@[\\]^_ (stored as 6-bit ASCII, since the "
                 "one-byte text field is the end marker); \"%s\" is not",
                 NameLength, pSet, pValue);
    break;
  case FRU_EDIT_NO_AREA:
    ReportReason("--set %.*s: the image has no %s", NameLength, pSet, FruAreaName(pError->Area));
    break;
  case FRU_EDIT_NO_SUCH_CUSTOM:
    ReportReason("--set %.*s: the %s has %lu custom field%s; %s.custom.add adds one", NameLength,
                 pSet, FruAreaName(pError->Area), (unsigned long)pError->Available,
                 pError->Available == 1 ? "" : "s", FruAreaKey(pError->Area));
    break;
  case FRU_EDIT_NOT_PARSED:
    ReportReason("--set: the FRU image does not pass the format check, so no field is changed: "
                 "%s (offset 0x%04lX)",
                 pError->Problem.Text, (unsigned long)pError->Problem.Offset);
    break;
  case FRU_EDIT_AREA_TOO_LONG:
    ReportReason("--set: the %s would be %lu bytes, %lu too many for an area (at most %lu)",
                 FruAreaName(pError->Area), (unsigned long)pError->Needed,
                 (unsigned long)(pError->Needed - pError->Available),
                 (unsigned long)pError->Available);
    break;
  case FRU_EDIT_OFFSET_TOO_FAR:
    ReportReason("--set: the %s would start at 0x%lX, past 0x%lX, the furthest the common "
                 "header can point",
                 FruAreaName(pError->Area), (unsigned long)pError->Needed,
                 (unsigned long)pError->Available);
    break;
  case FRU_EDIT_TOO_BIG:
    ReportReason("--set: the edited image needs %lu bytes, the FRU area holds %lu: %lu bytes too "
                 "many; nothing was written",
                 (unsigned long)pError->Needed, (unsigned long)pError->Available,
                 (unsigned long)(pError->Needed - pError->Available));
    break;
  case FRU_EDIT_NO_CLOCK:
    ReportReason("--set %s: this machine's calendar clock gives no date from 1996 to 2027", pSet);
    break;
  case FRU_EDIT_NO_MEMORY:
    ReportOutOfMemory("the edited image");
    break;
  default:
    ReportReason("--set: the edited image fails the format check: %s (offset 0x%04lX)",
                 pError->Problem.Text, (unsigned long)pError->Problem.Offset);
    break;
  }
}
