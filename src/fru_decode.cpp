// The FRU image parser (IPMI Platform Management FRU Information Storage
// Definition v1.0).
#include "fru_decode.h"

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
  MR_END_OF_LIST = 0x80,
  LANGUAGE_ENGLISH = 0, /* 0 and 25 ("en") both mean English */
  LANGUAGE_EN = 25
};

/* Bytes of the common header. */
enum { HDR_VERSION = 0, HDR_FIRST_OFFSET = 1, HDR_PAD = 6, HDR_CHECKSUM = 7 };

/* Bytes of a multirecord record header. */
enum { MR_TYPE = 0, MR_FORMAT = 1, MR_LENGTH = 2, MR_DATA_CHECKSUM = 3, MR_HEADER_CHECKSUM = 4 };

// One row per area, indexed by the FRU_AREA_ values. ParseInfoArea takes from it where the fields
// start and how many there must be.
struct AreaKind_T {
  const char *pName;
  DWORD FixedSize;      /* bytes before the first type/length field */
  INT16 RequiredFields; /* predefined fields before any custom field */
};

// The row order must also match the order of the offset bytes in the common header, because
// ParseAreaBounds reads byte HDR_FIRST_OFFSET + i for row i. Areas without type/length fields have
// zeros.
const AreaKind_T AREA_KINDS[FRU_AREA_COUNT] = {
    {"internal use area", 0, 0},
    {"chassis info area", 3, FRU_CHASSIS_FIELDS}, /* version, length, chassis type */
    {"board info area", 6, FRU_BOARD_FIELDS},     /* version, length, language, mfg date */
    {"product info area", 3, FRU_PRODUCT_FIELDS}, /* version, length, language */
    {"multirecord area", 0, 0},
};

// Records a problem and lets the parse go on; the caller decides whether to stop. The format
// attribute makes the compiler check the arguments against pFormat.
__attribute__((format(printf, 3, 4))) void Problem(FruImage_T *pFru, DWORD Offset,
                                                   const char *pFormat, ...) {
  WORD n = pFru->ProblemCount;
  // The count goes on past the stored entries, so it can exceed FRU_MAX_PROBLEMS and a reader of
  // Problems must limit its index. It stops at 0xFFFF, since wrapping to 0 would make FruParse
  // report success.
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

/* The low byte of the sum of Count bytes; a zero-sum checksum makes it 0. */
BYTE Sum(const BYTE *p, DWORD Count) {
  // The sum wraps at 256: 0x01, 0x0F and a checksum of 0xF0 add up to 0x100, which leaves 0.
  BYTE Total = 0;
  for (DWORD i = 0; i < Count; i++)
    Total = (BYTE)(Total + p[i]);
  return Total;
}

// These three areas share one layout: a version byte, a length byte, type/length fields and a
// checksum as the last byte.
INT16 IsInfoArea(int Index) {
  return Index == FRU_AREA_CHASSIS || Index == FRU_AREA_BOARD || Index == FRU_AREA_PRODUCT;
}

// True when all bytes are 0x00 or all are 0xFF. It reads p[0] whatever Count is, so callers must
// pass at least one byte.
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
  // Counts are WORDs, so a full array is refused here before the increment below could wrap to 0.
  if (*pCount == 0xFFFF)
    return 0;
  if (*pCount == *pCapacity) {
    // Capacity goes 8, 16, 32 and so on up to 0x8000; the next step is 0xFFFF, because doubling
    // 0x8000 would give 0 in a WORD.
    WORD NewCapacity =
        (WORD)(*pCapacity == 0 ? 8 : (*pCapacity > 0x7FFF ? 0xFFFF : *pCapacity * 2));
    void *pNew = malloc(NewCapacity * ElementSize);
    // Nothing has been changed yet, so the caller still owns the old array with all its elements.
    if (pNew == NULL)
      return 0;
    if (*ppArray != NULL)
      memcpy(pNew, *ppArray, *pCount * ElementSize);
    free(*ppArray);
    *ppArray = pNew;
    *pCapacity = NewCapacity;
  }
  // Elements are copied as raw bytes, so this works only for plain structs such as FruField_T and
  // FruRecord_T.
  memcpy((BYTE *)*ppArray + *pCount * ElementSize, pElement, ElementSize);
  (*pCount)++;
  return 1;
}

