// Changing fields of a FRU image and laying it out again.
#include "fru/fru_edit.h"
#include "builds.h"

#include <stdlib.h>
#include <string.h>

#include "checksum.h"
#include "reports/text_out.h"

namespace {

enum {
  TYPE_LENGTH_TEXT = 0xC0,   /* type 11: 8-bit text (or Unicode), length in bits 5:0 */
  TYPE_LENGTH_ASCII6 = 0x80, /* type 10: 6-bit packed ASCII */
  INFO_FORMAT_VERSION = 0x01,
  HDR_FIRST_OFFSET = 1,
  HDR_CHECKSUM = 7,
  MAX_AREA_OFFSET = 255 * FRU_AREA_UNIT, /* the furthest start a header byte can give */
  MAX_CUSTOM = 999
};

INT16 Refuse(FruEditError_T *pError, INT16 Status, const FruEdit_T *pEdit) {
  pError->Status = Status;
  pError->pAssignment = pEdit != NULL ? pEdit->pAssignment : NULL;
  if (pEdit != NULL)
    pError->Area = pEdit->Area;
  return 0;
}

INT16 Equal(const char *p, size_t Length, const char *pWord) {
  return strlen(pWord) == Length && memcmp(p, pWord, Length) == 0;
}

/* A decimal number of the whole text; 1 with *pValue set. */
INT16 Decimal(const char *p, size_t Length, DWORD Max, DWORD *pValue) {
  DWORD Value = 0;
  if (Length == 0)
    return 0;
  for (size_t i = 0; i < Length; i++) {
    if (p[i] < '0' || p[i] > '9')
      return 0;
    Value = Value * 10 + (DWORD)(p[i] - '0');
    if (Value > Max)
      return 0;
  }
  *pValue = Value;
  return 1;
}

/* A number in decimal, or hexadecimal after 0x. */
INT16 Number(const char *p, DWORD Max, DWORD *pValue) {
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2] != 0) {
    DWORD Value = 0;
    for (p += 2; *p != 0; p++) {
      char c = *p;
      DWORD Digit;
      if (c >= '0' && c <= '9')
        Digit = (DWORD)(c - '0');
      else if (c >= 'a' && c <= 'f')
        Digit = (DWORD)(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        Digit = (DWORD)(c - 'A' + 10);
      else
        return 0;
      Value = Value * 16 + Digit;
      if (Value > Max)
        return 0;
    }
    *pValue = Value;
    return 1;
  }
  return Decimal(p, strlen(p), Max, pValue);
}

/* Fixed-width digits at p[At]; advances At. */
INT16 Digits(const char *p, size_t *pAt, size_t Count, DWORD *pValue) {
  for (size_t i = 0; i < Count; i++)
    if (p[*pAt + i] < '0' || p[*pAt + i] > '9')
      return 0;
  Decimal(p + *pAt, Count, 0xFFFFFFFFUL, pValue);
  *pAt += Count;
  return 1;
}

/* YYYY-MM-DD, optionally followed by T (or a blank) and HH:MM[:SS], and Z. */
INT16 IsoDate(const char *p, DWORD *pMinutes) {
  size_t At = 0;
  DWORD Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  if (!Digits(p, &At, 4, &Year) || p[At++] != '-' || !Digits(p, &At, 2, &Month) || p[At++] != '-' ||
      !Digits(p, &At, 2, &Day))
    return 0;
  if (p[At] == 'T' || p[At] == 't' || p[At] == ' ') {
    At++;
    if (!Digits(p, &At, 2, &Hour) || p[At++] != ':' || !Digits(p, &At, 2, &Minute))
      return 0;
    if (p[At] == ':') {
      At++;
      if (!Digits(p, &At, 2, &Second) || Second > 59)
        return 0;
    }
  }
  if (p[At] == 'Z' || p[At] == 'z')
    At++;
  if (p[At] != 0)
    return 0;
  FruDate_T Date;
  Date.Year = (WORD)(Year > 0xFFFF ? 0 : Year);
  Date.Month = (BYTE)(Month > 12 ? 0 : Month);
  Date.Day = (BYTE)(Day > 31 ? 0 : Day);
  Date.Hour = (BYTE)(Hour > 23 ? 24 : Hour);
  Date.Minute = (BYTE)(Minute > 59 ? 60 : Minute);
  return FruDateToMinutes(&Date, pMinutes);
}

/* The character at *pp, UTF-8 decoded; advances *pp. 0 when the bytes there
   are not UTF-8. */
