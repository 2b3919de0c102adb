// The FRU format (src/fru/): decode (here), check, edit, print, names, text,
// dates, records, descriptions and repair, over images in memory. It may
// call the reports and the platform's calendar and file writing; the front
// end, the steps and the box runs call it. It sends nothing to a BMC.
//
// The FRU image parser: one reading of the IPMI Platform Management FRU
// Information Storage Definition v1.0 that the format check, the printer and
// the field editor all share, so that they agree on what a valid image is.
//
// FruParse walks the common header, the internal use, chassis info, board
// info and product info areas and the multirecord chain, keeping where each
// part lies and every problem it meets, each with the image offset of the
// offending byte. Quirks that real images ship with and that break nothing
// (a non-zero pad byte, an erased internal use area) are kept apart as
// warnings. A damaged image is decoded as far as it goes: a problem in
// one area does not stop the others from being read.
//
// C style (plain records, codes returned, malloc/free only) so that the check
// can be built wherever the front end is.
#ifndef VUDARIDO_FRU_DECODE_H
#define VUDARIDO_FRU_DECODE_H

#include <stddef.h>

#include "types.h"

/* The areas, in common header order: area i's offset is header byte 1 + i. */
enum FruAreaIndex_E {
  FRU_AREA_INTERNAL_USE = 0,
  FRU_AREA_CHASSIS,
  FRU_AREA_BOARD,
  FRU_AREA_PRODUCT,
  FRU_AREA_MULTIRECORD,
  FRU_AREA_COUNT
};

enum {
  FRU_HEADER_SIZE = 8,
  FRU_AREA_UNIT = 8,             /* area offsets and info area lengths count 8-byte units */
  FRU_MAX_AREA_LENGTH = 255 * 8, /* the largest info area a length byte can give */
  FRU_END_OF_FIELDS = 0xC1,      /* type/length byte that ends an info area's fields */
  FRU_MAX_FIELD_LENGTH = 0x3F,
  FRU_MR_HEADER_SIZE = 5,
  FRU_MAX_PROBLEMS = 16, /* problems kept; FruImage_T.ProblemCount counts them all */
  FRU_MAX_WARNINGS = 8,  /* warnings kept; FruImage_T.WarningCount counts them all */
  FRU_PROBLEM_TEXT = 160
};

/* Bits 7:6 of a type/length byte. */
enum FruFieldType_E {
  FRU_TYPE_BINARY = 0,   /* binary or unspecified */
  FRU_TYPE_BCD_PLUS = 1, /* digits, space, dash, period; two per byte */
  FRU_TYPE_ASCII6 = 2,   /* 6-bit packed ASCII, four characters in three bytes */
  FRU_TYPE_TEXT = 3      /* 8-bit ASCII + Latin 1, or 2-byte Unicode when not English */
};

/* Number of predefined fields of each info area, before any custom field. */
enum { FRU_CHASSIS_FIELDS = 2, FRU_BOARD_FIELDS = 5, FRU_PRODUCT_FIELDS = 7 };

/* Multirecord record types. */
enum {
  FRU_MR_POWER_SUPPLY = 0x00,
  FRU_MR_DC_OUTPUT = 0x01,
  FRU_MR_DC_LOAD = 0x02,
  FRU_MR_MANAGEMENT_ACCESS = 0x03,
  FRU_MR_BASE_COMPATIBILITY = 0x04,
  FRU_MR_EXTENDED_COMPATIBILITY = 0x05,
  FRU_MR_EXTENDED_DC_OUTPUT = 0x09, /* as DC output, currents in 10 or 100 mA units */
  FRU_MR_EXTENDED_DC_LOAD = 0x0A,   /* as DC load, currents in 10 or 100 mA units */
  FRU_MR_OEM_FIRST = 0xC0
};

/* One type/length field of an info area. */
typedef struct FruField_T {
  DWORD Offset; /* image offset of the type/length byte; the data follows it */
  BYTE Type;    /* FruFieldType_E */
  BYTE Length;  /* data bytes */
} FruField_T;

typedef struct FruArea_T {
  BOOL Present;  /* the common header gives it an offset */
  BOOL Usable;   /* it lies inside the image with a known end: its contents were read */
  DWORD Start;   /* image offset of its first byte */
  DWORD End;     /* one past its last byte (the internal use area ends where the next starts) */
  BYTE Version;  /* format version byte (internal use and info areas) */
  BYTE Language; /* board and product: language code; 0 (English) for chassis */
  BYTE ChassisType;
  DWORD MfgMinutes;    /* board: minutes since 1996-01-01 00:00 UTC; 0 = unspecified */
  BOOL Complete;       /* info areas: the fields reached the end marker */
  WORD FieldCount;     /* info areas: fields read, predefined ones first */
  FruField_T *pFields; /* FieldCount fields, owned by the FruImage_T */
} FruArea_T;

