#include "steps/area_write.h"

#include <string.h>

#include "builds.h"

#include "frontend/switch_values.h"
#include "platform/signals.h"
#include "reports/progress.h"
#include "reports/reasons.h"
#include "reports/run_report.h"
#include "steps/area_read.h"
#include "transports/FRU.h"

static BOOL m_DryRun = 0;
static BOOL m_AutoSize = 0;

void AreaWriteSetDryRun(BOOL DryRun) { m_DryRun = DryRun; }

BOOL PieceSent(const BYTE *pImage, const BYTE *pArea, DWORD Offset, DWORD Count) {
  return pArea == NULL || memcmp(pImage + Offset, pArea + Offset, Count) != 0;
}

void AreaWriteSetAutoSize(BOOL Auto) { m_AutoSize = Auto; }

enum PieceResult_E { PIECE_OK, PIECE_FAILED, PIECE_SIZE_REFUSED };

/* Whether the latest failed Write FRU Data says the BMC takes fewer bytes
   per request: refused for its length (0xC7, 0xC8, 0xCA), or answered with
   a shorter count written. */
static BOOL WriteSizeRefused(void) {
  const FruFailure_T *f = &g_Session.LastRequest;
  return TransferSizeRefused() ||
         (f->Kind == FRU_FAIL_COUNT_MISMATCH && f->CountGot < f->CountAsked);
}

/* One piece, or none when the area already holds it. Nothing is said of a
   failure: the caller may send it again smaller. */
static INT16 WritePiece(const BYTE *pImage, const BYTE *pArea, WORD Offset, BYTE Count,
                        PieceTally_T *pTally) {
  if (!PieceSent(pImage, pArea, Offset, Count)) {
    pTally->Skipped++;
    return PIECE_OK;
  }
  if (!m_DryRun && !WriteFruData((BYTE *)(pImage + Offset), Offset, Count))
    return WriteSizeRefused() ? PIECE_SIZE_REFUSED : PIECE_FAILED;
  pTally->Written++;
  RunReportPiece(Offset, Count);
  ProgressUpdate((DWORD)Offset + Count);
  return PIECE_OK;
}

/* The next size --write-size auto tries below a refused piece of Count
   bytes: 32, 16 or 8; 0 when Count is the smallest already. */
static BYTE SmallerPiece(BYTE Count) {
  BYTE Size = FRU_MAX_TRANSFER;
  while (Size >= Count && Size > MIN_WRITE_SIZE)
    Size = (BYTE)(Size / 2);
  return Size < Count ? Size : 0;
}

/* Where a write stopped and in which size, for --undo-on-failure (a build
   without it keeps nothing: its code segment is full). */
static void NoteReached(PieceTally_T *pTally, DWORD Reached, BYTE PieceSize) {
#if BUILD_HAS(BUILDS_WITH_UNDO)
  pTally->Reached = Reached;
  pTally->PieceSize = PieceSize;
#else
  (void)pTally, (void)Reached, (void)PieceSize;
#endif
}

/* The pieces still to go from Offset, of PieceSize bytes the last shorter. */
static WORD PiecesLeft(DWORD Size, DWORD Offset, BYTE PieceSize) {
  return (WORD)((Size - Offset + PieceSize - 1) / PieceSize);
}

INT16 WriteFruPieces(const BYTE *pImage, DWORD Size, const BYTE *pArea, BYTE PieceSize,
                     PieceTally_T *pTally) {
  /* The pieces stay those of the plain division whether or not some are
     skipped: PieceSize bytes each from offset 0, the last one shorter. With
     --write-size auto a refused size goes on from the refused piece's offset
     in the next smaller size. */
  DWORD Offset = 0;
  WORD Done = 0;
  BOOL Shrunk = 0;      /* a size was refused, and the one that works not said yet */
  FruFailure_T Refusal; /* the latest refusal */
  memset(&Refusal, 0, sizeof Refusal);
  pTally->Written = 0;
  pTally->Skipped = 0;
  NoteReached(pTally, 0, PieceSize);
  if (!m_DryRun)
    ProgressBegin("Writing FRU area", Size);
  while (Offset < Size) {
    BYTE Count = (BYTE)(Size - Offset < PieceSize ? Size - Offset : PieceSize);
    INT16 Result;
    /* A signal stops the write between two requests, never inside one (a
       dry run sends none: it runs to its end). */
    if (!m_DryRun && InterruptSignal() != 0) {
      NoteReached(pTally, Offset, PieceSize);
      ProgressEnd();
      ReportWriteInterrupted(InterruptSignal(), Done,
                             (WORD)(Done + PiecesLeft(Size, Offset, PieceSize)), Offset,
                             pTally->Written, pTally->Skipped);
      return 0;
    }
    Result = WritePiece(pImage, pArea, (WORD)Offset, Count, pTally);
    if (Result == PIECE_SIZE_REFUSED && m_AutoSize && SmallerPiece(Count) != 0) {
      Shrunk = 1;
      Refusal = g_Session.LastRequest;
      PieceSize = SmallerPiece(Count);
      continue;
    }
    if (Result != PIECE_OK) {
      NoteReached(pTally, Offset + Count, PieceSize);
      ProgressEnd();
      if (Result == PIECE_SIZE_REFUSED && TransferSizeRefused())
        ReportWriteSizeRefused((WORD)Offset, Count, g_Session.LastRequest.CompletionCode);
      else
        ReportRequestFailure();
      return 0;
    }
    if (Shrunk) {
      ProgressEnd();
      ReportWriteSizeShrunk(Refusal.CountAsked, Refusal.Kind == FRU_FAIL_COMPLETION,
                            Refusal.CompletionCode, Refusal.CountGot, PieceSize);
      Shrunk = 0;
      ProgressBegin("Writing FRU area", Size);
      ProgressUpdate(Offset + Count);
    }
    Offset += Count;
    Done++;
  }
  ProgressEnd();
  return 1;
}
