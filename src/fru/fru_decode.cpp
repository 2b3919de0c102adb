// The FRU image parser (IPMI Platform Management FRU Information Storage
// Definition v1.0): where each part lies, its problems and its warnings. The
// names, the field text, the dates and the record contents have files of
// their own (fru_names.cpp, fru_text.cpp, fru_dates.cpp, fru_records.cpp).
#include "fru/fru_decode.h"

#include "checksum.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

enum {
  FRU_VERSION_MASK = 0x0F,   /* bits 7:4 of every version byte are reserved */
  FRU_FORMAT_VERSION = 0x01, /* common header and the four fixed areas */
  FRU_TYPE_SHIFT = 6,
  MR_FORMAT_VERSION = 0x02,
  MR_END_OF_LIST = 0x80
};

/* Bytes of the common header. */
enum { HDR_VERSION = 0, HDR_FIRST_OFFSET = 1, HDR_PAD = 6, HDR_CHECKSUM = 7 };

/* Bytes of a multirecord record header. */
enum { MR_TYPE = 0, MR_FORMAT = 1, MR_LENGTH = 2, MR_DATA_CHECKSUM = 3, MR_HEADER_CHECKSUM = 4 };

/* Bytes before the first type/length field of an info area: version,
   length and the chassis type; language and, for the board, the date. */
DWORD FixedSize(int Index) { return Index == FRU_AREA_BOARD ? 6 : 3; }

__attribute__((format(printf, 3, 4))) void Problem(FruImage_T *pFru, DWORD Offset,
                                                   const char *pFormat, ...) {
  WORD n = pFru->ProblemCount;
  if (pFru->ProblemCount < 0xFFFF)
    pFru->ProblemCount++;
  if (n >= FRU_MAX_PROBLEMS)
    return;
  pFru->Problems[n].Offset = Offset;
  va_list Args;
  va_start(Args, pFormat);
  vsnprintf(pFru->Problems[n].Text, sizeof pFru->Problems[n].Text, pFormat, Args);
  va_end(Args);
}

__attribute__((format(printf, 4, 5))) void Warning(FruImage_T *pFru, DWORD Offset, int Area,
                                                   const char *pFormat, ...) {
  WORD n = pFru->WarningCount;
  if (pFru->WarningCount < 0xFFFF)
    pFru->WarningCount++;
  if (n >= FRU_MAX_WARNINGS)
    return;
  pFru->Warnings[n].Offset = Offset;
  pFru->Warnings[n].Area = (BYTE)Area;
  va_list Args;
  va_start(Args, pFormat);
  vsnprintf(pFru->Warnings[n].Text, sizeof pFru->Warnings[n].Text, pFormat, Args);
  va_end(Args);
}

INT16 IsInfoArea(int Index) {
  return Index == FRU_AREA_CHASSIS || Index == FRU_AREA_BOARD || Index == FRU_AREA_PRODUCT;
}

INT16 IsBlank(const BYTE *p, DWORD Count) {
  for (DWORD i = 1; i < Count; i++)
    if (p[i] != p[0])
      return 0;
  return p[0] == 0x00 || p[0] == 0xFF;
}

/* Appends one element to a malloc'd array of Count elements of ElementSize
 * bytes, growing it by doubling. 0 when memory ran out (the array stays). */
INT16 Append(void **ppArray, WORD *pCount, WORD *pCapacity, const void *pElement,
             size_t ElementSize) {
  if (*pCount == 0xFFFF)
    return 0;
  if (*pCount == *pCapacity) {
    WORD NewCapacity =
        (WORD)(*pCapacity == 0 ? 8 : (*pCapacity > 0x7FFF ? 0xFFFF : *pCapacity * 2));
    void *pNew = malloc(NewCapacity * ElementSize);
    if (pNew == NULL)
      return 0;
    if (*ppArray != NULL)
      memcpy(pNew, *ppArray, *pCount * ElementSize);
    free(*ppArray);
    *ppArray = pNew;
    *pCapacity = NewCapacity;
  }
  memcpy((BYTE *)*ppArray + *pCount * ElementSize, pElement, ElementSize);
  (*pCount)++;
  return 1;
}

