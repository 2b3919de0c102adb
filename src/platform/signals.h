// SIGINT, SIGTERM and SIGHUP during a run: the run stops at the next point
// where stopping loses nothing, instead of dying wherever it is.
//
// The handler only records the signal and removes a temporary file named in
// advance (a backup not yet renamed into place); everything else is done by
// the run, which tests InterruptSignal() between requests and before a
// rename. Async-signal-safe throughout: the handler calls unlink and nothing
// else.
#ifndef VUDARIDO_SIGNALS_H
#define VUDARIDO_SIGNALS_H

#include "../types.h"

/* Catches the three signals for the rest of the run, and ignores SIGPIPE (a
   write to a pipe without reader fails with EPIPE instead). Signals that
   arrived before are forgotten. */
void InterruptInstall(void);
/* The dispositions from before InterruptInstall back; the record cleared. */
void InterruptRemove(void);

/* The latest signal that arrived since InterruptInstall, or 0. */
int InterruptSignal(void);
/* How many arrived since InterruptInstall: a piece of work that must stop
   only for a signal during itself compares the count before and after. */
int InterruptCount(void);
/* "SIGINT", "SIGTERM", "SIGHUP" (or "a signal"). */
const char *InterruptSignalName(int Signal);

/* Path (a buffer that stays valid and unchanged until disarmed) is removed by
   the handler when a signal arrives; null disarms. Call it only between
   InterruptHold and InterruptLet, so that the file and the handler's idea of
   it never disagree. */
void InterruptRemoveOnSignal(const char *Path);
/* Holds the three signals back (they stay pending) / lets them in again. */
void InterruptHold(void);
void InterruptLet(void);

#endif
