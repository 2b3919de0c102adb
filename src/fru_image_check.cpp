// Format check of a raw FRU image: the verdict of the shared parser.
#include "fru_image_check.h"

#include <string.h>

#include "fru_decode.h"

INT16 CheckFruImage(const BYTE *pImage, DWORD Size, FruImageProblem_T *pProblem) {
  FruImage_T Fru;
  INT16 Ok = FruParse(pImage, Size, &Fru);
  if (pProblem != NULL) {
    memset(pProblem, 0, sizeof *pProblem);
    pProblem->ok = Ok;
    if (!Ok) {
      pProblem->offset = Fru.Problems[0].Offset;
      strcpy(pProblem->text, Fru.Problems[0].Text);
    }
  }
  FruImageFree(&Fru);
  return Ok;
}
