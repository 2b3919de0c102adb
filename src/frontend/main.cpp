#include <errno.h>
#include <signal.h>
#include <stdio.h>

#include "frontend/VUDARIDO.h"
#include "reports/exit_status.h"
#include "reports/reasons.h"

/* Standard output carries the run's defined lines (and with -o /dev/stdout
   the area): when they could not all be written (a full disk, /dev/full, a
   pipe whose reader has gone, a closed descriptor) the run has failed, even
   where everything else went well. Returns the exit status. */
static int EndStandardOutput(int Status) {
  int Failed = 0, Errno = StandardOutputErrno();
  if (Errno != 0)
    Failed = 1;
  errno = 0;
  if (fflush(stdout) != 0 && !Failed) {
    Failed = 1;
    Errno = errno;
  }
  if (ferror(stdout))
    Failed = 1;
  errno = 0;
  if (fclose(stdout) != 0 && !Failed) {
    Failed = 1;
    Errno = errno;
  }
  if (!Failed)
    return Status;
  ReportStandardOutputFailure(Errno);
  return Status == VUDARIDO_EXIT_OK ? VUDARIDO_EXIT_FAILED : Status;
}

int main(int argc, char **argv) {
  /* A pipe whose reader has gone makes a write fail with EPIPE, which the
     run reports, instead of ending the process without a word. */
  signal(SIGPIPE, SIG_IGN);
  /* Standard error goes out a whole line at a time, not byte by byte; the
     reasons flush standard output before theirs, and a line without its end
     (progress, a prompt) is flushed where it is written. */
  setvbuf(stderr, NULL, _IOLBF, BUFSIZ);
  return EndStandardOutput(VudaridoMain(argc, argv));
}
