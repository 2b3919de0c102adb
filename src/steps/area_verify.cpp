#include "steps/area_verify.h"

#include <stdlib.h>

#include "reports/reasons.h"
#include "steps/area_write.h"

#if !BUILD_HAS(BUILDS_WITH_PIECE_CHECKS)
INT16 VerifyFruArea(AreaReader_T *pReader, const BYTE *pExpected, DWORD Size, BYTE Kind)
#else
INT16 VerifyFruArea(AreaReader_T *pReader, const BYTE *pExpected, DWORD Size, BYTE Kind) {
  return VerifyFruPieces(pReader, pExpected, Size, pExpected, NULL, 1, Kind);
}

INT16 VerifyFruPieces(AreaReader_T *pReader, const BYTE *pExpected, DWORD Size, const BYTE *pImage,
                      const BYTE *pArea, BYTE PieceSize, BYTE Kind)
#endif
{
  LPBYTE pReadBack;
  DWORD k, Compared = 0, Differing = 0, First = 0;
#if BUILD_HAS(BUILDS_WITH_PIECE_CHECKS)
  DWORD Left = 0; /* bytes left in the piece of k */
  BOOL Sent = 1;
#endif

  pReadBack = (LPBYTE)malloc(Size);
  if (pReadBack == NULL) {
    ReportOutOfMemory("the verification");
    return 0;
  }
  if (!ReadFruArea(pReader, pReadBack, 0, Size,
                   Kind == VERIFY_UNCHANGED ? "Reading FRU area again" : "Verifying FRU area")) {
    free(pReadBack);
    return 0;
  }
  for (k = 0; k < Size; k++) {
#if BUILD_HAS(BUILDS_WITH_PIECE_CHECKS)
    if (Left == 0) {
      Left = Size - k < PieceSize ? Size - k : PieceSize;
      Sent = PieceSent(pImage, pArea, k, Left);
    }
    Left--;
    if (!Sent)
      continue;
#endif
    Compared++;
    if (pReadBack[k] != pExpected[k]) {
      if (Differing == 0)
        First = k;
      Differing++;
    }
  }
  if (Differing != 0)
    ReportAreaMismatch(Kind, First, pReadBack[First], pExpected[First], Differing, Compared);
  free(pReadBack);
  return Differing == 0;
}
