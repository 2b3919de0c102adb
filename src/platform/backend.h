// Choosing the back end once at start-up: real ports, or a simulated BMC
// whose FRU device 0 holds the bytes of a file.
#ifndef VUDARIDO_BACKEND_H
#define VUDARIDO_BACKEND_H

#include "../types.h"

/* With SimFile null: real ports, unless a back end was already selected (as
   tests do). With a file: a simulated BMC answering at the configured ports,
   its device 0 loaded from the file (1 to 65535 bytes). Returns 1, or 0 after
   a reason on standard error. */
INT16 BackendOpen(const char *SimFile);

/* Ends the run's use of the back end. For a simulated BMC, what was written
   into its area is stored back into the file (atomically, and only when it
   changed). Returns 1, or 0 after a reason on standard error. */
INT16 BackendClose(void);

#endif
