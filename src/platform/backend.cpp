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

struct SimSession {
  std::string path;
  std::vector<uint8_t> loaded;
  sim::SimBmc bmc;
};
std::unique_ptr<SimSession> g_session;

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
  auto session = std::make_unique<SimSession>();
  session->path = SimFile;
  if (!LoadArea(SimFile, session->loaded))
    return 0;
  session->bmc.devices[0] = session->loaded;
  session->bmc.bindPortsOnAcquire = true;
  session->bmc.logPorts = false;
  g_session = std::move(session);
  sim::UseSimBmc(g_session->bmc);
  return 1;
}

INT16 BackendClose(void) {
  if (!g_session)
    return 1;
  std::unique_ptr<SimSession> session = std::move(g_session);
  PlatformSelect(nullptr);
  const std::vector<uint8_t> &area = session->bmc.devices[0];
  if (area == session->loaded)
    return 1;
  FileWriteError_T error{};
  if (!WriteWholeFile(session->path.c_str(), area.data(), static_cast<DWORD>(area.size()),
                      &error)) {
    ReportReason("--sim %s: cannot store the simulated FRU area: %s failed: %s",
                 session->path.c_str(), error.operation,
                 error.sysErrno ? SystemErrorText(error.sysErrno) : "short count");
    return 0;
  }
  return 1;
}
