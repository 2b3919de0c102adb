// Format check of a raw FRU image (IPMI Platform Management FRU Information
// Storage Definition v1.0).
#include "fru_image_check.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

enum {
  FRU_HEADER_SIZE = 8,
  FRU_AREA_UNIT = 8,         /* area offsets and info area lengths count 8-byte units */
  FRU_VERSION_MASK = 0x0F,   /* bits 7:4 of every version byte are reserved */
  FRU_FORMAT_VERSION = 0x01, /* common header and the four fixed areas */
  FRU_END_OF_FIELDS = 0xC1,  /* type/length byte that ends an info area's fields */
  FRU_FIELD_LENGTH_MASK = 0x3F,
  MR_HEADER_SIZE = 5,
  MR_FORMAT_VERSION = 0x02,
  MR_END_OF_LIST = 0x80
};

/* Bytes of the common header. */
enum { HDR_VERSION = 0, HDR_FIRST_OFFSET = 1, HDR_PAD = 6, HDR_CHECKSUM = 7 };

/* Bytes of a multirecord record header. */
enum { MR_FORMAT = 1, MR_LENGTH = 2, MR_DATA_CHECKSUM = 3, MR_HEADER_CHECKSUM = 4 };

/* In header order: area i's offset is header byte HDR_FIRST_OFFSET + i. */
enum { AREA_INTERNAL_USE, AREA_CHASSIS, AREA_BOARD, AREA_PRODUCT, AREA_MULTIRECORD, AREA_COUNT };

struct AreaKind_T {
  const char *pName;
  DWORD FixedSize;      /* bytes before the first type/length field */
  INT16 RequiredFields; /* predefined fields before any custom field */
};

const AreaKind_T AREA_KINDS[AREA_COUNT] = {
    {"internal use area", 0, 0},
    {"chassis info area", 3, 2}, /* version, length, chassis type; part number, serial */
    {"board info area", 6, 5},   /* version, length, language, 3-byte mfg date/time */
    {"product info area", 3, 7}, /* version, length, language */
    {"multirecord area", 0, 0},
};

struct Area_T {
  INT16 Present;
  DWORD Start;
  DWORD End; /* one past the last byte */
};

__attribute__((format(printf, 3, 4))) INT16 Fail(FruImageProblem_T *pProblem, DWORD Offset,
                                                 const char *pFormat, ...) {
  pProblem->ok = 0;
  pProblem->offset = Offset;
  va_list Args;
  va_start(Args, pFormat);
  vsnprintf(pProblem->text, sizeof pProblem->text, pFormat, Args);
  va_end(Args);
  return 0;
}

/* The low byte of the sum of Count bytes; a zero-sum checksum makes it 0. */
BYTE Sum(const BYTE *p, DWORD Count) {
  BYTE Total = 0;
  for (DWORD i = 0; i < Count; i++)
    Total = (BYTE)(Total + p[i]);
  return Total;
}

INT16 IsInfoArea(int Index) {
  return Index == AREA_CHASSIS || Index == AREA_BOARD || Index == AREA_PRODUCT;
}

INT16 CheckHeader(const BYTE *pImage, FruImageProblem_T *pProblem) {
  if ((pImage[HDR_VERSION] & FRU_VERSION_MASK) != FRU_FORMAT_VERSION)
    return Fail(pProblem, HDR_VERSION,
                "common header format version is %u (byte 0x%02X), expected 1",
                pImage[HDR_VERSION] & FRU_VERSION_MASK, pImage[HDR_VERSION]);
  BYTE Total = Sum(pImage, FRU_HEADER_SIZE);
  if (Total != 0)
    return Fail(pProblem, HDR_CHECKSUM, "common header checksum is wrong (sum 0x%02X, expected 0)",
                Total);
  if (pImage[HDR_PAD] != 0)
    return Fail(pProblem, HDR_PAD, "common header pad byte is 0x%02X, expected 0", pImage[HDR_PAD]);
  return 1;
}

/* Each area's version, and its length inside the image. Sets Start and, for
 * the info areas, End; the multirecord area gets a one-byte placeholder end
 * until its records are walked. */
