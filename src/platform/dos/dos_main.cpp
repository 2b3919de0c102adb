// The program's start on DOS: memory, flat real mode, the arguments, the run.
#include <stdio.h>
#include <string.h>

#include "../../rt/rt_libc.h"
#include "dos_machine.h"
#include "dos_names.h"
#include "frontend/VUDARIDO.h"
#include "platform/preos/preos_start.h"
#include "reports/reasons.h"

extern "C" {
/* From dos.ld: the bss, which the heap follows, and the static constructors
   (the simulated BMC's). */
extern char __bss_start[];
extern char __bss_end[];
typedef void (*Constructor_F)(void);
extern Constructor_F __init_array_start[];
extern Constructor_F __init_array_end[];
}

static char m_ArgText[128];
static char m_Program[] = "VUDARIDO";

/* Words for the one refusal that comes before the C functions can run (they
   need the bss); on standard error like every reason. */
static const char m_NeedsFlatMode[] =
    "vudarido: a memory manager (EMM386 or the like) runs DOS in virtual 8086 mode, where\r\n"
    "the program's memory past 64 KB cannot be reached; boot DOS without it.\r\n";

extern "C" [[noreturn]] void DosFatal(const char *What) {
  ReportFailure(ReasonOf(REASON_OTHER), "%s", What);
  RtLibcEnd();
  DosExit(VUDARIDO_EXIT_FAILED);
}

/* The static constructors the objects carry, then the command tail split
   into arguments. */
static int TakeArguments(char **Argv) {
  Constructor_F *pConstructor;
  for (pConstructor = __init_array_start; pConstructor < __init_array_end; pConstructor++)
    (*pConstructor)();
  return DosSplitCommandTail(g_DosCommandTail, m_ArgText, Argv, PREOS_MAX_ARGS, m_Program);
}

/* Called by the start-up code with the PSP's paragraph and the first one
   beyond the program's memory (PSP:2). */
extern "C" [[noreturn]] void DosStart(uint32_t Psp, uint32_t Top) {
  uint32_t DataBase = (uint32_t)DosDataSegment() * 16;
  uint32_t HeapStart = (uint32_t)__bss_end;
  uint32_t HeapEnd = Top * 16 - DataBase;
  int V86 = DosInV86();

  /* The bss may go on past 64 KB and the heap does: flat real mode first,
     then clear the bss. A V86 monitor (EMM386) traps the switch: there the
     program says so and ends before it touches memory past 64 KB. */
  if (V86) {
    DosRegs_T Regs = {};
    Regs.eax = 0x4000; /* write to a handle */
    Regs.ebx = 2;
    Regs.ecx = sizeof m_NeedsFlatMode - 1;
    Regs.edx = (uint32_t)(uintptr_t)m_NeedsFlatMode; /* in the first 64 KB */
    Regs.ds = Regs.es = DosDataSegment();
    DosCall(&Regs);
    DosExit(VUDARIDO_EXIT_FAILED);
  }
  DosEnterFlat();
  memset(__bss_start, 0, (size_t)(__bss_end - __bss_start));
  g_DosPspSegment = (uint16_t)Psp;
  g_DosMemoryTop = (uint16_t)Top;

  DosExit(PreosRun((void *)HeapStart, HeapEnd > HeapStart ? HeapEnd - HeapStart : 0, TakeArguments,
                   VudaridoMain));
}

/* ----------------------------------------------------------------------- */
/* 64-bit division, which the compiler leaves to its library (the simulated
   BMC's microsecond clock): shift and subtract, in 32-bit operations.      */

static uint64_t DivMod(uint64_t n, uint64_t d, uint64_t *pRemainder) {
  uint64_t Quotient = 0, Remainder = 0;
  int Bit;
  if (d == 0)
    DosFatal("division by zero");
  for (Bit = 0; Bit < 64; Bit++) { /* n's bits from the top, shifted out */
    Remainder = (Remainder << 1) | (n >> 63);
    n <<= 1;
    Quotient <<= 1;
    if (Remainder >= d) {
      Remainder -= d;
      Quotient |= 1;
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
