#include "area_read.h"

#include "FRU.h"
#include "platform/signals.h"
#include "progress.h"
#include "reasons.h"

AreaReader_T m_AreaReader = {FRU_MAX_TRANSFER, 0, 0, 0};

void AreaReaderReset(AreaReader_T *pReader) {
  pReader->Chunk = FRU_MAX_TRANSFER;
  pReader->RefusedChunk = 0;
  pReader->RefusedCode = 0;
  pReader->Shown = 0;
}

BOOL TransferSizeRefused(void) {
  BYTE Code = FRU_LastFailure.CompletionCode;
  return FRU_LastFailure.Kind == FRU_FAIL_COMPLETION &&
         (Code == 0xC7 || Code == 0xC8 || Code == 0xCA);
}

INT16 ReadFruArea(AreaReader_T *pReader, LPBYTE pBuf, DWORD Length, const char *Label) {
  DWORD Done = 0;

  ProgressBegin(Label, Length);
  while (Done < Length) {
    BYTE Want;
    BYTE Got;
    if (InterruptSignal() != 0) {
      ProgressEnd();
      ReportReadInterrupted(InterruptSignal(), Done, Length);
      return 0;
    }
    Want = (BYTE)((Length - Done) < pReader->Chunk ? (Length - Done) : pReader->Chunk);
    Got = ReadFruData(pBuf + Done, (WORD)Done, Want);
    if (Got == 0) {
      if (TransferSizeRefused() && Want > MIN_READ_CHUNK) {
        pReader->RefusedChunk = Want;
        pReader->RefusedCode = FRU_LastFailure.CompletionCode;
        pReader->Chunk = (BYTE)(Want / 2 < MIN_READ_CHUNK ? MIN_READ_CHUNK : Want / 2);
        pReader->Shown = 0;
        continue;
      }
      ProgressEnd();
      ReportRequestFailure();
      return 0;
    }
    if (pReader->RefusedChunk != 0 && !pReader->Shown) {
      ProgressEnd();
      ReportReadSizeShrunk(pReader->RefusedChunk, pReader->RefusedCode, pReader->Chunk);
      pReader->Shown = 1;
      ProgressBegin(Label, Length);
    }
    Done += Got;
    ProgressUpdate(Done);
  }
  ProgressEnd();
  return 1;
}