INT16 CheckAreaBounds(const BYTE *pImage, DWORD Size, Area_T *pAreas, FruImageProblem_T *pProblem) {
  for (int i = 0; i < AREA_COUNT; i++) {
    const char *pName = AREA_KINDS[i].pName;
    BYTE Offset = pImage[HDR_FIRST_OFFSET + i];
    pAreas[i].Present = Offset != 0;
    if (!pAreas[i].Present)
      continue;
    pAreas[i].Start = (DWORD)Offset * FRU_AREA_UNIT;
    pAreas[i].End = pAreas[i].Start + 1;
    if (pAreas[i].Start >= Size)
      return Fail(pProblem, HDR_FIRST_OFFSET + i,
                  "%s offset 0x%02X (byte 0x%X) is past the image end (%lu bytes)", pName, Offset,
                  (unsigned)pAreas[i].Start, (unsigned long)Size);
  }
  for (int i = 0; i < AREA_COUNT; i++) {
    if (!pAreas[i].Present || i == AREA_MULTIRECORD)
      continue;
    const char *pName = AREA_KINDS[i].pName;
    DWORD Start = pAreas[i].Start;
    if ((pImage[Start] & FRU_VERSION_MASK) != FRU_FORMAT_VERSION)
      return Fail(pProblem, Start, "%s format version is %u (byte 0x%02X), expected 1", pName,
                  pImage[Start] & FRU_VERSION_MASK, pImage[Start]);
    if (!IsInfoArea(i))
      continue;
    if (Start + 1 >= Size)
      return Fail(pProblem, Start + 1, "%s length byte is past the image end (%lu bytes)", pName,
                  (unsigned long)Size);
    DWORD Length = (DWORD)pImage[Start + 1] * FRU_AREA_UNIT;
    if (Length == 0)
      return Fail(pProblem, Start + 1, "%s length is 0", pName);
    if (Length > Size - Start)
      return Fail(pProblem, Start + 1,
                  "%s length %lu (0x%X to 0x%X) runs past the image end (%lu bytes)", pName,
                  (unsigned long)Length, (unsigned)Start, (unsigned)(Start + Length - 1),
                  (unsigned long)Size);
    pAreas[i].End = Start + Length;
  }
  return 1;
}

/* Reports the first area (by start, equal starts in header order) that starts
 * inside an area before it. The internal use area's length is not stored: it
 * ends at the next area's start or the image end. */
INT16 CheckOverlaps(Area_T *pAreas, DWORD Size, FruImageProblem_T *pProblem) {
  int Order[AREA_COUNT];
  int Count = 0;
  for (int i = 0; i < AREA_COUNT; i++) {
    if (!pAreas[i].Present)
      continue;
    int n = Count++;
    for (; n > 0 && pAreas[Order[n - 1]].Start > pAreas[i].Start; n--)
      Order[n] = Order[n - 1];
    Order[n] = i;
  }
  Area_T &Internal = pAreas[AREA_INTERNAL_USE];
  if (Internal.Present) {
    Internal.End = Size;
    for (int n = 0; n < Count; n++)
      if (pAreas[Order[n]].Start > Internal.Start && pAreas[Order[n]].Start < Internal.End)
        Internal.End = pAreas[Order[n]].Start;
  }
  if (Count == 0)
    return 1;
  for (int n = 1, Widest = Order[0]; n < Count; n++) {
    const Area_T &Cur = pAreas[Order[n]];
    const Area_T &Prev = pAreas[Widest];
    if (Cur.Start < Prev.End)
      return Fail(pProblem, HDR_FIRST_OFFSET + Order[n],
                  "%s at 0x%X starts inside the %s (0x%X to 0x%X)", AREA_KINDS[Order[n]].pName,
                  (unsigned)Cur.Start, AREA_KINDS[Widest].pName, (unsigned)Prev.Start,
                  (unsigned)(Prev.End - 1));
    if (Cur.End > Prev.End)
      Widest = Order[n];
  }
  return 1;
}

INT16 IsBlank(const BYTE *p, DWORD Count) {
  for (DWORD i = 1; i < Count; i++)
    if (p[i] != p[0])
      return 0;
  return p[0] == 0x00 || p[0] == 0xFF;
}

/* Walks the records up to the one with the end-of-list bit and sets the
 * area's end after it. */
INT16 CheckMultiRecords(const BYTE *pImage, DWORD Size, Area_T *pArea,
                        FruImageProblem_T *pProblem) {
  const char *pName = AREA_KINDS[AREA_MULTIRECORD].pName;
  DWORD Pos = pArea->Start;
  DWORD Previous = Pos; /* start of the record before this one */
  for (int Record = 1;; Record++) {
    if (Record > 1 &&
        (Pos == Size || (Size - Pos >= MR_HEADER_SIZE && IsBlank(pImage + Pos, MR_HEADER_SIZE))))
      return Fail(pProblem, Previous + MR_FORMAT,
                  "%s record %d at 0x%X is not marked end-of-list and no record follows it", pName,
                  Record - 1, (unsigned)Previous);
    if (Size - Pos < MR_HEADER_SIZE)
      return Fail(pProblem, Pos, "%s record %d header at 0x%X runs past the image end (%lu bytes)",
                  pName, Record, (unsigned)Pos, (unsigned long)Size);
    const BYTE *pHeader = pImage + Pos;
    BYTE Total = Sum(pHeader, MR_HEADER_SIZE);
    if (Total != 0)
      return Fail(pProblem, Pos + MR_HEADER_CHECKSUM,
                  "%s record %d at 0x%X header checksum is wrong (sum 0x%02X, expected 0)", pName,
                  Record, (unsigned)Pos, Total);
    if ((pHeader[MR_FORMAT] & FRU_VERSION_MASK) != MR_FORMAT_VERSION)
      return Fail(pProblem, Pos + MR_FORMAT,
                  "%s record %d at 0x%X format version is %u, expected 2", pName, Record,
                  (unsigned)Pos, pHeader[MR_FORMAT] & FRU_VERSION_MASK);
    DWORD Length = pHeader[MR_LENGTH];
    if (Length > Size - Pos - MR_HEADER_SIZE)
      return Fail(pProblem, Pos + MR_LENGTH,
                  "%s record %d at 0x%X: its %lu data bytes run past the image end (%lu bytes)",
                  pName, Record, (unsigned)Pos, (unsigned long)Length, (unsigned long)Size);
    Total = (BYTE)(Sum(pHeader + MR_HEADER_SIZE, Length) + pHeader[MR_DATA_CHECKSUM]);
    if (Total != 0)
      return Fail(pProblem, Pos + MR_DATA_CHECKSUM,
                  "%s record %d at 0x%X data checksum is wrong (sum 0x%02X, expected 0)", pName,
                  Record, (unsigned)Pos, Total);
    Previous = Pos;
    Pos += MR_HEADER_SIZE + Length;
    if (pHeader[MR_FORMAT] & MR_END_OF_LIST)
      break;
  }
  pArea->End = Pos;
  return 1;
}

