#include "steps/area_write.h"

#include <string.h>

#include "platform/signals.h"
#include "reports/progress.h"
#include "reports/reasons.h"
#include "reports/run_report.h"
#include "steps/area_read.h"
#include "transports/FRU.h"

static BOOL m_DryRun = 0;

void AreaWriteSetDryRun(BOOL DryRun) { m_DryRun = DryRun; }

/* Whether the piece is sent: with a known area only when it differs. */
static BOOL PieceSent(const BYTE *pImage, const BYTE *pArea, DWORD Offset, DWORD Count) {
  return pArea == NULL || memcmp(pImage + Offset, pArea + Offset, Count) != 0;
}

BOOL NextPiecesWritten(const BYTE *pImage, DWORD Size, const BYTE *pArea, BYTE PieceSize,
                       DWORD *pStart, DWORD *pLength) {
  /* Pieces start at multiples of PieceSize: the next one at or after *pStart. */
  DWORD Offset = (*pStart + PieceSize - 1) / PieceSize * PieceSize;
  DWORD End;
  while (Offset < Size &&
         !PieceSent(pImage, pArea, Offset, Size - Offset < PieceSize ? Size - Offset : PieceSize))
    Offset += PieceSize;
  if (Offset >= Size)
    return 0;
  End = Offset;
  while (End < Size &&
         PieceSent(pImage, pArea, End, Size - End < PieceSize ? Size - End : PieceSize))
    End += PieceSize;
  *pStart = Offset;
  *pLength = (End < Size ? End : Size) - Offset;
  return 1;
}

/* One piece, or none when the area already holds it. */
static INT16 WritePiece(const BYTE *pImage, const BYTE *pArea, WORD Offset, BYTE Count,
                        PieceTally_T *pTally) {
  if (!PieceSent(pImage, pArea, Offset, Count)) {
    pTally->Skipped++;
    return 1;
  }
  if (!m_DryRun && !WriteFruData((BYTE *)(pImage + Offset), Offset, Count)) {
    ProgressEnd();
    if (TransferSizeRefused())
      ReportWriteSizeRefused(Offset, Count, g_Session.LastRequest.CompletionCode);
    else
      ReportRequestFailure();
    return 0;
  }
  pTally->Written++;
  RunReportPiece(Offset, Count);
  ProgressUpdate((DWORD)Offset + Count);
  return 1;
}

INT16 WriteFruPieces(const BYTE *pImage, DWORD Size, const BYTE *pArea, BYTE PieceSize,
                     PieceTally_T *pTally) {
  /* The pieces stay those of the plain division whether or not some are
     skipped: PieceSize bytes each from offset 0, the last one shorter. */
  WORD NumPieces = (WORD)(Size / PieceSize);
  BYTE Remainder = (BYTE)(Size % PieceSize);
  WORD Total = (WORD)(NumPieces + (Remainder != 0 ? 1 : 0));
  WORD Offset = 0;
  WORD i;

  pTally->Written = 0;
  pTally->Skipped = 0;
  if (!m_DryRun)
    ProgressBegin("Writing FRU area", Size);
  for (i = 0; i < Total; i++) {
    BYTE Count = i < NumPieces ? PieceSize : Remainder;
    /* A signal stops the write between two requests, never inside one (a
       dry run sends none: it runs to its end). */
    if (!m_DryRun && InterruptSignal() != 0) {
      ProgressEnd();
      ReportWriteInterrupted(InterruptSignal(), i, Total, Offset, pTally->Written, pTally->Skipped);
      return 0;
    }
    if (!WritePiece(pImage, pArea, Offset, Count, pTally))
      return 0;
    Offset = (WORD)(Offset + Count);
  }
  ProgressEnd();
  return 1;
}