INT16 NextCharacter(const BYTE **pp, DWORD *pCodePoint) {
  unsigned long CodePoint;
  int Length = Utf8Character(*pp, &CodePoint);
  if (Length == 0)
    return 0;
  *pp += Length;
  *pCodePoint = (DWORD)CodePoint;
  return 1;
}

/* The value's characters: UTF-8 decoded, no control character (C0, DEL,
   C1), nothing past U+FFFF, which no field can hold. Characters past U+00FF
   are left for a 2-byte Unicode area; an English area refuses them when the
   value is laid out. */
INT16 ParseText(const char *p, FruEdit_T *pEdit, FruEditError_T *pError) {
  const BYTE *s = (const BYTE *)p;
  DWORD Position = 0;
  DWORD Length = 0;
  while (*s != 0) {
    DWORD CodePoint;
    Position++;
    if (!NextCharacter(&s, &CodePoint)) {
      pError->Position = Position;
      return Refuse(pError, FRU_EDIT_BAD_UTF8, pEdit);
    }
    if (CodePoint < 0x20 || (CodePoint >= 0x7F && CodePoint < 0xA0) || CodePoint > 0xFFFF) {
      pError->Position = Position;
      pError->CodePoint = CodePoint;
      return Refuse(pError, FRU_EDIT_BAD_CHARACTER, pEdit);
    }
    if (CodePoint > 0xFF && pEdit->WidePosition == 0 && Position <= FRU_MAX_FIELD_LENGTH)
      pEdit->WidePosition = (BYTE)Position;
    if (Length < FRU_MAX_FIELD_LENGTH)
      pEdit->Value[Length] = (BYTE)CodePoint;
    Length++;
  }
  if (Length > FRU_MAX_FIELD_LENGTH) {
    pError->Needed = Length;
    pError->Available = FRU_MAX_FIELD_LENGTH;
    return Refuse(pError, FRU_EDIT_VALUE_TOO_LONG, pEdit);
  }
  pEdit->Length = (BYTE)Length;
  return 1;
}

/* The value of an edit: after the '=' of its assignment. */
const BYTE *ValueText(const FruEdit_T *pEdit) {
  return (const BYTE *)strchr(pEdit->pAssignment, '=') + 1;
}

/* The field name part after "area.": 1 with the kind and index set. */
INT16 FieldByName(const char *pName, size_t Length, FruEdit_T *pEdit) {
  if (pEdit->Area == FRU_AREA_CHASSIS && Equal(pName, Length, "type")) {
    pEdit->Kind = FRU_EDIT_CHASSIS_TYPE;
    return 1;
  }
  if (pEdit->Area == FRU_AREA_BOARD && Equal(pName, Length, "date")) {
    pEdit->Kind = FRU_EDIT_BOARD_DATE;
    return 1;
  }
  WORD Predefined = FruPredefinedFields(pEdit->Area);
  for (WORD i = 0; i < Predefined; i++)
    if (Equal(pName, Length, FruFieldKey(pEdit->Area, i))) {
      pEdit->Kind = FRU_EDIT_FIELD;
      pEdit->Index = i;
      return 1;
    }
  static const char CUSTOM[] = "custom.";
  const size_t CustomLength = sizeof CUSTOM - 1;
  if (Length <= CustomLength || memcmp(pName, CUSTOM, CustomLength) != 0)
    return 0;
  pName += CustomLength;
  Length -= CustomLength;
  if (Equal(pName, Length, "add")) {
    pEdit->Kind = FRU_EDIT_ADD_CUSTOM;
    return 1;
  }
  DWORD Custom;
  if (pName[0] == '0' || !Decimal(pName, Length, MAX_CUSTOM, &Custom) || Custom == 0)
    return 0;
  pEdit->Kind = FRU_EDIT_FIELD;
  pEdit->Custom = (WORD)Custom;
  pEdit->Index = (WORD)(Predefined + Custom - 1);
  return 1;
}

/* ---- Laying out ---- */

