// The words for a refused --set and for the warnings of the format check, on
// standard error ("vudarido: " lines: ReportFailure, and ReportNote for the warnings).
#ifndef VUDARIDO_REASONS_EDIT_H
#define VUDARIDO_REASONS_EDIT_H

#include "types.h"

struct FruEditError_T;
struct FruImageProblem_T;

/* A --set refused, by the field editor's record (fru_edit.h). */
void ReportEditRefused(const struct FruEditError_T *pError);
/* The warnings of an image that passed the check, each with its offset, and
   their count; nothing when there are none. Filename: the image's name. */
void ReportCheckWarnings(const char *Filename, const struct FruImageProblem_T *pProblem);
/* The fields --set takes, in words: "chassis.type, ..., product.fileid and
   AREA.custom.N or AREA.custom.add", into pOut (Capacity bytes). */
void FruSetFieldsInWords(char *pOut, DWORD Capacity);

#endif
