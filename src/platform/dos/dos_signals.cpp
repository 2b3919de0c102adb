// Ctrl-C and Ctrl-Break on DOS in the place of SIGINT (signals.h): DOS
// calls INT 23h when it sees one during a call; the handler counts it and
// lets the call go on, and the run stops at its next safe point.
#include "../signals.h"

#include <stddef.h>

#include "dos_machine.h"

extern "C" {
/* In the initialised data: the handler addresses it with 16 bits. */
__attribute__((section(".data.early"))) volatile uint16_t g_DosBreaks = 0;
void DosBreakHandler(void);
void DosSetBreakSegment(void);
}

enum { DOS_SIGINT = 2, DOS_SET_VECTOR = 0x2523, DOS_GET_VECTOR = 0x3523 };

static uint16_t m_Counted = 0; /* breaks before InterruptInstall */
static uint16_t m_OldOffset = 0, m_OldSegment = 0;
static int m_Installed = 0;

void InterruptInstall(void) {
  DosRegs_T Regs = {};
  DosSetBreakSegment();
  Regs.eax = DOS_GET_VECTOR;
  Regs.ds = Regs.es = DosDataSegment();
  DosCall(&Regs);
  m_OldOffset = (uint16_t)Regs.ebx;
  m_OldSegment = Regs.es;

  Regs = DosRegs_T{};
  Regs.eax = DOS_SET_VECTOR;
  Regs.ds = DosCodeSegment();
  Regs.edx = (uint32_t)(uintptr_t)DosBreakHandler;
  Regs.es = DosDataSegment();
  DosCall(&Regs);
  m_Counted = g_DosBreaks;
  m_Installed = 1;
}

void InterruptRemove(void) {
  DosRegs_T Regs = {};
  if (!m_Installed)
    return;
  Regs.eax = DOS_SET_VECTOR;
  Regs.ds = m_OldSegment;
  Regs.edx = m_OldOffset;
  Regs.es = DosDataSegment();
  DosCall(&Regs);
  m_Installed = 0;
  m_Counted = g_DosBreaks;
}

int InterruptCount(void) { return (int)(uint16_t)(g_DosBreaks - m_Counted); }

int InterruptSignal(void) { return InterruptCount() != 0 ? DOS_SIGINT : 0; }

const char *InterruptSignalName(int Signal) { return Signal == DOS_SIGINT ? "Ctrl-C" : "a signal"; }

/* The DOS writer (dos_files.cpp) tests InterruptCount before it replaces a
   file and removes its temporary file itself. */
void InterruptRemoveOnSignal(const char *Path) { (void)Path; }
void InterruptHold(void) {}
void InterruptLet(void) {}