/* The bytes of one field as stored under Language: type/length byte, data. */
INT16 EncodeText(const FruEdit_T *pEdit, BYTE Language, BYTE *pOut, DWORD *pLength,
                 FruEditError_T *pError) {
  if (FruLanguageIsUnicode(Language)) {
    DWORD Length = (DWORD)pEdit->Length * 2;
    if (Length > FRU_MAX_FIELD_LENGTH) {
      pError->Needed = Length;
      pError->Available = FRU_MAX_FIELD_LENGTH;
      return Refuse(pError, FRU_EDIT_VALUE_TOO_LONG, pEdit);
    }
    pOut[0] = (BYTE)(TYPE_LENGTH_TEXT | Length);
    const BYTE *s = ValueText(pEdit);
    for (DWORD i = 0; i < pEdit->Length; i++) {
      DWORD CodePoint = pEdit->Value[i];
      if (pEdit->WidePosition != 0)
        NextCharacter(&s, &CodePoint); /* judged by ParseText already */
      pOut[1 + 2 * i] = (BYTE)CodePoint;
      pOut[2 + 2 * i] = (BYTE)(CodePoint >> 8);
    }
    *pLength = 1 + Length;
    return 1;
  }
  if (pEdit->WidePosition != 0) {
    const BYTE *s = ValueText(pEdit);
    pError->Position = pEdit->WidePosition;
    for (DWORD i = 0; i < pEdit->WidePosition; i++)
      NextCharacter(&s, &pError->CodePoint);
    return Refuse(pError, FRU_EDIT_BAD_CHARACTER, pEdit);
  }
  if (pEdit->Length == 1) {
    /* 0xC1 is the end marker: one character goes into 6-bit ASCII. */
    BYTE c = pEdit->Value[0];
    if (c < 0x20 || c > 0x5F) {
      pError->CodePoint = c;
      return Refuse(pError, FRU_EDIT_ONE_CHARACTER, pEdit);
    }
    pOut[0] = TYPE_LENGTH_ASCII6 | 1;
    pOut[1] = (BYTE)(c - 0x20);
    *pLength = 2;
    return 1;
  }
  pOut[0] = (BYTE)(TYPE_LENGTH_TEXT | pEdit->Length);
  memcpy(pOut + 1, pEdit->Value, pEdit->Length);
  *pLength = 1 + (DWORD)pEdit->Length;
  return 1;
}

/* The latest edit of field Index of Area, or null. */
const FruEdit_T *LatestEdit(const FruEdit_T *pEdits, WORD Count, BYTE Area, WORD Index) {
  const FruEdit_T *pFound = NULL;
  for (WORD k = 0; k < Count; k++)
    if (pEdits[k].Area == Area && pEdits[k].Kind == FRU_EDIT_FIELD && pEdits[k].Index == Index)
      pFound = &pEdits[k];
  return pFound;
}

/* Lays out info area Area with the edits into pOut (FRU_MAX_AREA_LENGTH + 64
   bytes of room); *pLength receives its size: the area's present size when
   the new contents fit in it (the length byte stays), else the least
   multiple of 8 bytes that holds them. */
