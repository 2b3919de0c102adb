// What the --set edits changed: each field whose value differs between the
// image before and after, with both values as text in the form --set takes
// them, for the dry run's list and the --json document (run_report.h).
#ifndef VUDARIDO_FRU_CHANGES_H
#define VUDARIDO_FRU_CHANGES_H

#include "fru/fru_edit.h"
#include "types.h"

/* The fields that the Count edits at pEdits changed from the OldSize bytes at
   pOld to the NewSize bytes at pNew, each handed to RunReportChange in the
   order of the edits; a field edited more than once appears once, where it
   was last edited. Both images passed the check. */
void ReportFieldChanges(const BYTE *pOld, DWORD OldSize, const BYTE *pNew, DWORD NewSize,
                        const FruEdit_T *pEdits, WORD Count);

#endif