/* Checksum, type/length fields up to the end marker, and zero pad bytes. */
INT16 CheckInfoArea(const BYTE *pImage, int Index, const Area_T &A, FruImageProblem_T *pProblem) {
  const AreaKind_T &Kind = AREA_KINDS[Index];
  DWORD ChecksumAt = A.End - 1;
  BYTE Total = Sum(pImage + A.Start, A.End - A.Start);
  if (Total != 0)
    return Fail(pProblem, ChecksumAt, "%s checksum is wrong (sum 0x%02X, expected 0)", Kind.pName,
                Total);
  DWORD Pos = A.Start + Kind.FixedSize;
  INT16 Fields = 0;
  for (; Pos < ChecksumAt && pImage[Pos] != FRU_END_OF_FIELDS; Fields++) {
    DWORD Length = pImage[Pos] & FRU_FIELD_LENGTH_MASK;
    if (Length >= ChecksumAt - Pos)
      return Fail(pProblem, Pos,
                  "%s field %d (type/length 0x%02X, %lu bytes) runs past the area's checksum byte "
                  "at 0x%X",
                  Kind.pName, Fields + 1, pImage[Pos], (unsigned long)Length, (unsigned)ChecksumAt);
    Pos += 1 + Length;
  }
  if (Pos >= ChecksumAt)
    return Fail(pProblem, ChecksumAt, "%s has no end marker (0xC1) before its checksum byte",
                Kind.pName);
  if (Fields < Kind.RequiredFields)
    return Fail(pProblem, Pos, "%s has only %d of the %d required fields before its end marker",
                Kind.pName, Fields, Kind.RequiredFields);
  for (Pos++; Pos < ChecksumAt; Pos++)
    if (pImage[Pos] != 0)
      return Fail(pProblem, Pos, "%s pad byte is 0x%02X, expected 0", Kind.pName, pImage[Pos]);
  return 1;
}

} // namespace

INT16 CheckFruImage(const BYTE *pImage, DWORD Size, FruImageProblem_T *pProblem) {
  FruImageProblem_T Ignored;
  if (pProblem == NULL)
    pProblem = &Ignored;
  pProblem->ok = 0;
  pProblem->offset = 0;
  pProblem->text[0] = '\0';
  if (pImage == NULL || Size == 0)
    return Fail(pProblem, 0, "image is empty");
  if (IsBlank(pImage, Size))
    return Fail(pProblem, 0, "image is erased (all %lu bytes are 0x%02X)", (unsigned long)Size,
                pImage[0]);
  if (Size < FRU_HEADER_SIZE)
    return Fail(pProblem, Size, "image is %lu bytes, shorter than the 8-byte common header",
                (unsigned long)Size);
  if (!CheckHeader(pImage, pProblem))
    return 0;
  Area_T Areas[AREA_COUNT];
  memset(Areas, 0, sizeof Areas);
  if (!CheckAreaBounds(pImage, Size, Areas, pProblem) || !CheckOverlaps(Areas, Size, pProblem))
    return 0;
  if (Areas[AREA_MULTIRECORD].Present &&
      (!CheckMultiRecords(pImage, Size, &Areas[AREA_MULTIRECORD], pProblem) ||
       !CheckOverlaps(Areas, Size, pProblem)))
    return 0;
  for (int i = 0; i < AREA_COUNT; i++)
    if (Areas[i].Present && IsInfoArea(i) && !CheckInfoArea(pImage, i, Areas[i], pProblem))
      return 0;
  pProblem->ok = 1;
  return 1;
}
