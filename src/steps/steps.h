// The steps (src/steps/): the bodies of a run's steps and FRUFILE, which
// loads an image file. They may call the FRU format, the FRU requests and the
// transport table, the platform's files, and the reports; the front end
// calls them.
//
// The steps of a run, from its plan: what comes before the first request
// (the edits parsed, the settings written, the transport opened), the bodies
// of the save and update steps, the verification, the print, the edit of
// the area in place, the offline run on an area file, and the end of the run.
// The front end's main runs the query and calls them in the run's fixed order.
#ifndef VUDARIDO_STEPS_H
#define VUDARIDO_STEPS_H

#include "frontend/plan.h"
#include "types.h"

enum { STEPS_GO = -1 };

/* Everything before the first request: the --set values parsed, the
   offline run of --file, the warnings, the settings written, the transport
   opened. STEPS_GO when the run goes on to the query, else its exit status. */
int StepsBegin(const Plan_T *pPlan);
/* The end of a run that got past StepsBegin: the print, the transport
   closed, the step buffers freed. Returns Status, or VUDARIDO_EXIT_FAILED
   when the close failed. */
int StepsEnd(int Status);

/* Stores Size bytes at pData as the file Filename, whole or not at all
   (file_write.h), with what there is to say about the store on standard
   error: 1, or 0 after the reason. The save step's store, and --all -o's. */
INT16 StepStoreFile(const char *Filename, const BYTE *pData, WORD Size);

/* Whether the plan only asks (no -i, -o, --set or --print). */
BOOL StepsOnlyAsk(void);
/* The save step's read: the whole area (Size bytes) into pArea, read twice
   with --verify. 1, or 0 after a reason. */
INT16 StepReadArea(LPBYTE pArea, WORD Size);
/* The update step once the image is loaded (Size bytes at pImage, which
   fit the area of AreaSize bytes at pArea): the edits, the check, the
   pieces. 1, or 0 after its lines. */
INT16 StepWriteImage(const char *ImagePath, LPBYTE pImage, DWORD Size, LPBYTE pArea, WORD AreaSize);
/* The update step of --from: the image the description makes, sized to
   the area (AreaSize bytes at pArea), then as StepWriteImage. 1, or 0 after
   its lines. */
INT16 StepWriteDescribedImage(LPBYTE pArea, WORD AreaSize); /* BUILDS_WITH_DESCRIPTIONS */
/* Whether --verify follows the update step, and the verification itself. */
BOOL StepsVerifying(void);
INT16 StepVerifyWritten(void);
/* What runs after the save and update steps: --set without -i edits the
   area in place, --print alone reads it. 1, or 0 after its lines. */
INT16 StepEditOrPrint(LPBYTE pArea, WORD AreaSize);

/* For tests: called in a --file edit after the file was loaded and edited,
   before the check that it is unchanged and the store; null otherwise. */
extern void (*g_AreaFileBeforeStore)(const char *Filename);

/* --dry-run: nothing is written; the update step's pieces are only listed,
   and its dry-run line (StepDryRunLine) takes the place of the update's
   result line and the verification. */
BOOL StepsDryRun(void);
void StepDryRunLine(void);

/* Back to the start-up state. */
void StepsReset(void);

#endif