/* One record of the multirecord area. */
typedef struct FruRecord_T {
  DWORD Offset; /* image offset of its 5-byte header; the data follows */
  BYTE Type;
  BYTE Format; /* format byte: bit 7 end of list, bits 3:0 the format version */
  BYTE Length; /* data bytes */
  BYTE DataChecksum;
  BYTE HeaderChecksum;
  BOOL DataOk; /* the data sums with DataChecksum to zero */
} FruRecord_T;

typedef struct FruProblem_T {
  DWORD Offset; /* image offset of the offending byte */
  char Text[FRU_PROBLEM_TEXT];
} FruProblem_T;

/* A quirk that real images ship with and that does not break the format: a
 * non-zero pad byte, an erased internal use area. Never refuses the image. */
typedef struct FruWarning_T {
  DWORD Offset; /* image offset of the byte concerned */
  BYTE Area;    /* FruAreaIndex_E of the area it concerns */
  char Text[FRU_PROBLEM_TEXT];
} FruWarning_T;

typedef struct FruImage_T {
  const BYTE *pImage; /* the caller's bytes; not copied, must outlive the record */
  DWORD Size;
  BOOL HasHeader; /* the image holds a common header (it may still be damaged) */
  BYTE HeaderVersion;
  FruArea_T Areas[FRU_AREA_COUNT];
  WORD RecordCount;
  FruRecord_T *pRecords;
  WORD ProblemCount; /* all problems found; the first FRU_MAX_PROBLEMS are kept, in order */
  FruProblem_T Problems[FRU_MAX_PROBLEMS];
  WORD WarningCount; /* all warnings found; the first FRU_MAX_WARNINGS are kept, in order */
  FruWarning_T Warnings[FRU_MAX_WARNINGS];
} FruImage_T;

/* Parses the Size bytes at pImage into *pFru. Returns 1 when the image has no
 * problem (it may have warnings), 0 when it has at least one (Problems[0] is the first, in the
 * order of the format check: see fru_image_check.h). Always release the record with FruImageFree,
 * whatever the result. */
INT16 FruParse(const BYTE *pImage, DWORD Size, FruImage_T *pFru);
void FruImageFree(FruImage_T *pFru);

/* ---- Names and tables (fru_names.cpp) ---- */

/* The name of an area ("board info area"). */
const char *FruAreaName(INT16 Area);

/* The predefined field Index (0-based) of an info area: its key in field
 * names and JSON ("serial") and its label ("Serial number"); null past the
 * area's predefined fields. */
const char *FruFieldKey(INT16 Area, WORD Index);
const char *FruFieldLabel(INT16 Area, WORD Index);
/* How many predefined fields the info area has (0 for the others). */
WORD FruPredefinedFields(INT16 Area);
/* The key of an area in field names and JSON ("board"). */
const char *FruAreaKey(INT16 Area);

/* ---- Field text (fru_text.cpp) ---- */

/* The language code under which a field of Area is read: the area's own for
 * board and product, English for the chassis area. */
BYTE FruFieldLanguage(const FruImage_T *pFru, INT16 Area);
/* 1 when a TEXT field under this language code holds 2-byte Unicode. */
BOOL FruLanguageIsUnicode(BYTE Language);

/* The field's contents as UTF-8 text into pOut (Capacity bytes, zero
 * terminated, 256 always suffice): text types decoded, binary as lower-case
 * hex digits. NUL characters, which some makers pad text with, are left out.
 * Returns the length written. */
DWORD FruFieldText(const BYTE *pData, BYTE Length, BYTE Type, BYTE Language, char *pOut,
                   DWORD Capacity);

/* A field's encoding as a short stable name: "binary", "bcd_plus", "ascii6",
 * "text", "unicode". */
const char *FruEncodingName(BYTE Type, BYTE Language);

/* ---- Names and tables, continued (fru_names.cpp) ---- */

/* The fields --set takes, in the order --help, the reasons and the
 * completion list them: "chassis.type", ..., "product.fileid"; null past the
 * last. Every info area also takes AREA.custom.N and AREA.custom.add. */
const char *FruSetFieldName(WORD Index);
/* The fields of one area as --help groups them: "board.date|mfg|product|..."
 * into pOut (Capacity bytes); the length written. */
DWORD FruSetFieldGroup(INT16 Area, char *pOut, DWORD Capacity);

/* SMBIOS chassis type name, or null for a value the list does not name. */
const char *FruChassisTypeName(BYTE Type);
/* The chassis type a name stands for (case, blanks, dashes and underscores
 * ignored): 1 with *pType set, 0 when no type has that name. */
INT16 FruChassisTypeByName(const char *pName, BYTE *pType);

/* ---- Dates (fru_dates.cpp) ---- */

