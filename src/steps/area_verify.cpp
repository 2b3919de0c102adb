#include "steps/area_verify.h"

#include <stdlib.h>

#include "reports/reasons.h"

INT16 VerifyFruArea(AreaReader_T *pReader, const BYTE *pExpected, DWORD Size, BYTE Kind) {
  LPBYTE pReadBack;
  DWORD k, Differing = 0, First = 0;

  pReadBack = (LPBYTE)malloc(Size);
  if (pReadBack == NULL) {
    ReportOutOfMemory("the verification");
    return 0;
  }
  if (!ReadFruArea(pReader, pReadBack, Size, "Verifying FRU area")) {
    free(pReadBack);
    return 0;
  }
  for (k = 0; k < Size; k++) {
    if (pReadBack[k] != pExpected[k]) {
      if (Differing == 0)
        First = k;
      Differing++;
    }
  }
  if (Differing != 0)
    ReportAreaMismatch(Kind, First, pReadBack[First], pExpected[First], Differing, Size);
  free(pReadBack);
  return Differing == 0;
}
