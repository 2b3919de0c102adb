// The front end (src/frontend/): main, the switch table (switches.h) and the
// plan the command line is parsed into (plan.h), --help, and the run's
// sequence here. It may call every part below it: the steps, the box runs,
// the FRU requests and the transport table, the FRU format, the reports;
// nothing calls it but a platform's entry point (main.cpp, the pre-OS
// builds' start).
//
// The front end: banner, usage, main with the run sequence, and the save and
// update procedures. The command line is parsed into a plan (plan.h) and the
// steps around the query run from it (steps.h).
#ifndef VUDARIDO_VUDARIDO_H
#define VUDARIDO_VUDARIDO_H

#include "reports/exit_status.h"
#include "types.h"

extern FruInvAreaInfoResStruc_T m_FruInvAreaInfoRes;
extern WORD m_FruSize;
extern LPBYTE m_pOldFruData;

/* The whole run; argv[1] is the first argument. Returns the exit status. */
int VudaridoMain(int argc, char **argv);

void PrintCopyRight(void);
void PrintUsage(void);

/* The update step: 1 when the whole image has been written, else 0. */
INT16 WriteFileToFru(const char *Filename);
/* Stores FruSize bytes at pMem as the file Filename: 1, or 0 on failure. */
INT16 WriteFruToFile(const char *Filename, LPBYTE pMem, WORD FruSize);

/* Every module back to its start-up state (the selected back end stays). */
void VudaridoReset(void);

#endif
