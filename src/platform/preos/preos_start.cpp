#include "platform/preos/preos_start.h"

#include "rt/rt_libc.h"

int PreosRun(void *pHeap, size_t HeapSize, PreosArguments_F TakeArguments,
             int (*Program)(int Argc, char **Argv)) {
  static char *Argv[PREOS_MAX_ARGS + 1];
  int Argc, Status;
  RtLibcStart(pHeap, HeapSize);
  Argc = TakeArguments(Argv);
  Argv[Argc] = 0;
  Status = Program(Argc, Argv);
  RtLibcEnd();
  return Status;
}
