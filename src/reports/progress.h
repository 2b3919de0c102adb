// A one-line progress indicator on standard error, only when it is a terminal.
#ifndef VUDARIDO_PROGRESS_H
#define VUDARIDO_PROGRESS_H

#include "types.h"

/* Starts an indicator for Total bytes; shown only for transfers of more than
   a few pieces and only when standard error is a terminal. */
void ProgressBegin(const char *Label, DWORD Total);
void ProgressUpdate(DWORD Done);
/* Clears the line. */
void ProgressEnd(void);

#endif
