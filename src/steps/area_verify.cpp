#include "steps/area_verify.h"

#include <stdlib.h>

#include "reports/reasons.h"
#include "steps/area_write.h"

INT16 VerifyFruArea(AreaReader_T *pReader, const BYTE *pExpected, DWORD Size, BYTE Kind) {
  return VerifyFruPieces(pReader, pExpected, Size, pExpected, NULL, 64, Kind);
}

INT16 VerifyFruPieces(AreaReader_T *pReader, const BYTE *pExpected, DWORD Size, const BYTE *pImage,
                      const BYTE *pArea, BYTE PieceSize, BYTE Kind) {
  LPBYTE pReadBack;
  DWORD k, Start = 0, Length = 0, Compared = 0, Differing = 0, First = 0;
  BYTE FirstRead = 0;
  const char *Label = Kind == VERIFY_UNCHANGED ? "Reading FRU area again" : "Verifying FRU area";

  pReadBack = (LPBYTE)malloc(Size != 0 ? Size : 1);
  if (pReadBack == NULL) {
    ReportOutOfMemory("the verification");
    return 0;
  }
  for (; NextPiecesWritten(pImage, Size, pArea, PieceSize, &Start, &Length); Start += Length) {
    if (!ReadFruRange(pReader, pReadBack + Start, Start, Length, Label)) {
      free(pReadBack);
      return 0;
    }
    for (k = Start; k < Start + Length; k++) {
      if (pReadBack[k] != pExpected[k]) {
        if (Differing == 0) {
          First = k;
          FirstRead = pReadBack[k];
        }
        Differing++;
      }
    }
    Compared += Length;
  }
  if (Differing != 0)
    ReportAreaMismatch(Kind, First, FirstRead, pExpected[First], Differing, Compared);
  free(pReadBack);
  return Differing == 0;
}
