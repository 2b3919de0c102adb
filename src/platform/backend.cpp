#include "backend.h"

#include <errno.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "../reasons.h"
#include "file_replace.h"
#include "port_io.h"
#include "sim_bmc.h"

namespace {

struct SimArea {
  std::string path;
  std::vector<uint8_t> loaded;
  sim::SimBmc bmc;
};
std::unique_ptr<SimArea> g_simArea;

// Reads the whole file; false after a reason on standard error.
bool LoadArea(const char *path, std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path, "rb");
  if (f == nullptr) {
    ReportReason("--sim %s: cannot open: %s", path, SystemErrorText(errno));
    return false;
  }
  uint8_t chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= 65535)
    bytes.insert(bytes.end(), chunk, chunk + n);
  bool failed = ferror(f) != 0;
  fclose(f);
  if (failed) {
    ReportReason("--sim %s: cannot read it", path);
    return false;
  }
  if (bytes.empty() || bytes.size() > 65535) {
    ReportReason("--sim %s: the simulated FRU area must hold 1 to 65535 bytes, the file has %s",
                 path, bytes.empty() ? "none" : "more");
    return false;
  }
  return true;
}

} // namespace

INT16 BackendOpen(const char *SimFile) {
  if (SimFile == nullptr) {
    if (g_pPlatform == nullptr)
      PlatformSelect(LinuxPortsBackend());
    return 1;
  }
  auto simArea = std::make_unique<SimArea>();
  simArea->path = SimFile;
  if (!LoadArea(SimFile, simArea->loaded))
    return 0;
  simArea->bmc.devices[0] = simArea->loaded;
  simArea->bmc.bindPortsOnAcquire = true;
  simArea->bmc.logPorts = false;
  g_simArea = std::move(simArea);
  sim::UseSimBmc(g_simArea->bmc);
  return 1;
}

INT16 BackendClose(void) {
  if (!g_simArea)
    return 1;
  std::unique_ptr<SimArea> simArea = std::move(g_simArea);
  PlatformSelect(nullptr);
  const std::vector<uint8_t> &area = simArea->bmc.devices[0];
  if (area == simArea->loaded)
    return 1;
  FileWriteError_T error{};
  if (!WriteWholeFile(simArea->path.c_str(), area.data(), static_cast<DWORD>(area.size()),
                      &error)) {
    ReportReason("--sim %s: cannot store the simulated FRU area: %s failed: %s",
                 simArea->path.c_str(), error.operation,
                 error.sysErrno ? SystemErrorText(error.sysErrno) : "short count");
    return 0;
  }
  return 1;
}
