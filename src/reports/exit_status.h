// The exit statuses of a run: scripts tell a failed run from a good one.
#ifndef VUDARIDO_EXIT_STATUS_H
#define VUDARIDO_EXIT_STATUS_H

enum {
  VUDARIDO_EXIT_OK = 0,     /* the run did all it was asked */
  VUDARIDO_EXIT_FAILED = 1, /* the query or a step failed */
  VUDARIDO_EXIT_USAGE = 2   /* empty or refused command line, usage text shown */
};

#endif