INT16 LayOutInfoArea(const FruImage_T *pFru, INT16 Area, const FruEdit_T *pEdits, WORD Count,
                     DWORD UnixNow, BYTE *pOut, DWORD *pLength, FruEditError_T *pError) {
  const FruArea_T &A = pFru->Areas[Area];
  const BYTE *pImage = pFru->pImage;
  const DWORD Room = FRU_MAX_AREA_LENGTH + 64;
  BYTE Language = FruFieldLanguage(pFru, Area);
  /* Version, length and the area's fixed bytes: chassis type; language and,
     for the board, the date. */
  DWORD Fixed = Area == FRU_AREA_BOARD ? 6 : 3;
  memcpy(pOut, pImage + A.Start, Fixed);
  for (WORD k = 0; k < Count; k++) {
    const FruEdit_T &E = pEdits[k];
    if (E.Area != Area)
      continue;
    if (E.Kind == FRU_EDIT_CHASSIS_TYPE)
      pOut[2] = (BYTE)E.Number;
    if (E.Kind == FRU_EDIT_BOARD_DATE) {
      DWORD Minutes = E.Number;
      if (E.Now) {
        if (UnixNow < FRU_EPOCH_UNIX || (UnixNow - FRU_EPOCH_UNIX) / 60 > 0xFFFFFF)
          return Refuse(pError, FRU_EDIT_NO_CLOCK, &E);
        Minutes = (UnixNow - FRU_EPOCH_UNIX) / 60;
      }
      pOut[3] = (BYTE)Minutes;
      pOut[4] = (BYTE)(Minutes >> 8);
      pOut[5] = (BYTE)(Minutes >> 16);
    }
    if (E.Kind == FRU_EDIT_FIELD && E.Index >= A.FieldCount) {
      pError->Available = (DWORD)(A.FieldCount - FruPredefinedFields(Area));
      return Refuse(pError, FRU_EDIT_NO_SUCH_CUSTOM, &E);
    }
  }
  DWORD Pos = Fixed;
  BYTE Field[1 + FRU_MAX_FIELD_LENGTH];
  for (WORD i = 0; i < A.FieldCount; i++) {
    const FruEdit_T *pEdit = LatestEdit(pEdits, Count, (BYTE)Area, i);
    DWORD Length = 1 + (DWORD)A.pFields[i].Length;
    const BYTE *pField = pImage + A.pFields[i].Offset;
    if (pEdit != NULL) {
      if (!EncodeText(pEdit, Language, Field, &Length, pError))
        return 0;
      pField = Field;
    }
    if (Pos + Length <= Room - 2) /* else too long: the size test below says so */
      memcpy(pOut + Pos, pField, Length);
    Pos += Length;
  }
  for (WORD k = 0; k < Count; k++) {
    DWORD Length;
    if (pEdits[k].Area != Area || pEdits[k].Kind != FRU_EDIT_ADD_CUSTOM)
      continue;
    if (!EncodeText(&pEdits[k], Language, Field, &Length, pError))
      return 0;
    if (Pos + Length <= Room - 2)
      memcpy(pOut + Pos, Field, Length);
    Pos += Length;
  }
  /* The end marker and the checksum byte: in the area as it is, or in whole
     units more. */
  DWORD Size = A.End - A.Start;
  if (Pos + 2 > Size)
    Size = (Pos + 2 + FRU_AREA_UNIT - 1) / FRU_AREA_UNIT * FRU_AREA_UNIT;
  if (Size > FRU_MAX_AREA_LENGTH) {
    pError->Needed = Size;
    pError->Available = FRU_MAX_AREA_LENGTH;
    pError->Area = (BYTE)Area;
    pError->pAssignment = NULL;
    pError->Status = FRU_EDIT_AREA_TOO_LONG;
    return 0;
  }
  pOut[Pos++] = FRU_END_OF_FIELDS;
  memset(pOut + Pos, 0, Size - Pos);
  pOut[1] = (BYTE)(Size / FRU_AREA_UNIT);
  pOut[Size - 1] = ZeroChecksum(pOut, Size - 1);
  *pLength = Size;
  return 1;
}

INT16 IsInfoArea(INT16 Area) {
  return Area == FRU_AREA_CHASSIS || Area == FRU_AREA_BOARD || Area == FRU_AREA_PRODUCT;
}

} // namespace

INT16 FruEditParse(const char *pAssignment, FruEdit_T *pEdit, FruEditError_T *pError) {
  memset(pEdit, 0, sizeof *pEdit);
  memset(pError, 0, sizeof *pError);
  pEdit->pAssignment = pAssignment;
  const char *pEquals = strchr(pAssignment, '=');
  if (pEquals == NULL)
    return Refuse(pError, FRU_EDIT_NO_EQUALS, pEdit);
  const char *pDot = strchr(pAssignment, '.');
  if (pDot == NULL || pDot > pEquals)
    return Refuse(pError, FRU_EDIT_UNKNOWN_FIELD, pEdit);
  size_t AreaLength = (size_t)(pDot - pAssignment);
  INT16 Area = -1;
  for (INT16 i = FRU_AREA_CHASSIS; i <= FRU_AREA_PRODUCT; i++)
    if (Equal(pAssignment, AreaLength, FruAreaKey(i)))
      Area = i;
  if (Area < 0)
    return Refuse(pError, FRU_EDIT_UNKNOWN_FIELD, pEdit);
  pEdit->Area = (BYTE)Area;
  if (!FieldByName(pDot + 1, (size_t)(pEquals - pDot - 1), pEdit))
    return Refuse(pError, FRU_EDIT_UNKNOWN_FIELD, pEdit);
  const char *pValue = pEquals + 1;
  if (pEdit->Kind == FRU_EDIT_CHASSIS_TYPE) {
    BYTE Type;
    if (FruChassisTypeByName(pValue, &Type)) {
      pEdit->Number = Type;
      return 1;
    }
    if (!Number(pValue, 0xFF, &pEdit->Number))
      return Refuse(pError, FRU_EDIT_BAD_VALUE, pEdit);
    return 1;
  }
  if (pEdit->Kind == FRU_EDIT_BOARD_DATE) {
    if (strcmp(pValue, "now") == 0) {
      pEdit->Now = 1;
      return 1;
    }
    if (!IsoDate(pValue, &pEdit->Number))
      return Refuse(pError, FRU_EDIT_BAD_VALUE, pEdit);
    return 1;
  }
  return ParseText(pValue, pEdit, pError);
}

