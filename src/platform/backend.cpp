#include "backend.h"

#include <memory>
#include <vector>

#include "sim_bmc.h"
#include "sim_file.h"

const PlatformBackend_T *g_pPlatform = nullptr;
BOOL g_PortsDirect = 0;

void PlatformSelect(const PlatformBackend_T *pBackend) {
  g_pPlatform = pBackend;
  g_PortsDirect = pBackend != nullptr && pBackend == LinuxPortsBackend();
}

const PlatformBackend_T *PlatformSelected(void) { return g_pPlatform; }

// Every back end but the real ports is reached through the record; with none
// selected the ports read as a bus without a device would.
BYTE BackendRead8(WORD Port) { return g_pPlatform != nullptr ? g_pPlatform->read8(Port) : 0xFF; }

void BackendWrite8(WORD Port, BYTE Value) {
  if (g_pPlatform != nullptr)
    g_pPlatform->write8(Port, Value);
}

DWORD BackendSeconds(void) { return g_pPlatform != nullptr ? g_pPlatform->sec() : DirectSeconds(); }

INT16 PortAccessAcquire(WORD DataPort, WORD CmdPort, PortAccessError_T *pError) {
  if (g_pPlatform == nullptr) {
    pError->result = PORT_ACCESS_NO_BACKEND;
    return PORT_ACCESS_NO_BACKEND;
  }
  return g_pPlatform->acquire(DataPort, CmdPort, pError);
}

namespace {

struct SimArea {
  SimFile_T file;
  sim::SimBmc bmc;
};
std::unique_ptr<SimArea> g_simArea;

INT16 Refuse(BackendResult_T *pResult, INT16 failure, int sysErrno) {
  pResult->failure = failure;
  pResult->sysErrno = sysErrno;
  return 0;
}

} // namespace

INT16 BackendOpen(const char *SimFile, WORD DataPort, BackendResult_T *pResult) {
  *pResult = BackendResult_T{};
  if (SimFile == nullptr) {
    if (g_pPlatform == nullptr)
      PlatformSelect(LinuxPortsBackend());
    // A back end a test selected is nobody else's.
    if (g_pPlatform == LinuxPortsBackend() && !InterfaceLockTake(nullptr, DataPort, &pResult->lock))
      return Refuse(pResult, BACKEND_LOCKED, pResult->lock.sysErrno);
    return 1;
  }
  // Locked before it is loaded: the area loaded is the one this run stores
  // back, with no other run's store in between.
  if (!InterfaceLockTake(SimFile, DataPort, &pResult->lock))
    return Refuse(pResult, BACKEND_LOCKED, pResult->lock.sysErrno);
  auto simArea = std::make_unique<SimArea>();
  if (!SimFileLoad(SimFile, &simArea->file, pResult)) {
    InterfaceLockRelease();
    return 0;
  }
  simArea->bmc.devices[0].assign(simArea->file.pLoaded, simArea->file.pLoaded + simArea->file.size);
  simArea->bmc.bindPortsOnAcquire = true;
  simArea->bmc.logPorts = false;
  g_simArea = std::move(simArea);
  sim::UseSimBmc(g_simArea->bmc);
  return 1;
}

// What BackendClose does before the lock is released.
static INT16 StoreSimArea(BackendResult_T *pResult) {
  if (!g_simArea)
    return 1;
  std::unique_ptr<SimArea> simArea = std::move(g_simArea);
  PlatformSelect(nullptr);
  const std::vector<uint8_t> &area = simArea->bmc.devices[0];
  return SimFileStore(&simArea->file, area.data(), static_cast<DWORD>(area.size()), pResult);
}

INT16 BackendClose(BackendResult_T *pResult) {
  *pResult = BackendResult_T{};
  INT16 stored = StoreSimArea(pResult);
  InterfaceLockRelease();
  return stored;
}
