// The run of a pre-OS program (UEFI, DOS), written once: the C functions over
// the heap block, the arguments, the program, the exit status.
#ifndef VUDARIDO_PREOS_START_H
#define VUDARIDO_PREOS_START_H

#include <stddef.h>

enum { PREOS_MAX_ARGS = 64 };

/* Puts the program's arguments into Argv (at most PREOS_MAX_ARGS, the heap
   already there) and returns how many. */
typedef int (*PreosArguments_F)(char **Argv);

/* Starts the C functions over HeapSize bytes at pHeap, takes the arguments,
   runs Program with them (Argv[Argc] null) and ends the C functions.
   Returns Program's exit status. */
int PreosRun(void *pHeap, size_t HeapSize, PreosArguments_F TakeArguments,
             int (*Program)(int Argc, char **Argv));

#endif
