// Format check of a raw FRU image: the verdict of the shared parser.
#include "fru/fru_image_check.h"

#include <string.h>

#include "fru/fru_decode.h"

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
    pProblem->warning_count = Fru.WarningCount;
    for (WORD i = 0; i < Fru.WarningCount && i < FRU_IMAGE_WARNINGS && i < FRU_MAX_WARNINGS; i++) {
      pProblem->warnings[i].offset = Fru.Warnings[i].Offset;
      strcpy(pProblem->warnings[i].text, Fru.Warnings[i].Text);
    }
  }
  FruImageFree(&Fru);
  return Ok;
}