namespace {

/* Where each area of the edited image comes from and goes. */
struct Layout {
  const BYTE *pNew[FRU_AREA_COUNT]; /* its bytes: the image's, or written again */
  DWORD OldSize[FRU_AREA_COUNT];    /* in the image; 0 for an area not present */
  DWORD NewSize[FRU_AREA_COUNT];
  DWORD NewStart[FRU_AREA_COUNT];
  int Order[FRU_AREA_COUNT]; /* the present areas, in the order they lie */
  int Present;
  BYTE Fill;    /* for the places moved areas leave and the new tail */
  DWORD NewEnd; /* where the last area now ends */
};

/* The edited info areas written again, each into its Room bytes of pWork:
   1, or 0 with *pError set. */
INT16 ReLayAreas(const FruImage_T &Fru, const BYTE *pIn, const FruEdit_T *pEdits, WORD Count,
                 DWORD UnixNow, BYTE *pWork, DWORD Room, Layout &L, FruEditError_T *pError) {
  for (INT16 i = 0; i < FRU_AREA_COUNT; i++) {
    const FruArea_T &A = Fru.Areas[i];
    L.pNew[i] = pIn + A.Start;
    L.OldSize[i] = L.NewSize[i] = A.Present ? A.End - A.Start : 0;
    BOOL Edited = 0;
    for (WORD k = 0; k < Count; k++)
      Edited = Edited || pEdits[k].Area == i;
    if (!Edited || !IsInfoArea(i))
      continue;
    BYTE *pArea = pWork + (i - FRU_AREA_CHASSIS) * Room;
    if (!LayOutInfoArea(&Fru, i, pEdits, Count, UnixNow, pArea, &L.NewSize[i], pError))
      return 0;
    L.pNew[i] = pArea;
  }
  return 1;
}

/* The areas in the order they lie. Each stays where it is unless the one
   before it now runs into it; then it moves to the next 8-byte boundary
   after that one, with its bytes as they are. 1, or 0 with *pError set when
   an area would start past what the header can point at. */
INT16 PlaceAreas(const FruImage_T &Fru, const BYTE *pIn, DWORD InSize, Layout &L,
                 FruEditError_T *pError) {
  L.Present = 0;
  for (int i = 0; i < FRU_AREA_COUNT; i++) {
    if (!Fru.Areas[i].Present)
      continue;
    int n = L.Present++;
    for (; n > 0 && Fru.Areas[L.Order[n - 1]].Start > Fru.Areas[i].Start; n--)
      L.Order[n] = L.Order[n - 1];
    L.Order[n] = i;
  }
  L.Fill = 0xFF;
  if (L.Present > 0) {
    int Last = L.Order[L.Present - 1];
    DWORD LastEnd = Fru.Areas[Last].Start + L.OldSize[Last];
    if (LastEnd < InSize)
      L.Fill = pIn[LastEnd];
    if (Last == FRU_AREA_INTERNAL_USE && (pIn[InSize - 1] == 0xFF || pIn[InSize - 1] == 0x00)) {
      /* It runs to the image end: what moves is its bytes up to the run of
         erased bytes that ends the image (at least its version byte). */
      L.Fill = pIn[InSize - 1];
      while (L.NewSize[Last] > 1 && pIn[Fru.Areas[Last].Start + L.NewSize[Last] - 1] == L.Fill)
        L.NewSize[Last]--;
    }
  }
  memset(L.NewStart, 0, sizeof L.NewStart);
  L.NewEnd = FRU_HEADER_SIZE;
  for (int n = 0; n < L.Present; n++) {
    int i = L.Order[n];
    L.NewStart[i] = Fru.Areas[i].Start;
    if (L.NewStart[i] < L.NewEnd)
      L.NewStart[i] = (L.NewEnd + FRU_AREA_UNIT - 1) / FRU_AREA_UNIT * FRU_AREA_UNIT;
    L.NewEnd = L.NewStart[i] + L.NewSize[i];
    if (L.NewStart[i] > MAX_AREA_OFFSET) {
      pError->Needed = L.NewStart[i];
      pError->Available = MAX_AREA_OFFSET;
      pError->Area = (BYTE)i;
      return Refuse(pError, FRU_EDIT_OFFSET_TOO_FAR, NULL);
    }
  }
  return 1;
}

/* The common header: each present area's offset, then the checksum. */
void WriteHeader(const FruImage_T &Fru, const Layout &L, BYTE *pOut) {
  for (int i = 0; i < FRU_AREA_COUNT; i++)
    if (Fru.Areas[i].Present)
      pOut[HDR_FIRST_OFFSET + i] = (BYTE)(L.NewStart[i] / FRU_AREA_UNIT);
  pOut[HDR_CHECKSUM] = ZeroChecksum(pOut, HDR_CHECKSUM);
}

/* The edited image, OutSize bytes: every byte as it was; the places the
   moved areas left, and the new tail, the fill byte; each area where it now
   lies; the header. */
void WriteImage(const FruImage_T &Fru, const BYTE *pIn, DWORD InSize, const Layout &L, BYTE *pOut,
                DWORD OutSize) {
  memcpy(pOut, pIn, InSize);
  memset(pOut + InSize, L.Fill, OutSize - InSize);
  for (int n = 0; n < L.Present; n++) {
    int i = L.Order[n];
    if (L.NewStart[i] != Fru.Areas[i].Start)
      memset(pOut + Fru.Areas[i].Start, L.Fill, L.OldSize[i]);
  }
  for (int n = 0; n < L.Present; n++) {
    int i = L.Order[n];
    memcpy(pOut + L.NewStart[i], L.pNew[i], L.NewSize[i]);
  }
  WriteHeader(Fru, L, pOut);
}

/* The edit after the parse and its refusals: re-lay, place, write, check
   the result. 1 with *pOutSize set, or 0 with *pError set. */
INT16 EditParsed(const FruImage_T &Fru, const BYTE *pIn, DWORD InSize, const FruEdit_T *pEdits,
                 WORD Count, DWORD UnixNow, BYTE *pOut, DWORD OutCapacity, DWORD *pOutSize,
                 FruEditError_T *pError) {
  const DWORD Room = FRU_MAX_AREA_LENGTH + 64;
  BYTE *pWork = (BYTE *)malloc(3 * Room); /* the info areas written again */
  if (pWork == NULL)
    return Refuse(pError, FRU_EDIT_NO_MEMORY, NULL);
  Layout L;
  INT16 Ok = ReLayAreas(Fru, pIn, pEdits, Count, UnixNow, pWork, Room, L, pError) &&
             PlaceAreas(Fru, pIn, InSize, L, pError);
  /* The tail after the areas stays, so the result is never shorter than the
     image. */
  DWORD OutSize = Ok && L.NewEnd > InSize ? L.NewEnd : InSize;
  if (Ok && OutSize > OutCapacity) {
    pError->Needed = OutSize;
    pError->Available = OutCapacity;
    Ok = Refuse(pError, FRU_EDIT_TOO_BIG, NULL);
  }
  if (Ok) {
    WriteImage(Fru, pIn, InSize, L, pOut, OutSize);
    FruImage_T Result;
    if (!FruParse(pOut, OutSize, &Result)) {
      pError->Problem = Result.Problems[0];
      Ok = Refuse(pError, FRU_EDIT_RESULT_INVALID, NULL);
    }
    FruImageFree(&Result);
  }
  free(pWork);
  if (Ok)
    *pOutSize = OutSize;
  return Ok;
}

} // namespace

INT16 FruEditImage(const BYTE *pIn, DWORD InSize, const FruEdit_T *pEdits, WORD Count,
                   DWORD UnixNow, BYTE *pOut, DWORD OutCapacity, DWORD *pOutSize,
                   FruEditError_T *pError) {
  memset(pError, 0, sizeof *pError);
  *pOutSize = 0;
  FruImage_T Fru;
  if (!FruParse(pIn, InSize, &Fru)) {
    pError->Problem = Fru.Problems[0];
    FruImageFree(&Fru);
    return Refuse(pError, FRU_EDIT_NOT_PARSED, NULL);
  }
  INT16 Ok = 1;
  for (WORD k = 0; Ok && k < Count; k++)
    if (!Fru.Areas[pEdits[k].Area].Present)
      Ok = Refuse(pError, FRU_EDIT_NO_AREA, &pEdits[k]);
  if (Ok)
    Ok = EditParsed(Fru, pIn, InSize, pEdits, Count, UnixNow, pOut, OutCapacity, pOutSize, pError);
  FruImageFree(&Fru);
  return Ok;
}

#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
INT16 FruIsoDateToMinutes(const char *pText, DWORD *pMinutes) { return IsoDate(pText, pMinutes); }
#endif
