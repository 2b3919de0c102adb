// The simulated BMC of --sim as a back end, for the builds that carry it
// (Linux, DOS): its device 0 loaded from the file, answering at the ports
// the run asks for, and stored back at the end. On DOS this is built with
// the compiler's C++ headers, as the simulator is (dos_sim.cpp supplies the
// little of the C++ library they leave out of line).
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "platform/backend.h"
#include "sim/sim_bmc.h"
#include "sim/sim_file.h"

namespace {

struct SimArea {
  SimFile_T file;
  sim::BmcCore bmc;
};
SimArea *g_pSimArea = nullptr;

INT16 SimOpen(const char *SimFile, BackendResult_T *pResult) {
  SimFile_T file;
  if (!SimFileLoad(SimFile, &file, pResult))
    return 0;
  void *pMemory = malloc(sizeof(SimArea));
  if (pMemory == nullptr) {
    free(file.pLoaded);
    pResult->failure = BACKEND_SIM_READ;
    pResult->sysErrno = ENOMEM;
    return 0;
  }
  g_pSimArea = new (pMemory) SimArea{file, sim::BmcCore()};
  sim::BmcCore &bmc = g_pSimArea->bmc;
  bmc.devices[0].assign(file.pLoaded, file.pLoaded + file.size);
  bmc.bindPortsOnAcquire = true;
  sim::UseSimBmc(bmc);
  return 1;
}

INT16 SimClose(BackendResult_T *pResult) {
  SimArea *pSimArea = g_pSimArea;
  g_pSimArea = nullptr;
  PlatformSelect(nullptr);
  const std::vector<uint8_t> &area = pSimArea->bmc.devices[0];
  INT16 stored =
      SimFileStore(&pSimArea->file, area.data(), static_cast<DWORD>(area.size()), pResult);
  pSimArea->~SimArea();
  free(pSimArea);
  return stored;
}

} // namespace

const SimBackend_T SIM_BACKEND = {SimOpen, SimClose};
