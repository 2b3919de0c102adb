// A run from the process's start-up state, as a test makes one: the tool's
// one reset (VudaridoReset: the KCS ports and the FRU device at their
// defaults, the transport session on the kcs entry with a fresh state, the
// file module, the steps, the fields, the run report and the reasons
// cleared, the area buffer freed) and the Linux writer's OS calls back to
// the OS's. A fixture holds one, so that each test starts and ends clean;
// Renew() starts the next case of a table. The back end a test selected
// stays until the record goes.
#ifndef VUDARIDO_TESTS_FRESH_RUN_H
#define VUDARIDO_TESTS_FRESH_RUN_H

#include "frontend/VUDARIDO.h"
#include "platform/backend.h"
#include "platform/file_replace.h"

namespace vtest {

struct FreshRun {
  FreshRun() { Renew(); }
  ~FreshRun() {
    PlatformSelect(nullptr);
    Renew();
  }
  FreshRun(const FreshRun &) = delete;
  FreshRun &operator=(const FreshRun &) = delete;
  static void Renew() {
    VudaridoReset();
    FileOpsReset();
  }
};

} // namespace vtest

#endif
