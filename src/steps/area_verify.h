// Reading the area back and comparing it with what it should hold.
#ifndef VUDARIDO_AREA_VERIFY_H
#define VUDARIDO_AREA_VERIFY_H

#include "builds.h"
#include "steps/area_read.h"
#include "types.h"

/* What pExpected holds. */
enum VerifyKind_E {
  VERIFY_WRITTEN = 0, /* the image just written into the area */
  VERIFY_SAVED,       /* the area as the save step read it, before it is stored */
  VERIFY_TO_EDIT,     /* the area as read for an edit in place, before any write */
  VERIFY_UNCHANGED,   /* the pieces an edit is about to replace, as first read */
  VERIFY_UNDONE       /* the area as it was before a write that failed and was undone */
};

/* Reads the first Size bytes of the area again and compares them with
   pExpected. 1 when equal; else 0 after a reason line naming the first
   differing offset and both bytes. */
INT16 VerifyFruArea(AreaReader_T *pReader, const BYTE *pExpected, DWORD Size, BYTE Kind);
/* The same, comparing only the bytes of the pieces WriteFruPieces(pImage,
   Size, pArea, PieceSize) sends: the rest of the area may be another
   run's. */
#if BUILD_HAS(BUILDS_WITH_PIECE_CHECKS)
INT16 VerifyFruPieces(AreaReader_T *pReader, const BYTE *pExpected, DWORD Size, const BYTE *pImage,
                      const BYTE *pArea, BYTE PieceSize, BYTE Kind);
#else
/* Every byte compared (builds.h: BUILDS_WITH_PIECE_CHECKS). */
#define VerifyFruPieces(pReader, pExpected, Size, pImage, pArea, PieceSize, Kind)                  \
  VerifyFruArea(pReader, pExpected, Size, Kind)
#endif

#endif
