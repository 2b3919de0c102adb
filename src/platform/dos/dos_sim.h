// The simulated BMC of --sim in the DOS build: sim_bmc.cpp, built with the
// compiler's C++ headers, behind functions that pass only plain types.
#ifndef VUDARIDO_DOS_SIM_H
#define VUDARIDO_DOS_SIM_H

#include "../../types.h"

/* A simulated BMC whose FRU device 0 holds the Size bytes at pArea, made the
   back end. 1, or 0 when there is no memory for it. */
INT16 DosSimStart(const BYTE *pArea, DWORD Size);
/* Its device 0 as it is now. */
const BYTE *DosSimArea(DWORD *pSize);
/* Ends it; the back end is none again. */
void DosSimStop(void);

#endif
