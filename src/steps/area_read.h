// Reading the FRU area from the BMC in Read FRU Data requests, with a request
// size that shrinks when the BMC refuses the size (not the area).
#ifndef VUDARIDO_AREA_READ_H
#define VUDARIDO_AREA_READ_H

#include "types.h"

enum { MIN_READ_PIECE = 8 }; /* the smallest Read FRU Data the reader shrinks to */

/* What the reader has learnt of the BMC during the run. */
typedef struct AreaReader_T {
  BYTE Piece;        /* largest Read FRU Data the BMC takes, 8 to 64 */
  BYTE RefusedPiece; /* the latest size refused; 0 when none was */
  BYTE RefusedCode;  /* and the completion code it got */
  BOOL Shown;        /* the size taken has been reported */
} AreaReader_T;

/* Whether the latest failed Read or Write FRU Data was refused for its size
   (0xC7, 0xC8 or 0xCA), not for the area: a smaller request may succeed. */
BOOL TransferSizeRefused(void);

/* The reader of the run. */
extern AreaReader_T m_AreaReader;

void AreaReaderReset(AreaReader_T *pReader);

/* Reads the area's bytes from offset From up to Length into pBuf + From
   (From 0: the whole of Length bytes), in requests of at most
   pReader->Piece bytes, none past Length. A short answer goes on from
   the first byte not yet read; a size the BMC refuses (0xC7, 0xC8, 0xCA) is
   halved, down to MIN_READ_PIECE. Label names the transfer in the progress
   line. 1 on success, else 0 after a reason line. */
INT16 ReadFruArea(AreaReader_T *pReader, LPBYTE pBuf, DWORD From, DWORD Length, const char *Label);

#endif