void ParseHeader(FruImage_T *pFru) {
  const BYTE *pImage = pFru->pImage;
  pFru->HeaderVersion = pImage[HDR_VERSION];
  if ((pImage[HDR_VERSION] & FRU_VERSION_MASK) != FRU_FORMAT_VERSION)
    Problem(pFru, HDR_VERSION, "common header format version is %u (byte 0x%02X), expected 1",
            pImage[HDR_VERSION] & FRU_VERSION_MASK, pImage[HDR_VERSION]);
  BYTE Total = ByteSum(pImage, FRU_HEADER_SIZE);
  if (Total != 0)
    Problem(pFru, HDR_CHECKSUM, "common header checksum is wrong (sum 0x%02X, expected 0)", Total);
  if (pImage[HDR_PAD] != 0)
    Problem(pFru, HDR_PAD, "common header pad byte is 0x%02X, expected 0", pImage[HDR_PAD]);
}

/* Each area's offset inside the image, its version and, for the info areas,
 * its length inside the image. An area that fails stays unusable; the
 * multirecord area gets a one-byte placeholder end until its records are
 * walked. */
void ParseAreaBounds(FruImage_T *pFru) {
  const BYTE *pImage = pFru->pImage;
  DWORD Size = pFru->Size;
  for (int i = 0; i < FRU_AREA_COUNT; i++) {
    FruArea_T *pArea = &pFru->Areas[i];
    BYTE Offset = pImage[HDR_FIRST_OFFSET + i];
    pArea->Present = Offset != 0;
    if (!pArea->Present)
      continue;
    pArea->Start = (DWORD)Offset * FRU_AREA_UNIT;
    pArea->End = pArea->Start + 1;
    if (pArea->Start >= Size)
      Problem(pFru, HDR_FIRST_OFFSET + i,
              "%s offset 0x%02X (byte 0x%X) is past the image end (%lu bytes)", FruAreaName(i),
              Offset, (unsigned)pArea->Start, (unsigned long)Size);
    else
      pArea->Usable = 1;
  }
  for (int i = 0; i < FRU_AREA_COUNT; i++) {
    FruArea_T *pArea = &pFru->Areas[i];
    if (!pArea->Usable || i == FRU_AREA_MULTIRECORD)
      continue;
    const char *pName = FruAreaName(i);
    DWORD Start = pArea->Start;
    pArea->Version = pImage[Start];
    if (!IsInfoArea(i))
      continue; /* the internal use area is opaque: see InternalUseWarning */
    if ((pImage[Start] & FRU_VERSION_MASK) != FRU_FORMAT_VERSION)
      Problem(pFru, Start, "%s format version is %u (byte 0x%02X), expected 1", pName,
              pImage[Start] & FRU_VERSION_MASK, pImage[Start]);
    pArea->Usable = 0;
    if (Start + 1 >= Size) {
      Problem(pFru, Start + 1, "%s length byte is past the image end (%lu bytes)", pName,
              (unsigned long)Size);
      continue;
    }
    DWORD Length = (DWORD)pImage[Start + 1] * FRU_AREA_UNIT;
    if (Length == 0) {
      Problem(pFru, Start + 1, "%s length is 0", pName);
      continue;
    }
    if (Length > Size - Start) {
      Problem(pFru, Start + 1, "%s length %lu (0x%X to 0x%X) runs past the image end (%lu bytes)",
              pName, (unsigned long)Length, (unsigned)Start, (unsigned)(Start + Length - 1),
              (unsigned long)Size);
      continue;
    }
    pArea->End = Start + Length;
    pArea->Usable = 1;
  }
}

/* Finds the first area (by start, equal starts in header order) that starts
 * inside an area before it, and reports it unless it is the problem Already
 * names. The internal use area's length is not stored: it ends at the next
 * area's start or the image end. Areas past the image end take no part.
 * Returns 1 and fills *pFound when there is such an area. */
INT16 FindOverlap(FruImage_T *pFru, FruProblem_T *pFound) {
  FruArea_T *pAreas = pFru->Areas;
  int Order[FRU_AREA_COUNT];
  int Count = 0;
  for (int i = 0; i < FRU_AREA_COUNT; i++) {
    if (!pAreas[i].Present || pAreas[i].Start >= pFru->Size)
      continue;
    int n = Count++;
    for (; n > 0 && pAreas[Order[n - 1]].Start > pAreas[i].Start; n--)
      Order[n] = Order[n - 1];
    Order[n] = i;
  }
  FruArea_T &Internal = pAreas[FRU_AREA_INTERNAL_USE];
  if (Internal.Usable) {
    Internal.End = pFru->Size;
    for (int n = 0; n < Count; n++)
      if (pAreas[Order[n]].Start > Internal.Start && pAreas[Order[n]].Start < Internal.End)
        Internal.End = pAreas[Order[n]].Start;
  }
  for (int n = 1, Widest = Count > 0 ? Order[0] : 0; n < Count; n++) {
    const FruArea_T &Cur = pAreas[Order[n]];
    const FruArea_T &Prev = pAreas[Widest];
    if (Cur.Start < Prev.End) {
      pFound->Offset = HDR_FIRST_OFFSET + Order[n];
      snprintf(pFound->Text, sizeof pFound->Text, "%s at 0x%X starts inside the %s (0x%X to 0x%X)",
               FruAreaName(Order[n]), (unsigned)Cur.Start, FruAreaName(Widest),
               (unsigned)Prev.Start, (unsigned)(Prev.End - 1));
      return 1;
    }
    if (Cur.End > Prev.End)
      Widest = Order[n];
  }
  return 0;
}