/* The FRU dates' epoch, 1996-01-01 00:00 UTC, in seconds since 1970. */
const DWORD FRU_EPOCH_UNIX = 820454400UL;

/* Minutes since 1996-01-01 00:00 UTC as a calendar date and time. */
typedef struct FruDate_T {
  WORD Year;
  BYTE Month, Day, Hour, Minute;
} FruDate_T;
void FruMinutesToDate(DWORD Minutes, FruDate_T *pDate);
/* The inverse; 1 with *pMinutes set, 0 for a date before 1996-01-01 or past
 * what the 24-bit field holds. */
INT16 FruDateToMinutes(const FruDate_T *pDate, DWORD *pMinutes);

/* ---- Multirecord record contents (fru_records.cpp) ---- */

/* Power supply information (24 data bytes). */
typedef struct FruPowerSupply_T {
  WORD OverallCapacity;                              /* watts (12 bits) */
  WORD PeakVa;                                       /* 0xFFFF = not specified */
  BYTE InrushCurrent;                                /* amperes */
  BYTE InrushInterval;                               /* milliseconds */
  WORD LowInput1, HighInput1, LowInput2, HighInput2; /* 10 mV units */
  BYTE LowFrequency, HighFrequency;                  /* Hz */
  BYTE DropoutTolerance;                             /* milliseconds */
  BYTE Flags;       /* bit 0 predictive fail, 1 power factor correction, 2 autoswitch, 3 hot swap,
                       4 tachometer pulses per rotation / predictive fail polarity */
  BYTE HoldUpTime;  /* seconds (bits 15:12 of the peak wattage word) */
  WORD PeakWattage; /* watts (bits 11:0) */
  BYTE CombinedVoltage1, CombinedVoltage2; /* 0 12 V, 1 -12 V, 2 5 V, 3 3.3 V */
  WORD CombinedWattage;
  BYTE TachometerThreshold; /* rotations per second */
} FruPowerSupply_T;

/* DC output (type 1) and DC load (type 2), and their extended forms (types
 * 9 and 10), 13 data bytes each. For a load the voltages are nominal, minimum
 * and maximum; for an output nominal, the largest negative and the largest
 * positive deviation. The extended forms count the currents in 10 mA or, when
 * bit 4 of the first byte is set, 100 mA units, for currents past 65 A. */
typedef struct FruDcRecord_T {
  BYTE Output;      /* output number (bits 3:0) */
  BOOL Standby;     /* output: bit 7, a standby output */
  BYTE CurrentUnit; /* mA per unit of the two currents: 1, or 10 or 100 (extended) */
  INT16 Nominal;    /* 10 mV units */
  INT16 Voltage2;   /* output: max negative deviation; load: min voltage (10 mV) */
  INT16 Voltage3;   /* output: max positive deviation; load: max voltage (10 mV) */
  WORD RippleNoise; /* mV peak to peak */
  WORD MinCurrent;  /* CurrentUnit mA units */
  WORD MaxCurrent;  /* CurrentUnit mA units */
} FruDcRecord_T;

/* Base and extended compatibility records. */
typedef struct FruCompatibility_T {
  DWORD ManufacturerId; /* 24 bits */
  BYTE EntityId;
  BYTE CompatibilityBase;
  BYTE CodeStart;
  BYTE MaskLength;  /* bytes of the code range mask */
  DWORD MaskOffset; /* image offset of the mask */
} FruCompatibility_T;

/* Each decoder returns 1 when the record's data has at least the length its
 * type needs (pData is the record's data, Length bytes), else 0. Bytes past
 * the standard layout are the caller's to show: FruRecordExtra. */
INT16 FruDecodePowerSupply(const BYTE *pData, BYTE Length, FruPowerSupply_T *pOut);
INT16 FruDecodeDcRecord(BYTE Type, const BYTE *pData, BYTE Length, FruDcRecord_T *pOut);
/* 1 for the four DC record types (output, load, and their extended forms). */
BOOL FruIsDcRecord(BYTE Type);
/* 1 for the output types (DC output, extended DC output), 0 for the loads. */
BOOL FruIsDcOutput(BYTE Type);
INT16 FruDecodeCompatibility(const BYTE *pData, BYTE Length, DWORD DataOffset,
                             FruCompatibility_T *pOut);
/* The data bytes a record of this type holds past its standard layout (0 for
 * types without a fixed layout, or when the record is not longer). */
BYTE FruRecordExtra(BYTE Type, BYTE Length);
/* OEM records (0xC0 to 0xFF) and management access subrecords start with a
 * 3-byte manufacturer id or a subrecord type; see the printer. */
DWORD FruManufacturerId(const BYTE *pData);
/* The name of a record type ("power supply"), or "OEM" / "reserved". */
const char *FruRecordTypeName(BYTE Type);
/* The name of a management access subrecord type, or null. */
const char *FruManagementAccessName(BYTE SubType);

#endif
