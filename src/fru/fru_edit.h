// Changing fields of a FRU image (`--set FIELD=VALUE`).
//
// An edit names a field (board.serial, chassis.type, product.custom.2, ...)
// and its new value. Applying edits keeps the image's layout: an edited info
// area is written again (fields, end marker, zero pad, checksum) in the size
// it has whenever its new contents fit there, and the header and every other
// byte stay as they were. Only an area whose contents no longer fit grows (to
// a multiple of 8 bytes), and then only the areas that it would run into
// move, in the order they lie, each as little as it must; the header's
// offsets and checksum follow. Text values are stored as 8-bit ASCII +
// Latin 1, or as 2-byte Unicode (any character from U+0000 to U+FFFF) in an
// area whose language is not English, where that is what the type byte
// means. The image must pass the format check (warnings allowed) before and
// after.
//
// C style: plain records, codes returned; the front end words the codes
// (reasons.h).
#ifndef VUDARIDO_FRU_EDIT_H
#define VUDARIDO_FRU_EDIT_H

#include "fru/fru_decode.h"
#include "types.h"

/* What an edit changes. */
enum FruEditKind_E {
  FRU_EDIT_FIELD = 0,    /* a predefined or custom field (Index) */
  FRU_EDIT_ADD_CUSTOM,   /* a new custom field after the last one */
  FRU_EDIT_CHASSIS_TYPE, /* Number */
  FRU_EDIT_BOARD_DATE    /* Number minutes since 1996-01-01, or Now */
};

/* Why an edit was refused. */
enum FruEditStatus_E {
  FRU_EDIT_OK = 0,
  FRU_EDIT_NO_EQUALS,      /* not FIELD=VALUE */
  FRU_EDIT_UNKNOWN_FIELD,  /* no field of that name */
  FRU_EDIT_BAD_VALUE,      /* a chassis type or date that means nothing */
  FRU_EDIT_BAD_CHARACTER,  /* Position, CodePoint: a control, past U+FFFF, or past U+00FF
                              in an English area */
  FRU_EDIT_BAD_UTF8,       /* Position: the value is not UTF-8 */
  FRU_EDIT_VALUE_TOO_LONG, /* Needed bytes once stored, Available (63) */
  FRU_EDIT_ONE_CHARACTER,  /* a one-character value outside 6-bit ASCII */
  FRU_EDIT_NO_AREA,        /* the image has no such area (Area) */
  FRU_EDIT_NO_SUCH_CUSTOM, /* Index past the area's Available custom fields */
  FRU_EDIT_NOT_PARSED,     /* the image does not pass the check (Problem) */
  FRU_EDIT_AREA_TOO_LONG,  /* the area would be Needed bytes, Available 2040 */
  FRU_EDIT_OFFSET_TOO_FAR, /* an area would start at Needed, past Available (2040) */
  FRU_EDIT_TOO_BIG,        /* the image would need Needed bytes, the FRU area Available */
  FRU_EDIT_NO_CLOCK,       /* board.date=now without a calendar clock */
  FRU_EDIT_NO_MEMORY,
  FRU_EDIT_RESULT_INVALID /* the laid-out image fails the check (Problem); a fault */
};

enum { FRU_EDIT_VALUE = FRU_MAX_FIELD_LENGTH + 1 };

typedef struct FruEdit_T {
  const char *pAssignment; /* the caller's FIELD=VALUE, for messages */
  BYTE Kind;               /* FruEditKind_E */
  BYTE Area;               /* FruAreaIndex_E */
  WORD Index;              /* FRU_EDIT_FIELD: the field's index in the area, 0-based */
  WORD Custom;             /* custom fields: the 1-based number given */
  DWORD Number;
  BOOL Now;
  BYTE Length;                /* text: characters */
  BYTE Value[FRU_EDIT_VALUE]; /* text: the characters up to U+00FF as Latin 1 bytes */
  BYTE WidePosition;          /* the first character past U+00FF (1-based), or 0; the
                                 value is then read again from pAssignment */
} FruEdit_T;

typedef struct FruEditError_T {
  INT16 Status;            /* FruEditStatus_E */
  const char *pAssignment; /* the edit concerned; null for the image as a whole */
  BYTE Area;
  DWORD Position; /* character position in the value, 1-based */
  DWORD CodePoint;
  DWORD Needed;
  DWORD Available;
  FruProblem_T Problem;
} FruEditError_T;

/* Parses "FIELD=VALUE" (pAssignment must outlive *pEdit). What can be judged
 * without the image is judged here: the field name, the value's characters
 * (no controls, nothing past U+FFFF) and length in 8-bit text, a chassis type
 * or date. 1, or 0 with *pError. */
INT16 FruEditParse(const char *pAssignment, FruEdit_T *pEdit, FruEditError_T *pError);

/* Applies Count edits, in order (a later edit of the same field wins), to the
 * InSize bytes at pIn, writing the result to pOut (room for OutCapacity
 * bytes: the FRU area's size) and its size to *pOutSize: InSize, or more
 * when the areas grew past the end of a shorter image. Bytes after the last
 * area stay where they were; those a moved area left take the fill: the
 * first byte after the areas (0xFF when there is none). An internal use area
 * that lies last moves without the run of fill bytes that ends the image, so
 * the refusal of a growth names the bytes it truly needs. UnixNow:
 * seconds since 1970 for board.date=now, 0 when there is no clock. pOut must
 * not overlap pIn. 1, or 0 with *pError and *pOutSize 0. */
INT16 FruEditImage(const BYTE *pIn, DWORD InSize, const FruEdit_T *pEdits, WORD Count,
                   DWORD UnixNow, BYTE *pOut, DWORD OutCapacity, DWORD *pOutSize,
                   FruEditError_T *pError);

/* A date as --set board.date takes it (YYYY-MM-DD[THH:MM[:SS]][Z], UTC) in
 * minutes since 1996-01-01 00:00 UTC: 1 with *pMinutes, 0 for text that is no
 * such date or one the 24-bit field cannot hold. */
INT16 FruIsoDateToMinutes(const char *pText, DWORD *pMinutes);

#endif