/* Walks the records up to the one with the end-of-list bit and sets the
 * area's end after them. A record whose header is damaged, or whose data runs
 * past the image end, ends the walk: what follows cannot be found. */
void ParseMultiRecords(FruImage_T *pFru, WORD *pCapacity) {
  const BYTE *pImage = pFru->pImage;
  DWORD Size = pFru->Size;
  FruArea_T *pArea = &pFru->Areas[FRU_AREA_MULTIRECORD];
  const char *pName = FruAreaName(FRU_AREA_MULTIRECORD);
  DWORD Pos = pArea->Start;
  DWORD Previous = Pos; /* start of the record before this one */
  for (int Record = 1;; Record++) {
    if (Record > 1 && (Pos == Size || (Size - Pos >= FRU_MR_HEADER_SIZE &&
                                       IsBlank(pImage + Pos, FRU_MR_HEADER_SIZE)))) {
      Problem(pFru, Previous + MR_FORMAT,
              "%s record %d at 0x%X is not marked end-of-list and no record follows it", pName,
              Record - 1, (unsigned)Previous);
      break;
    }
    if (Size - Pos < FRU_MR_HEADER_SIZE) {
      Problem(pFru, Pos, "%s record %d header at 0x%X runs past the image end (%lu bytes)", pName,
              Record, (unsigned)Pos, (unsigned long)Size);
      break;
    }
    const BYTE *pHeader = pImage + Pos;
    BYTE Total = ByteSum(pHeader, FRU_MR_HEADER_SIZE);
    if (Total != 0) {
      Problem(pFru, Pos + MR_HEADER_CHECKSUM,
              "%s record %d at 0x%X header checksum is wrong (sum 0x%02X, expected 0)", pName,
              Record, (unsigned)Pos, Total);
      break;
    }
    if ((pHeader[MR_FORMAT] & FRU_VERSION_MASK) != MR_FORMAT_VERSION)
      Problem(pFru, Pos + MR_FORMAT, "%s record %d at 0x%X format version is %u, expected 2", pName,
              Record, (unsigned)Pos, pHeader[MR_FORMAT] & FRU_VERSION_MASK);
    DWORD Length = pHeader[MR_LENGTH];
    if (Length > Size - Pos - FRU_MR_HEADER_SIZE) {
      Problem(pFru, Pos + MR_LENGTH,
              "%s record %d at 0x%X: its %lu data bytes run past the image end (%lu bytes)", pName,
              Record, (unsigned)Pos, (unsigned long)Length, (unsigned long)Size);
      break;
    }
    FruRecord_T Rec;
    Rec.Offset = Pos;
    Rec.Type = pHeader[MR_TYPE];
    Rec.Format = pHeader[MR_FORMAT];
    Rec.Length = (BYTE)Length;
    Rec.DataChecksum = pHeader[MR_DATA_CHECKSUM];
    Rec.HeaderChecksum = pHeader[MR_HEADER_CHECKSUM];
    Total = (BYTE)(ByteSum(pHeader + FRU_MR_HEADER_SIZE, Length) + pHeader[MR_DATA_CHECKSUM]);
    Rec.DataOk = Total == 0;
    if (!Rec.DataOk)
      Problem(pFru, Pos + MR_DATA_CHECKSUM,
              "%s record %d at 0x%X data checksum is wrong (sum 0x%02X, expected 0)", pName, Record,
              (unsigned)Pos, Total);
    if (!Append((void **)&pFru->pRecords, &pFru->RecordCount, pCapacity, &Rec, sizeof Rec)) {
      Problem(pFru, Pos, "%s record %d at 0x%X: out of memory", pName, Record, (unsigned)Pos);
      break;
    }
    Previous = Pos;
    Pos += FRU_MR_HEADER_SIZE + Length;
    if (pHeader[MR_FORMAT] & MR_END_OF_LIST)
      break;
  }
  if (Pos > pArea->Start)
    pArea->End = Pos;
}

