// The front end: command line, run sequence, the save and update steps.
#ifndef VUDARIDO_VUDARIDO_H
#define VUDARIDO_VUDARIDO_H

#include "types.h"

/* Exit statuses: scripts tell a failed run from a good one. */
enum {
  VUDARIDO_EXIT_OK = 0,     /* the run did all it was asked */
  VUDARIDO_EXIT_FAILED = 1, /* the query or a step failed */
  VUDARIDO_EXIT_USAGE = 2   /* empty or refused command line, usage text shown */
};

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
