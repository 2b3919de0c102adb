// Ctrl-C under the shell: the shell signals its ExecutionBreak event, and the
// run stops at the next point where stopping loses nothing, as it does for
// SIGINT on Linux. The firmware has no other signals and no handler that
// could remove a file behind the run's back.
#include "../signals.h"
#include "uefi.h"

enum { CTRL_C = 2 /* SIGINT's number, which the reasons name */ };

static int m_Count;

void InterruptInstall(void) {
  m_Count = 0;
  if (g_pUefiShell != NULL)
    g_pUefiSystem->BootServices->CheckEvent(g_pUefiShell->ExecutionBreak); /* an old break */
}

void InterruptRemove(void) { m_Count = 0; }

/* CheckEvent clears the event, so a break seen once is kept in m_Count. */
int InterruptCount(void) {
  if (g_pUefiShell != NULL &&
      g_pUefiSystem->BootServices->CheckEvent(g_pUefiShell->ExecutionBreak) == EFI_SUCCESS)
    m_Count++;
  return m_Count;
}

int InterruptSignal(void) { return InterruptCount() != 0 ? CTRL_C : 0; }

const char *InterruptSignalName(int Signal) { return Signal == CTRL_C ? "Ctrl-C" : "a signal"; }

void InterruptRemoveOnSignal(const char *Path) { (void)Path; }
void InterruptHold(void) {}
void InterruptLet(void) {}