// Reads the whole common header, so FruParse must have checked the size first. A wrong version,
// checksum or pad byte is only reported; the area offsets are still used afterwards.
void ParseHeader(FruImage_T *pFru) {
  const BYTE *pImage = pFru->pImage;
  pFru->HeaderVersion = pImage[HDR_VERSION];
  if ((pImage[HDR_VERSION] & FRU_VERSION_MASK) != FRU_FORMAT_VERSION)
    Problem(pFru, HDR_VERSION, "common header format version is %u (byte 0x%02X), expected 1",
            pImage[HDR_VERSION] & FRU_VERSION_MASK, pImage[HDR_VERSION]);
  BYTE Total = Sum(pImage, FRU_HEADER_SIZE);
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
    // Offset 0 means the area is absent. Its entry keeps the zeros FruParse put there, so later
    // steps skip it.
    pArea->Present = Offset != 0;
    if (!pArea->Present)
      continue;
    pArea->Start = (DWORD)Offset * FRU_AREA_UNIT;
    // A one-byte extent stands in until the real length is known. It is never empty, so
    // FindOverlap can still place an area whose length turns out to be bad.
    pArea->End = pArea->Start + 1;
    if (pArea->Start >= Size)
      Problem(pFru, HDR_FIRST_OFFSET + i,
              "%s offset 0x%02X (byte 0x%X) is past the image end (%lu bytes)", AREA_KINDS[i].pName,
              Offset, (unsigned)pArea->Start, (unsigned long)Size);
    else
      pArea->Usable = 1;
  }
  for (int i = 0; i < FRU_AREA_COUNT; i++) {
    FruArea_T *pArea = &pFru->Areas[i];
    // The multirecord area has no area header; its first byte already belongs to a record, so
    // there is no version or length to read here.
    if (!pArea->Usable || i == FRU_AREA_MULTIRECORD)
      continue;
    const char *pName = AREA_KINDS[i].pName;
    DWORD Start = pArea->Start;
    pArea->Version = pImage[Start];
    if ((pImage[Start] & FRU_VERSION_MASK) != FRU_FORMAT_VERSION)
      Problem(pFru, Start, "%s format version is %u (byte 0x%02X), expected 1", pName,
              pImage[Start] & FRU_VERSION_MASK, pImage[Start]);
    // The internal use area stays usable with only its version read; FindOverlap works out its
    // end.
    if (!IsInfoArea(i))
      continue;
    // Cleared until the length has passed all its checks, so every continue below leaves the area
    // unusable with its one-byte extent.
    pArea->Usable = 0;
    if (Start + 1 >= Size) {
      Problem(pFru, Start + 1, "%s length byte is past the image end (%lu bytes)", pName,
              (unsigned long)Size);
      continue;
    }
    DWORD Length = (DWORD)pImage[Start + 1] * FRU_AREA_UNIT;
    // Length 0 has to be refused, since ParseInfoArea takes End - 1 as the checksum byte and that
    // would lie before the area.
    if (Length == 0) {
      Problem(pFru, Start + 1, "%s length is 0", pName);
      continue;
    }
    // Start is below Size here, so the subtraction cannot wrap. An area that ends exactly at the
    // image end is accepted.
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
  // Holds area indices sorted by start. The insertion sort below moves an entry only for a
  // strictly greater start, which keeps equal starts in header order.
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
  // Computed afresh on each call: the end starts at the image size and drops to the nearest later
  // start. An area with the same start does not lower it, so the extent never becomes empty and
  // the clash is found below.
  if (Internal.Usable) {
    Internal.End = pFru->Size;
    for (int n = 0; n < Count; n++)
      if (pAreas[Order[n]].Start > Internal.Start && pAreas[Order[n]].Start < Internal.End)
        Internal.End = pAreas[Order[n]].Start;
  }
  for (int n = 1, Widest = Count > 0 ? Order[0] : 0; n < Count; n++) {
    const FruArea_T &Cur = pAreas[Order[n]];
    const FruArea_T &Prev = pAreas[Widest];
    // End is exclusive, so an area that starts exactly where the one before it ends is no overlap.
    // Two areas with the same start always are, since every extent has at least one byte.
    if (Cur.Start < Prev.End) {
      // The offset names the header byte that placed the area, not the area itself. The result is
      // only handed back, so that FruParse can compare two runs before it records anything.
      pFound->Offset = HDR_FIRST_OFFSET + Order[n];
      snprintf(pFound->Text, sizeof pFound->Text, "%s at 0x%X starts inside the %s (0x%X to 0x%X)",
               AREA_KINDS[Order[n]].pName, (unsigned)Cur.Start, AREA_KINDS[Widest].pName,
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
  const char *pName = AREA_KINDS[FRU_AREA_MULTIRECORD].pName;
  DWORD Pos = pArea->Start;
  DWORD Previous = Pos; /* start of the record before this one */
  for (int Record = 1;; Record++) {
    // This test has to come before the two below. A position at the image end would otherwise be
    // reported as a cut-off header, and an all-zero header has the sum 0 and would pass as an
    // empty record. The first record is exempt, as no record before it could lack the end-of-list
    // bit.
    if (Record > 1 && (Pos == Size || (Size - Pos >= FRU_MR_HEADER_SIZE &&
                                       IsBlank(pImage + Pos, FRU_MR_HEADER_SIZE)))) {
      Problem(pFru, Previous + MR_FORMAT,
              "%s record %d at 0x%X is not marked end-of-list and no record follows it", pName,
              Record - 1, (unsigned)Previous);
      break;
    }
    // Pos never exceeds Size: the start was checked in ParseAreaBounds and each step forward was
    // measured against the bytes left. The subtraction therefore cannot wrap.
    if (Size - Pos < FRU_MR_HEADER_SIZE) {
      Problem(pFru, Pos, "%s record %d header at 0x%X runs past the image end (%lu bytes)", pName,
              Record, (unsigned)Pos, (unsigned long)Size);
      break;
    }
    const BYTE *pHeader = pImage + Pos;
    BYTE Total = Sum(pHeader, FRU_MR_HEADER_SIZE);
    // The length byte is under this checksum, so after a mismatch the next record's position is
    // unknown and the walk has to end.
    if (Total != 0) {
      Problem(pFru, Pos + MR_HEADER_CHECKSUM,
              "%s record %d at 0x%X header checksum is wrong (sum 0x%02X, expected 0)", pName,
              Record, (unsigned)Pos, Total);
      break;
    }
    // A wrong version is reported, but the record is still read with the same layout.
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
    // The checksum of the data sits in the record header, so it is added separately: data 0x10
    // 0x20 with checksum 0xD0 gives 0x100, low byte 0.
    Total = (BYTE)(Sum(pHeader + FRU_MR_HEADER_SIZE, Length) + pHeader[MR_DATA_CHECKSUM]);
    // A record with bad data is still stored, marked by DataOk, and the walk continues, because
    // its length was covered by the header checksum.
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
    // Tested after the record is stored and Pos has moved, so the last record is kept and counts
    // towards the area's end.
    if (pHeader[MR_FORMAT] & MR_END_OF_LIST)
      break;
  }
  // When no record was accepted, the one-byte placeholder end stays. Otherwise the end lies just
  // after the last stored record, which FindOverlap needs for its second run.
  if (Pos > pArea->Start)
    pArea->End = Pos;
}

/* Checksum, the fixed bytes, the type/length fields up to the end marker and
 * the zero pad bytes after it. */
void ParseInfoArea(FruImage_T *pFru, int Index) {
  const BYTE *pImage = pFru->pImage;
  FruArea_T *pArea = &pFru->Areas[Index];
  const AreaKind_T &Kind = AREA_KINDS[Index];
  // End is exclusive and the checksum is the area's last byte. Fields, end marker and padding must
  // all lie before this offset.
  DWORD ChecksumAt = pArea->End - 1;
  BYTE Total = Sum(pImage + pArea->Start, pArea->End - pArea->Start);
  // A wrong checksum does not stop the parse; the fields are still read and bounded by the checks
  // below.
  if (Total != 0)
    Problem(pFru, ChecksumAt, "%s checksum is wrong (sum 0x%02X, expected 0)", Kind.pName, Total);
  // The third byte of the area is the chassis type in a chassis area and the language code in the
  // other two.
  if (Index == FRU_AREA_CHASSIS)
    pArea->ChassisType = pImage[pArea->Start + 2];
  else
    pArea->Language = pImage[pArea->Start + 2];
  // Three bytes, least significant first: 0xA0 0x05 0x00 is 0x0005A0 = 1440 minutes, which
  // FruMinutesToDate turns into 1996-01-02 00:00.
  if (Index == FRU_AREA_BOARD)
    pArea->MfgMinutes = pImage[pArea->Start + 3] | ((DWORD)pImage[pArea->Start + 4] << 8) |
                        ((DWORD)pImage[pArea->Start + 5] << 16);
  DWORD Pos = pArea->Start + Kind.FixedSize;
  WORD Capacity = 0;
  INT16 Fields = 0;
  // The end marker has to be looked for before the byte is split, since it would otherwise be
  // taken for a field's type and length.
  for (; Pos < ChecksumAt && pImage[Pos] != FRU_END_OF_FIELDS; Fields++) {
    DWORD Length = pImage[Pos] & FRU_MAX_FIELD_LENGTH;
    // Length counts the data bytes after the type/length byte, so the last one is at Pos + Length.
    // With 4 bytes up to the checksum, length 3 just fits and length 4 would take in the checksum
    // byte.
    if (Length >= ChecksumAt - Pos) {
      Problem(pFru, Pos,
              "%s field %d (type/length 0x%02X, %lu bytes) runs past the area's checksum byte "
              "at 0x%X",
              Kind.pName, Fields + 1, pImage[Pos], (unsigned long)Length, (unsigned)ChecksumAt);
      // The fields stored so far stay in the list, but Complete stays 0, which tells a reader that
      // the list was cut short.
      return;
    }
    FruField_T Field;
    Field.Offset = Pos;
    // The top two bits are the type: 0x85 >> 6 is 2. Only the offset is stored, so the data is
    // read later from the image, one byte after Offset.
    Field.Type = (BYTE)(pImage[Pos] >> FRU_TYPE_SHIFT);
    Field.Length = (BYTE)Length;
    if (!Append((void **)&pArea->pFields, &pArea->FieldCount, &Capacity, &Field, sizeof Field)) {
      Problem(pFru, Pos, "%s field %d: out of memory", Kind.pName, Fields + 1);
      return;
    }
    Pos += 1 + Length;
  }
  // The loop also ends when the last field stops right before the checksum byte; no marker was
  // seen then.
  if (Pos >= ChecksumAt) {
    Problem(pFru, ChecksumAt, "%s has no end marker (0xC1) before its checksum byte", Kind.pName);
    return;
  }
  // Means that the end marker was reached, no more: missing required fields or bad padding are
  // reported below and leave it set.
  pArea->Complete = 1;
  if (Fields < Kind.RequiredFields)
    Problem(pFru, Pos, "%s has only %d of the %d required fields before its end marker", Kind.pName,
            Fields, Kind.RequiredFields);
  // Starts after the marker and reports only the first non-zero byte, so damaged padding does not
  // fill the problem list.
  for (Pos++; Pos < ChecksumAt; Pos++)
    if (pImage[Pos] != 0) {
      Problem(pFru, Pos, "%s pad byte is 0x%02X, expected 0", Kind.pName, pImage[Pos]);
      return;
    }
}

/* Appends UTF-8 for one code point. */
DWORD PutUtf8(DWORD CodePoint, char *pOut, DWORD At, DWORD Capacity) {
  char Buf[4];
  DWORD n;
  if (CodePoint < 0x80) {
    Buf[0] = (char)CodePoint;
    n = 1;
  } else if (CodePoint < 0x800) {
    Buf[0] = (char)(0xC0 | (CodePoint >> 6));
    Buf[1] = (char)(0x80 | (CodePoint & 0x3F));
    n = 2;
  } else if (CodePoint < 0x10000) {
    Buf[0] = (char)(0xE0 | (CodePoint >> 12));
    Buf[1] = (char)(0x80 | ((CodePoint >> 6) & 0x3F));
    Buf[2] = (char)(0x80 | (CodePoint & 0x3F));
    n = 3;
  } else {
    Buf[0] = (char)(0xF0 | (CodePoint >> 18));
    Buf[1] = (char)(0x80 | ((CodePoint >> 12) & 0x3F));
    Buf[2] = (char)(0x80 | ((CodePoint >> 6) & 0x3F));
    Buf[3] = (char)(0x80 | (CodePoint & 0x3F));
    n = 4;
  }
  // At is returned unchanged when the bytes and a terminator do not both fit, so the caller's
  // count stays right and no sequence is split.
  if (At + n >= Capacity)
    return At;
  memcpy(pOut + At, Buf, n);
  return At + n;
}

// Used for both the high and the low nibble of a byte: 0x1B gives "1-".
const char BCD_PLUS[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                           '8', '9', ' ', '-', '.', '?', '?', '?'};

struct ChassisName_T {
  BYTE Type;
  const char *pName;
};

/* The SMBIOS system enclosure types. */
const ChassisName_T CHASSIS_TYPES[] = {
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "Desktop"},
    {0x04, "Low Profile Desktop"},
    {0x05, "Pizza Box"},
    {0x06, "Mini Tower"},
    {0x07, "Tower"},
    {0x08, "Portable"},
    {0x09, "Laptop"},
    {0x0A, "Notebook"},
    {0x0B, "Hand Held"},
    {0x0C, "Docking Station"},
    {0x0D, "All in One"},
    {0x0E, "Sub Notebook"},
    {0x0F, "Space-saving"},
    {0x10, "Lunch Box"},
    {0x11, "Main Server Chassis"},
    {0x12, "Expansion Chassis"},
    {0x13, "SubChassis"},
    {0x14, "Bus Expansion Chassis"},
    {0x15, "Peripheral Chassis"},
    {0x16, "RAID Chassis"},
    {0x17, "Rack Mount Chassis"},
    {0x18, "Sealed-case PC"},
    {0x19, "Multi-system Chassis"},
    {0x1A, "Compact PCI"},
    {0x1B, "Advanced TCA"},
    {0x1C, "Blade"},
    {0x1D, "Blade Enclosure"},
    {0x1E, "Tablet"},
    {0x1F, "Convertible"},
    {0x20, "Detachable"},
    {0x21, "IoT Gateway"},
    {0x22, "Embedded PC"},
    {0x23, "Mini PC"},
    {0x24, "Stick PC"},
};

/* Lower-case letters and digits only: "Rack-Mount chassis" -> "rackmountchassis". */
void Fold(const char *pIn, char *pOut, size_t Capacity) {
  // Other characters, spaces and hyphens among them, are dropped, which lets differently
  // punctuated names compare equal. Input longer than the buffer is cut; the result is always
  // terminated.
  size_t n = 0;
  for (; *pIn != 0 && n + 1 < Capacity; pIn++) {
    char c = *pIn;
    if (c >= 'A' && c <= 'Z')
      c = (char)(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      pOut[n++] = c;
  }
  pOut[n] = 0;
}

const DWORD MINUTES_PER_DAY = 24 * 60;
const DWORD MAX_MINUTES = 0xFFFFFF;

// Divisible by 4 except for centuries, unless divisible by 400: 2000 is a leap year, 2100 is not.
INT16 IsLeap(DWORD Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

// Month must be 1 to 12, since it indexes the table as Month - 1.
BYTE DaysInMonth(DWORD Year, BYTE Month) {
  static const BYTE DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (BYTE)(Month == 2 && IsLeap(Year) ? 29 : DAYS[Month - 1]);
}

WORD Le16(const BYTE *p) { return (WORD)(p[0] | (p[1] << 8)); }

} // namespace

// Returns 1 only when no problem was found. After a 0 the areas, fields and records read so far
// are still filled in, so FruImageFree is needed in both cases.
INT16 FruParse(const BYTE *pImage, DWORD Size, FruImage_T *pFru) {
  // Overwrites whatever *pFru held, so arrays from an earlier parse must be released with
  // FruImageFree first.
  memset(pFru, 0, sizeof *pFru);
  // The image is referenced, not copied; it must stay in place as long as the result is used to
  // reach field or record data.
  pFru->pImage = pImage;
  pFru->Size = Size;
  // Must come first: IsBlank reads byte 0 without a size check.
  if (pImage == NULL || Size == 0) {
    Problem(pFru, 0, "image is empty");
    return 0;
  }
  // Tested before the size, so an erased image of only a few bytes is reported as erased and not
  // as too short.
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
  // Sets the starts and ends that all later steps rely on, so it must run before the overlap check
  // and the two area parsers.
  ParseAreaBounds(pFru);
  FruProblem_T First;
  // In this run the multirecord area still has its one-byte end, so an area starting further
  // inside it is not seen yet.
  INT16 Overlapped = FindOverlap(pFru, &First);
  if (Overlapped)
    Problem(pFru, First.Offset, "%s", First.Text);
  FruArea_T *pMulti = &pFru->Areas[FRU_AREA_MULTIRECORD];
  if (pMulti->Usable) {
    WORD Capacity = 0;
    ParseMultiRecords(pFru, &Capacity);
    FruProblem_T Second;
    // The records have now given the multirecord area its real end, so the check is repeated. The
    // same overlap would turn up again; it is recorded only if its offset or text differs from the
    // first.
    if (FindOverlap(pFru, &Second) &&
        (!Overlapped || Second.Offset != First.Offset || strcmp(Second.Text, First.Text) != 0))
      Problem(pFru, Second.Offset, "%s", Second.Text);
  }
  // Only areas with a checked length get here, which lets ParseInfoArea use End without further
  // tests against the image size.
  for (int i = 0; i < FRU_AREA_COUNT; i++)
    if (pFru->Areas[i].Usable && IsInfoArea(i))
      ParseInfoArea(pFru, i);
  return pFru->ProblemCount == 0;
}

// Frees the arrays made by Append, not the image, which belongs to the caller. Pointers and counts
// are reset, so a second call finds nothing left to free.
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

// Accepts any number and never returns NULL, so the result can go straight into a message.
const char *FruAreaName(INT16 Area) {
  return Area >= 0 && Area < FRU_AREA_COUNT ? AREA_KINDS[Area].pName : "area";
}

namespace {

struct FieldName_T {
  const char *pKey;
  const char *pLabel;
};
const FieldName_T CHASSIS_NAMES[FRU_CHASSIS_FIELDS] = {{"part", "Part number"},
                                                       {"serial", "Serial number"}};
const FieldName_T BOARD_NAMES[FRU_BOARD_FIELDS] = {{"mfg", "Manufacturer"},
                                                   {"product", "Product name"},
                                                   {"serial", "Serial number"},
                                                   {"part", "Part number"},
                                                   {"fileid", "FRU file ID"}};
const FieldName_T PRODUCT_NAMES[FRU_PRODUCT_FIELDS] = {
    {"mfg", "Manufacturer"},  {"name", "Product name"},    {"part", "Part/model number"},
    {"version", "Version"},   {"serial", "Serial number"}, {"asset", "Asset tag"},
    {"fileid", "FRU file ID"}};

const FieldName_T *FieldName(INT16 Area, WORD Index) {
  // For an area without predefined fields, or an unknown one, the count is 0 and every index ends
  // here. Only the product area can therefore reach the default case.
  if (Index >= FruPredefinedFields(Area))
    return NULL;
  switch (Area) {
  case FRU_AREA_CHASSIS:
    return &CHASSIS_NAMES[Index];
  case FRU_AREA_BOARD:
    return &BOARD_NAMES[Index];
  default:
    return &PRODUCT_NAMES[Index];
  }
}

} // namespace

// The same number is the minimum ParseInfoArea demands and the size of the name tables above; a
// field at this index or beyond is a custom one.
WORD FruPredefinedFields(INT16 Area) {
  return Area >= 0 && Area < FRU_AREA_COUNT ? (WORD)AREA_KINDS[Area].RequiredFields : 0;
}

// NULL marks a custom field, which has no fixed key.
const char *FruFieldKey(INT16 Area, WORD Index) {
  const FieldName_T *pName = FieldName(Area, Index);
  return pName != NULL ? pName->pKey : NULL;
}

const char *FruFieldLabel(INT16 Area, WORD Index) {
  const FieldName_T *pName = FieldName(Area, Index);
  return pName != NULL ? pName->pLabel : NULL;
}

const char *FruAreaKey(INT16 Area) {
  static const char *const KEYS[FRU_AREA_COUNT] = {"internal_use", "chassis", "board", "product",
                                                   "multirecord"};
  return Area >= 0 && Area < FRU_AREA_COUNT ? KEYS[Area] : "area";
}

// The chassis area stores no language code, so it counts as English along with the areas that have
// no fields.
BYTE FruFieldLanguage(const FruImage_T *pFru, INT16 Area) {
  return Area == FRU_AREA_BOARD || Area == FRU_AREA_PRODUCT ? pFru->Areas[Area].Language
                                                            : (BYTE)LANGUAGE_ENGLISH;
}

BOOL FruLanguageIsUnicode(BYTE Language) {
  return Language != LANGUAGE_ENGLISH && Language != LANGUAGE_EN;
}

// Language matters only in the default case: type 3 is 8-bit text in English and 2-byte Unicode in
// any other language.
const char *FruEncodingName(BYTE Type, BYTE Language) {
  switch (Type) {
  case FRU_TYPE_BINARY:
    return "binary";
  case FRU_TYPE_BCD_PLUS:
    return "bcd_plus";
  case FRU_TYPE_ASCII6:
    return "ascii6";
  default:
    return FruLanguageIsUnicode(Language) ? "unicode" : "text";
  }
}

// pData points at the field's data, after its type/length byte. Text that does not fit is cut
// silently, so a caller that needs all of it must bring enough room; two bytes per data byte plus
// one is enough for binary.
DWORD FruFieldText(const BYTE *pData, BYTE Length, BYTE Type, BYTE Language, char *pOut,
                   DWORD Capacity) {
  static const char HEX[] = "0123456789abcdef";
  DWORD n = 0;
  if (Capacity == 0)
    return 0;
  switch (Type) {
  case FRU_TYPE_BINARY:
    for (DWORD i = 0; i < Length && n + 2 < Capacity; i++) {
      pOut[n++] = HEX[pData[i] >> 4];
      pOut[n++] = HEX[pData[i] & 0x0F];
    }
    break;
  case FRU_TYPE_BCD_PLUS:
    for (DWORD i = 0; i < Length && n + 2 < Capacity; i++) {
      pOut[n++] = BCD_PLUS[pData[i] >> 4];
      pOut[n++] = BCD_PLUS[pData[i] & 0x0F];
    }
    break;
  case FRU_TYPE_ASCII6: {
    /* Little-endian bit stream: character k is bits 6k to 6k+5. */
    DWORD Chars = (DWORD)Length * 8 / 6;
    // Three bytes hold four characters. Leftover bits that do not make up a whole character are
    // ignored, as the division in Chars rounds down.
    for (DWORD k = 0; k < Chars && n + 1 < Capacity; k++) {
      DWORD Bit = k * 6, Byte = Bit / 8, Shift = Bit % 8;
      DWORD Bits = pData[Byte] >> Shift;
      // A character reaches into the next byte only when its shift is above 2. The length test
      // keeps the read inside the field.
      if (Shift > 2 && Byte + 1 < Length)
        Bits |= (DWORD)pData[Byte + 1] << (8 - Shift);
      pOut[n++] = (char)(0x20 + (Bits & 0x3F));
    }
    break;
  }
  default:
    if (FruLanguageIsUnicode(Language)) {
      /* 2-byte Unicode, least significant byte first. */
      for (DWORD i = 0; i + 1 < Length; i += 2) {
        DWORD Unit = Le16(pData + i);
        // Joins a high and a low surrogate into one code point above 0xFFFF. If the second unit is
        // no low surrogate, i stays put and that unit is decoded by itself in the next round.
        if (Unit >= 0xD800 && Unit <= 0xDBFF && i + 3 < Length) {
          DWORD Low = Le16(pData + i + 2);
          if (Low >= 0xDC00 && Low <= 0xDFFF) {
            Unit = 0x10000 + ((Unit - 0xD800) << 10) + (Low - 0xDC00);
            i += 2;
          }
        }
        if (Unit >= 0xD800 && Unit <= 0xDFFF)
          Unit = 0xFFFD; /* a lone surrogate */
        if (Unit != 0)
          n = PutUtf8(Unit, pOut, n, Capacity);
      }
      if (Length % 2 != 0)
        n = PutUtf8(0xFFFD, pOut, n, Capacity); /* an odd last byte */
    } else {
      for (DWORD i = 0; i < Length; i++)
        if (pData[i] != 0)
          n = PutUtf8(pData[i], pOut, n, Capacity);
    }
    break;
  }
  pOut[n] = 0;
  return n;
}

// Compares the whole byte, so a value with extra high bits set is not found. NULL means the type
// is not in the table.
const char *FruChassisTypeName(BYTE Type) {
  for (size_t i = 0; i < sizeof CHASSIS_TYPES / sizeof CHASSIS_TYPES[0]; i++)
    if (CHASSIS_TYPES[i].Type == Type)
      return CHASSIS_TYPES[i].pName;
  return NULL;
}

// The inverse of FruChassisTypeName, forgiving about case and punctuation: "rack mount-chassis"
// gives 0x17. *pType is written only on a match.
INT16 FruChassisTypeByName(const char *pName, BYTE *pType) {
  char Wanted[64], Name[64];
  Fold(pName, Wanted, sizeof Wanted);
  // A name without any letter or digit folds to nothing and is refused before the search.
  if (Wanted[0] == 0)
    return 0;
  for (size_t i = 0; i < sizeof CHASSIS_TYPES / sizeof CHASSIS_TYPES[0]; i++) {
    Fold(CHASSIS_TYPES[i].pName, Name, sizeof Name);
    if (strcmp(Name, Wanted) == 0) {
      *pType = CHASSIS_TYPES[i].Type;
      return 1;
    }
  }
  return 0;
}

void FruMinutesToDate(DWORD Minutes, FruDate_T *pDate) {
  DWORD Days = Minutes / MINUTES_PER_DAY;
  DWORD Rest = Minutes % MINUTES_PER_DAY;
  DWORD Year = 1996;
  // Takes off whole years from 1996. The length is asked for each year, since 366 days fill 1996
  // but go one day past 1997.
  while (Days >= (DWORD)(IsLeap(Year) ? 366 : 365)) {
    Days -= IsLeap(Year) ? 366 : 365;
    Year++;
  }
  BYTE Month = 1;
  while (Days >= DaysInMonth(Year, Month)) {
    Days -= DaysInMonth(Year, Month);
    Month++;
  }
  pDate->Year = (WORD)Year;
  pDate->Month = Month;
  pDate->Day = (BYTE)(Days + 1);
  pDate->Hour = (BYTE)(Rest / 60);
  pDate->Minute = (BYTE)(Rest % 60);
}

INT16 FruDateToMinutes(const FruDate_T *pDate, DWORD *pMinutes) {
  // The tests run left to right, so DaysInMonth sees only a month from 1 to 12. The upper year
  // limit also bounds the loop below.
  if (pDate->Year < 1996 || pDate->Year > 2100 || pDate->Month < 1 || pDate->Month > 12 ||
      pDate->Day < 1 || pDate->Day > DaysInMonth(pDate->Year, pDate->Month) || pDate->Hour > 23 ||
      pDate->Minute > 59)
    return 0;
  DWORD Days = 0;
  for (DWORD Year = 1996; Year < pDate->Year; Year++)
    Days += IsLeap(Year) ? 366 : 365;
  for (BYTE Month = 1; Month < pDate->Month; Month++)
    Days += DaysInMonth(pDate->Year, Month);
  Days += pDate->Day - 1u;
  DWORD Minutes = Days * MINUTES_PER_DAY + pDate->Hour * 60u + pDate->Minute;
  // The limit is three bytes of minutes, the size of the board area's field. Dates after
  // 2027-11-24 20:15 are refused although the year range above lets them through.
  if (Minutes > MAX_MINUTES)
    return 0;
  *pMinutes = Minutes;
  return 1;
}

INT16 FruDecodePowerSupply(const BYTE *pData, BYTE Length, FruPowerSupply_T *pOut) {
  // Only the exact size is accepted, which covers all the fixed offsets below up to byte 23. On 0,
  // *pOut is untouched.
  if (Length != 24)
    return 0;
  pOut->OverallCapacity = (WORD)(Le16(pData) & 0x0FFF);
  pOut->PeakVa = Le16(pData + 2);
  pOut->InrushCurrent = pData[4];
  pOut->InrushInterval = pData[5];
  pOut->LowInput1 = Le16(pData + 6);
  pOut->HighInput1 = Le16(pData + 8);
  pOut->LowInput2 = Le16(pData + 10);
  pOut->HighInput2 = Le16(pData + 12);
  pOut->LowFrequency = pData[14];
  pOut->HighFrequency = pData[15];
  pOut->DropoutTolerance = pData[16];
  pOut->Flags = pData[17];
  // One word carries two values: 0xC1F4 is a hold-up time of 12 (top four bits) and a peak wattage
  // of 0x1F4 = 500.
  WORD Peak = Le16(pData + 18);
  pOut->HoldUpTime = (BYTE)(Peak >> 12);
  pOut->PeakWattage = (WORD)(Peak & 0x0FFF);
  pOut->CombinedVoltage1 = (BYTE)(pData[20] >> 4);
  pOut->CombinedVoltage2 = (BYTE)(pData[20] & 0x0F);
  pOut->CombinedWattage = Le16(pData + 21);
  pOut->TachometerThreshold = pData[23];
  return 1;
}

INT16 FruDecodeDcRecord(const BYTE *pData, BYTE Length, FruDcRecord_T *pOut) {
  // The layout is fixed at 13 bytes; the last word read is at offset 11.
  if (Length != 13)
    return 0;
  pOut->Output = (BYTE)(pData[0] & 0x0F);
  // Byte 0 is shared: bit 7 is the standby flag, the low four bits the output number, and the bits
  // between are ignored.
  pOut->Standby = (pData[0] & 0x80) != 0;
  // The three voltages are signed, so the cast matters: bytes 0x50 0xFB are 0xFB50, which is
  // -1200. Ripple and currents stay unsigned.
  pOut->Nominal = (INT16)Le16(pData + 1);
  pOut->Voltage2 = (INT16)Le16(pData + 3);
  pOut->Voltage3 = (INT16)Le16(pData + 5);
  pOut->RippleNoise = Le16(pData + 7);
  pOut->MinCurrent = Le16(pData + 9);
  pOut->MaxCurrent = Le16(pData + 11);
  return 1;
}

// Reads three bytes, least significant first, with no length to check, so the caller must know
// that they are there.
DWORD FruManufacturerId(const BYTE *pData) {
  return pData[0] | ((DWORD)pData[1] << 8) | ((DWORD)pData[2] << 16);
}

INT16 FruDecodeCompatibility(const BYTE *pData, BYTE Length, DWORD DataOffset,
                             FruCompatibility_T *pOut) {
  // Six fixed bytes come before the mask; a record of exactly six is valid and has a mask length
  // of 0.
  if (Length < 6)
    return 0;
  pOut->ManufacturerId = FruManufacturerId(pData);
  pOut->EntityId = pData[3];
  pOut->CompatibilityBase = pData[4];
  pOut->CodeStart = pData[5];
  pOut->MaskLength = (BYTE)(Length - 6);
  // The mask is not copied, only located, relative to whatever DataOffset counts from. With Length
  // 10 and DataOffset 0x48 it is 4 bytes at 0x4E.
  pOut->MaskOffset = DataOffset + 6;
  return 1;
}

const char *FruRecordTypeName(BYTE Type) {
  switch (Type) {
  case FRU_MR_POWER_SUPPLY:
    return "power supply information";
  case FRU_MR_DC_OUTPUT:
    return "DC output";
  case FRU_MR_DC_LOAD:
    return "DC load";
  case FRU_MR_MANAGEMENT_ACCESS:
    return "management access";
  case FRU_MR_BASE_COMPATIBILITY:
    return "base compatibility";
  case FRU_MR_EXTENDED_COMPATIBILITY:
    return "extended compatibility";
  default:
    // Types from FRU_MR_OEM_FIRST up share one name; whatever lies below and is not listed above
    // is reserved.
    return Type >= FRU_MR_OEM_FIRST ? "OEM" : "reserved";
  }
}

const char *FruManagementAccessName(BYTE SubType) {
  static const char *const NAMES[] = {"system management URL", "system name",
                                      "system ping address",   "component management URL",
                                      "component name",        "component ping address",
                                      "system unique ID"};
  // Subtypes count from 1, so 1 takes entry 0. The upper bound must follow the table's length; 0
  // and values above 7 give NULL.
  return SubType >= 1 && SubType <= 7 ? NAMES[SubType - 1] : NULL;
}