/* Checksum, the fixed bytes, the type/length fields up to the end marker and
 * the zero pad bytes after it. */
void ParseInfoArea(FruImage_T *pFru, int Index) {
  const BYTE *pImage = pFru->pImage;
  FruArea_T *pArea = &pFru->Areas[Index];
  const char *pName = FruAreaName(Index);
  DWORD ChecksumAt = pArea->End - 1;
  BYTE Total = ByteSum(pImage + pArea->Start, pArea->End - pArea->Start);
  if (Total != 0)
    Problem(pFru, ChecksumAt, "%s checksum is wrong (sum 0x%02X, expected 0)", pName, Total);
  if (Index == FRU_AREA_CHASSIS)
    pArea->ChassisType = pImage[pArea->Start + 2];
  else
    pArea->Language = pImage[pArea->Start + 2];
  if (Index == FRU_AREA_BOARD)
    pArea->MfgMinutes = pImage[pArea->Start + 3] | ((DWORD)pImage[pArea->Start + 4] << 8) |
                        ((DWORD)pImage[pArea->Start + 5] << 16);
  DWORD Pos = pArea->Start + FixedSize(Index);
  WORD Capacity = 0;
  INT16 Fields = 0;
  for (; Pos < ChecksumAt && pImage[Pos] != FRU_END_OF_FIELDS; Fields++) {
    DWORD Length = pImage[Pos] & FRU_MAX_FIELD_LENGTH;
    if (Length >= ChecksumAt - Pos) {
      Problem(pFru, Pos,
              "%s field %d (type/length 0x%02X, %lu bytes) runs past the area's checksum byte "
              "at 0x%X",
              pName, Fields + 1, pImage[Pos], (unsigned long)Length, (unsigned)ChecksumAt);
      return;
    }
    FruField_T Field;
    Field.Offset = Pos;
    Field.Type = (BYTE)(pImage[Pos] >> FRU_TYPE_SHIFT);
    Field.Length = (BYTE)Length;
    if (!Append((void **)&pArea->pFields, &pArea->FieldCount, &Capacity, &Field, sizeof Field)) {
      Problem(pFru, Pos, "%s field %d: out of memory", pName, Fields + 1);
      return;
    }
    Pos += 1 + Length;
  }
  if (Pos >= ChecksumAt) {
    Problem(pFru, ChecksumAt, "%s has no end marker (0xC1) before its checksum byte", pName);
    return;
  }
  pArea->Complete = 1;
  if (Fields < (INT16)FruPredefinedFields(Index))
    Problem(pFru, Pos, "%s has only %d of the %d required fields before its end marker", pName,
            Fields, (INT16)FruPredefinedFields(Index));
  /* Pad bytes that are not 0 (some makers put the checksum one byte early)
     break nothing: the area still sums to zero. */
  for (Pos++; Pos < ChecksumAt; Pos++)
    if (pImage[Pos] != 0) {
      Warning(pFru, Pos, Index, "%s pad byte is 0x%02X, expected 0", pName, pImage[Pos]);
      return;
    }
}

/* The internal use area is opaque to the format: an erased one, or one of
   another version, is shipped and breaks nothing. */
void InternalUseWarning(FruImage_T *pFru) {
  const FruArea_T &A = pFru->Areas[FRU_AREA_INTERNAL_USE];
  const BYTE *pImage = pFru->pImage;
  if (!A.Usable)
    return;
  const char *pName = FruAreaName(FRU_AREA_INTERNAL_USE);
  DWORD Size = A.End - A.Start;
  if (pImage[A.Start] == 0xFF && IsBlank(pImage + A.Start, Size))
    Warning(pFru, A.Start, FRU_AREA_INTERNAL_USE, "%s is erased (all %lu bytes are 0xFF)", pName,
            (unsigned long)Size);
  else if ((pImage[A.Start] & FRU_VERSION_MASK) != FRU_FORMAT_VERSION)
    Warning(pFru, A.Start, FRU_AREA_INTERNAL_USE,
            "%s format version is %u (byte 0x%02X), expected 1", pName,
            pImage[A.Start] & FRU_VERSION_MASK, pImage[A.Start]);
}

} // namespace

