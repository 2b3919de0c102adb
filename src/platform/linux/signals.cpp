#include "../signals.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kNumSignals = sizeof kSignals / sizeof kSignals[0];

volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_count = 0;
const char *volatile g_removeOnSignal = nullptr;
struct sigaction g_previous[kNumSignals];
struct sigaction g_previousPipe;
bool g_installed = false;

void OnSignal(int signal) {
  g_signal = signal;
  g_count = g_count + 1;
  const char *path = g_removeOnSignal;
  if (path != nullptr) {
    int saved = errno;
    unlink(path);
    errno = saved;
    g_removeOnSignal = nullptr;
  }
}

sigset_t Set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals)
    sigaddset(&set, s);
  return set;
}

} // namespace

void InterruptInstall(void) {
  g_signal = 0;
  g_count = 0;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  action.sa_mask = Set();
  // No SA_RESTART: a blocking open or write (a FIFO without a reader) ends
  // with EINTR, so the run gets to test the record.
  action.sa_flags = 0;
  for (int i = 0; i < kNumSignals; i++)
    sigaction(kSignals[i], &action, &g_previous[i]);
  // A backup written to a pipe whose reader has gone fails with EPIPE and
  // its failure line, instead of ending the run without a word.
  struct sigaction ignore;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &g_previousPipe);
  g_installed = true;
}

void InterruptRemove(void) {
  if (g_installed) {
    for (int i = 0; i < kNumSignals; i++)
      sigaction(kSignals[i], &g_previous[i], nullptr);
    sigaction(SIGPIPE, &g_previousPipe, nullptr);
  }
  g_installed = false;
  g_signal = 0;
  g_count = 0;
  g_removeOnSignal = nullptr;
}

int InterruptSignal(void) { return g_signal; }

int InterruptCount(void) { return g_count; }

const char *InterruptSignalName(int Signal) {
  switch (Signal) {
  case SIGINT:
    return "SIGINT";
  case SIGTERM:
    return "SIGTERM";
  case SIGHUP:
    return "SIGHUP";
  default:
    return "a signal";
  }
}

void InterruptRemoveOnSignal(const char *Path) { g_removeOnSignal = Path; }

void InterruptHold(void) {
  sigset_t set = Set();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void InterruptLet(void) {
  sigset_t set = Set();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
