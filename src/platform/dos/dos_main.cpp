// The program's start on DOS: memory, flat real mode, the arguments, the run.
#include <stdio.h>
#include <string.h>

#include "../../VUDARIDO.h"
#include "../../reasons.h"
#include "../../rt/rt_libc.h"
#include "dos_machine.h"
#include "dos_names.h"

extern "C" {
/* From dos.ld: the end of the stack, where the heap begins, and the static
   constructors (the simulated BMC's). */
extern char __stack_top[];
typedef void (*Constructor_F)(void);
extern Constructor_F __init_array_start[];
extern Constructor_F __init_array_end[];
}

enum { MAX_ARGS = 64, SEGMENT_END = 0xFFF0 };

static char m_ArgText[128];
static char *m_Argv[MAX_ARGS];
static char m_Program[] = "VUDARIDO";

extern "C" [[noreturn]] void DosFatal(const char *What) {
  ReportReason("%s", What);
  RtLibcEnd();
  DosExit(VUDARIDO_EXIT_FAILED);
}

extern "C" [[noreturn]] void DosStart(void) {
  uint32_t DataBase = (uint32_t)DosDataSegment() * 16;
  uint32_t HeapStart = (uint32_t)__stack_top;
  uint32_t HeapEnd = (uint32_t)g_DosMemoryTop * 16 - DataBase;
  int V86 = DosInV86();
  int Argc, Status;
  Constructor_F *pConstructor;

  /* Flat real mode lets the heap go on past the data segment's 64 KB; a V86
     monitor traps the switch, so there the heap ends with the segment. */
  if (!V86)
    DosEnterFlat();
  else if (HeapEnd > SEGMENT_END)
    HeapEnd = SEGMENT_END;
  RtLibcStart((void *)HeapStart, HeapEnd > HeapStart ? HeapEnd - HeapStart : 0);
  for (pConstructor = __init_array_start; pConstructor < __init_array_end; pConstructor++)
    (*pConstructor)();

  if (V86)
    ReportV86Memory(HeapEnd - HeapStart);
  Argc = DosSplitCommandTail(g_DosCommandTail, m_ArgText, m_Argv, MAX_ARGS, m_Program);
  Status = VudaridoMain(Argc, m_Argv);
  RtLibcEnd();
  DosExit(Status);
}

/* ----------------------------------------------------------------------- */
/* 64-bit division, which the compiler leaves to its library (the simulated
   BMC's microsecond clock): shift and subtract, in 32-bit operations.      */

static uint64_t DivMod(uint64_t n, uint64_t d, uint64_t *pRemainder) {
  uint64_t Quotient = 0, Remainder = 0;
  int Bit;
  if (d == 0)
    DosFatal("division by zero");
  for (Bit = 63; Bit >= 0; Bit--) {
    Remainder = (Remainder << 1) | ((n >> Bit) & 1);
    if (Remainder >= d) {
      Remainder -= d;
      Quotient |= (uint64_t)1 << Bit;
    }
  }
  if (pRemainder != NULL)
    *pRemainder = Remainder;
  return Quotient;
}

extern "C" uint64_t __udivdi3(uint64_t n, uint64_t d) { return DivMod(n, d, NULL); }
extern "C" uint64_t __umoddi3(uint64_t n, uint64_t d) {
  uint64_t Remainder;
  DivMod(n, d, &Remainder);
  return Remainder;
}