INT16 FruParse(const BYTE *pImage, DWORD Size, FruImage_T *pFru) {
  memset(pFru, 0, sizeof *pFru);
  pFru->pImage = pImage;
  pFru->Size = Size;
  if (pImage == NULL || Size == 0) {
    Problem(pFru, 0, "image is empty");
    return 0;
  }
  if (IsBlank(pImage, Size)) {
    Problem(pFru, 0, "image is erased (all %lu bytes are 0x%02X)", (unsigned long)Size, pImage[0]);
    return 0;
  }
  if (Size < FRU_HEADER_SIZE) {
    Problem(pFru, Size, "image is %lu bytes, shorter than the 8-byte common header",
            (unsigned long)Size);
    return 0;
  }
  pFru->HasHeader = 1;
  ParseHeader(pFru);
  ParseAreaBounds(pFru);
  FruProblem_T First;
  INT16 Overlapped = FindOverlap(pFru, &First);
  if (Overlapped)
    Problem(pFru, First.Offset, "%s", First.Text);
  FruArea_T *pMulti = &pFru->Areas[FRU_AREA_MULTIRECORD];
  if (pMulti->Usable) {
    WORD Capacity = 0;
    ParseMultiRecords(pFru, &Capacity);
    FruProblem_T Second;
    if (FindOverlap(pFru, &Second) &&
        (!Overlapped || Second.Offset != First.Offset || strcmp(Second.Text, First.Text) != 0))
      Problem(pFru, Second.Offset, "%s", Second.Text);
  }
  InternalUseWarning(pFru);
  for (int i = 0; i < FRU_AREA_COUNT; i++)
    if (pFru->Areas[i].Usable && IsInfoArea(i))
      ParseInfoArea(pFru, i);
  return pFru->ProblemCount == 0;
}

DWORD FruDecodedExtent(const BYTE *pImage, DWORD Have, DWORD Size) {
  DWORD Need = FRU_HEADER_SIZE;
  DWORD Starts[FRU_AREA_COUNT];
  if (Size <= FRU_HEADER_SIZE)
    return Size;
  if (Have < FRU_HEADER_SIZE)
    return FRU_HEADER_SIZE;
  if ((pImage[HDR_VERSION] & FRU_VERSION_MASK) != FRU_FORMAT_VERSION ||
      ByteSum(pImage, FRU_HEADER_SIZE) != 0)
    return Size;
  for (int i = 0; i < FRU_AREA_COUNT; i++) {
    Starts[i] = (DWORD)pImage[HDR_FIRST_OFFSET + i] * FRU_AREA_UNIT;
    if (Starts[i] >= Size)
      return Size;
  }
  for (int i = 0; i < FRU_AREA_COUNT; i++) {
    DWORD Start = Starts[i];
    DWORD End = Start + 1;
    if (Start == 0)
      continue;
    if (i == FRU_AREA_INTERNAL_USE) {
      End = Size;
      for (int k = 0; k < FRU_AREA_COUNT; k++)
        if (Starts[k] > Start && Starts[k] < End)
          End = Starts[k];
      if (End == Size)
        return Size;
    } else if (IsInfoArea(i)) {
      if (Start + 2 > Size)
        return Size;
      if (Start + 2 > Have)
        return Start + 2;
      End = Start + (DWORD)pImage[Start + 1] * FRU_AREA_UNIT;
      if (End > Size)
        return Size;
      if (End == Start)
        End = Start + 2;
    } else {
      /* The records: each header, then its data, until the end-of-list mark
         or a header that does not sum to zero (where the parse stops). */
      DWORD Pos = Start;
      for (;;) {
        if (Pos + FRU_MR_HEADER_SIZE > Size)
          return Size;
        if (Pos + FRU_MR_HEADER_SIZE > Have)
          return Pos + FRU_MR_HEADER_SIZE;
        End = Pos + FRU_MR_HEADER_SIZE;
        if ((Pos != Start && IsBlank(pImage + Pos, FRU_MR_HEADER_SIZE)) ||
            ByteSum(pImage + Pos, FRU_MR_HEADER_SIZE) != 0)
          break;
        End += pImage[Pos + MR_LENGTH];
        if (End > Size)
          return Size;
        if ((pImage[Pos + MR_FORMAT] & MR_END_OF_LIST) != 0)
          break;
        Pos = End;
      }
    }
    if (End > Need)
      Need = End;
  }
  return Need;
}

void FruImageFree(FruImage_T *pFru) {
  for (int i = 0; i < FRU_AREA_COUNT; i++) {
    free(pFru->Areas[i].pFields);
    pFru->Areas[i].pFields = NULL;
    pFru->Areas[i].FieldCount = 0;
  }
  free(pFru->pRecords);
  pFru->pRecords = NULL;
  pFru->RecordCount = 0;
}
