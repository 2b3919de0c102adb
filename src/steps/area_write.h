// Writing an image into the FRU area in Write FRU Data pieces.
#ifndef VUDARIDO_AREA_WRITE_H
#define VUDARIDO_AREA_WRITE_H

#include "types.h"

/* What a write did, piece by piece. */
typedef struct PieceTally_T {
  WORD Written;   /* pieces sent and acknowledged */
  WORD Skipped;   /* pieces already equal to the area (with a known area only) */
  DWORD Reached;  /* a failed write: the end of the piece that failed, which may have
                     landed in part (the start of the next one when a signal came) */
  BYTE PieceSize; /* the piece size last sent (--write-size auto may shrink it) */
} PieceTally_T;

/* Writes the Size bytes at pImage into the area from offset 0, in pieces of
   PieceSize bytes (1 to 64) from offset 0 upward, the last one shorter. With
   pArea (the area's current bytes, at least Size of them) a piece equal to
   the area is not sent. Stops at the first failed piece, after a reason line;
   the pieces before it stay written. 1 when every piece is in the area. */
INT16 WriteFruPieces(const BYTE *pImage, DWORD Size, const BYTE *pArea, BYTE PieceSize,
                     PieceTally_T *pTally);

/* Whether WriteFruPieces sends the piece of Count bytes at Offset: always
   without pArea, else when the image differs from the area there. */
BOOL PieceSent(const BYTE *pImage, const BYTE *pArea, DWORD Offset, DWORD Count);

/* A dry run (set once before the first request; 0 at start-up): the pieces
   are judged and counted as Written, and none is sent. Either way each piece
   counted as Written goes to the run's report (run_report.h). */
void AreaWriteSetDryRun(BOOL DryRun);

/* --write-size auto (set once before the first request; 0 at start-up): a
   piece the BMC refuses for its length (0xC7, 0xC8, 0xCA) or answers with a
   shorter count written is sent again in pieces of 32, 16 or 8 bytes, and
   the rest of the image goes in the size that worked, said once on standard
   error. */
void AreaWriteSetAutoSize(BOOL Auto);

#endif
