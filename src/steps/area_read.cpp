#include "steps/area_read.h"

#include "platform/signals.h"
#include "reports/progress.h"
#include "reports/reasons.h"
#include "transports/FRU.h"

AreaReader_T m_AreaReader = {FRU_MAX_TRANSFER, 0, 0, 0};

void AreaReaderReset(AreaReader_T *pReader) {
  pReader->Piece = FRU_MAX_TRANSFER;
  pReader->RefusedPiece = 0;
  pReader->RefusedCode = 0;
  pReader->Shown = 0;
}

BOOL TransferSizeRefused(void) {
  BYTE Code = g_Session.LastRequest.CompletionCode;
  return g_Session.LastRequest.Kind == FRU_FAIL_COMPLETION &&
         (Code == 0xC7 || Code == 0xC8 || Code == 0xCA);
}

INT16 ReadFruArea(AreaReader_T *pReader, LPBYTE pBuf, DWORD Length, const char *Label) {
  DWORD Done = 0;

#if BUILD_HAS(BUILDS_WITH_IPMB)
  /* A controller behind the BMC starts with pieces that fit its bus. */
  if (pReader->Piece > FruTransferLimit())
    pReader->Piece = FruTransferLimit();
#endif
  ProgressBegin(Label, Length);
  while (Done < Length) {
    BYTE Want;
    BYTE Got;
    if (InterruptSignal() != 0) {
      ProgressEnd();
      ReportReadInterrupted(InterruptSignal(), Done, Length);
      return 0;
    }
    Want = (BYTE)((Length - Done) < pReader->Piece ? (Length - Done) : pReader->Piece);
    Got = ReadFruData(pBuf + Done, (WORD)Done, Want);
    if (Got == 0) {
      if (TransferSizeRefused() && Want > MIN_READ_PIECE) {
        pReader->RefusedPiece = Want;
        pReader->RefusedCode = g_Session.LastRequest.CompletionCode;
        pReader->Piece = (BYTE)(Want / 2 < MIN_READ_PIECE ? MIN_READ_PIECE : Want / 2);
        pReader->Shown = 0;
        continue;
      }
      ProgressEnd();
      ReportRequestFailure();
      return 0;
    }
    if (pReader->RefusedPiece != 0 && !pReader->Shown) {
      ProgressEnd();
      ReportReadSizeShrunk(pReader->RefusedPiece, pReader->RefusedCode, pReader->Piece);
      pReader->Shown = 1;
      ProgressBegin(Label, Length);
    }
    Done += Got;
    ProgressUpdate(Done);
  }
  ProgressEnd();
  return 1;
}
