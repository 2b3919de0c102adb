// Format check of a raw FRU image before it is written (`--check`).
//
// The image is checked against the IPMI Platform Management FRU Information
// Storage Definition v1.0: the common header, the placement of the areas, the
// internal use, chassis info, board info and product info areas, and the
// records of the multirecord area. Only what breaks the format refuses the
// image; quirks that real images ship with (non-zero pad bytes, an erased or
// other-version internal use area) are warnings. A pure function over bytes:
// no I/O, no globals. The verdict is that of the parser the printer and the
// editor use (fru_decode.h): the first problem it finds.
#ifndef VUDARIDO_FRU_IMAGE_CHECK_H
#define VUDARIDO_FRU_IMAGE_CHECK_H

#include "types.h"

enum { FRU_IMAGE_WARNINGS = 8 };

/* A quirk that does not stop the image (a non-zero pad byte, an erased
   internal use area). */
typedef struct FruImageWarning_T {
  DWORD offset;
  char text[160];
} FruImageWarning_T;

/* The verdict of CheckFruImage. */
typedef struct FruImageProblem_T {
  INT16 ok;           /* 1 when the image passed */
  DWORD offset;       /* image offset of the first problem; 0 when ok */
  char text[160];     /* the first problem in words, naming the area; empty when ok */
  WORD warning_count; /* all warnings, problems or not; the first FRU_IMAGE_WARNINGS are kept */
  FruImageWarning_T warnings[FRU_IMAGE_WARNINGS];
} FruImageProblem_T;

/* Checks the Size bytes at pImage and returns 1 when the image is a valid FRU
 * image, 0 when it is refused. pProblem (may be null) receives the first
 * problem found. The checks run in this order, so "first" means first in it:
 *   1. an empty image, an erased image (all 0xFF or all 0x00), an image
 *      shorter than the 8-byte common header;
 *   2. the common header: format version, checksum, pad byte;
 *   3. each area offset inside the image (header order);
 *   4. the version of the chassis, board and product areas, and the length
 *      of the three info areas inside the image;
 *   5. no area starting inside another (the internal use area extends to the
 *      next area's start or the image end);
 *   6. the multirecord records up to the end-of-list record, then again no
 *      area starting inside them;
 *   7. the chassis, board and product info areas: checksum, type/length
 *      fields up to the 0xC1 end marker.
 * Warnings, whatever the verdict: the internal use area erased or not of
 * version 1, an info area pad byte after the end marker that is not 0.
 * The offset points at the offending byte: a checksum byte, a version or
 * length byte, an area's offset field in the header, a field's type/length
 * byte. */
INT16 CheckFruImage(const BYTE *pImage, DWORD Size, FruImageProblem_T *pProblem);

#endif
