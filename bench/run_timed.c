/* Runs a command and says how long it took, for the VM benchmark.
 *
 *   run_timed PROGRAM [ARG...]
 *
 * Starts PROGRAM (looked up in PATH) with its arguments, waits for it and
 * then writes "run_timed: NANOSECONDS ns" as the last line on standard error:
 * the kernel's monotonic clock from just before the fork to just after the
 * wait, so the time covers the program's start and end and nothing of the
 * shell around it. Exits with the program's exit status (127 when it cannot
 * be started, 128 + signal number when a signal ended it).
 */
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long Nanoseconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char **argv) {
  long long Start, End;
  pid_t Child;
  int Status;

  if (argc < 2) {
    fprintf(stderr, "usage: run_timed PROGRAM [ARG...]\n");
    return 2;
  }
  fflush(NULL);
  Start = Nanoseconds();
  Child = fork();
  if (Child < 0) {
    perror("run_timed: fork");
    return 127;
  }
  if (Child == 0) {
    execvp(argv[1], argv + 1);
    perror("run_timed: exec");
    _exit(127);
  }
  if (waitpid(Child, &Status, 0) < 0) {
    perror("run_timed: waitpid");
    return 127;
  }
  End = Nanoseconds();
  fprintf(stderr, "run_timed: %lld ns\n", End - Start);
  if (WIFSIGNALED(Status))
    return 128 + WTERMSIG(Status);
  return WEXITSTATUS(Status);
}
