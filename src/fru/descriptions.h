// What a run does with descriptions and checksums (the Linux build only:
// BUILDS_WITH_DESCRIPTIONS): --apply FILE changes the FRU to what FILE
// describes, --from FILE makes a whole image of it, --repair mends the
// checksums. The steps reach them through the field module (fru_fields.h)
// and the steps of -i and --file; the UEFI and DOS builds refuse the options.
#ifndef VUDARIDO_FRU_DESCRIPTIONS_H
#define VUDARIDO_FRU_DESCRIPTIONS_H

#include "types.h"

void DescriptionsReset(void);

/* The run's options: the --apply and --from files ("-": standard input;
   null: not given), --repair, --dry-run (the repaired checksums are then
   listed as changes only). */
void DescriptionsSet(const char *pApply, const char *pFrom, BOOL Repair, BOOL DryRun);

/* Reads and judges the description, before anything is sent. 1, or 0 after
   the reason (its file, line, column and key). */
INT16 DescriptionsPrepare(void);

/* --apply or --repair: the run changes what the FRU holds. */
BOOL DescriptionsEditing(void);
/* The repair, then the description, on the InSize bytes at pIn, into pOut
   (Capacity bytes: the FRU area); *pOutSize the result's size. The changes
   go to the run's report. 1, or 0 after the reason, with *pCheckFailed set
   when the image itself fails the check (or a checksum cannot mend it). */
INT16 DescriptionsEdit(const BYTE *pIn, DWORD InSize, DWORD Capacity, BYTE *pOut, DWORD *pOutSize,
                       BOOL *pCheckFailed);

/* --from: the option and its file, for the lines about it ("--from rack.yaml"). */
BOOL DescriptionsBuilding(void);
const char *DescriptionsFromName(void);
/* The image --from makes: AreaSize bytes (the FRU area), or with AreaSize 0
   (a new --file) SizeWanted when not 0 (--size), else the description's own
   size, else where its areas end. The module's buffer (valid until
   DescriptionsReset) with *pSize, or null after the reason. */
const BYTE *DescriptionsBuild(DWORD AreaSize, DWORD SizeWanted, DWORD *pSize);

#endif
