// Real I/O ports on Linux x86: ioperm for exactly the two KCS ports, inb/outb,
// and whole seconds of the monotonic clock.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "../backend.h"
#include "ioports.h"

#if VUDARIDO_X86_PORTS
#include <sys/io.h> // ioperm
#endif

namespace {

// The back-end record's entries. The KCS transport reaches real ports through
// the inline path of io_access.h; these serve any other caller of the record.
BYTE LinuxRead8(WORD port) {
#if VUDARIDO_X86_PORTS
  return X86In8(port);
#else
  (void)port;
  return 0xFF;
#endif
}

void LinuxWrite8(WORD port, BYTE value) {
#if VUDARIDO_X86_PORTS
  X86Out8(port, value);
#else
  (void)port;
  (void)value;
#endif
}

DWORD LinuxSec() { return DirectSeconds(); }

} // namespace

namespace {

// Entries that describe the hardware rather than claim it: bus windows, the
// firmware's description of the BMC (ACPI devices such as "IPI0001:00", the
// kernel's "IPMI Address N" platform resources, PnP reservations). A driver
// that transfers on the ports (ipmi_si) shows as an entry of its own.
bool IsDescription(const std::string &owner) {
  static const char *const prefixes[] = {"PCI Bus", "PCI conf", "IPMI Address", "pnp ", "reserved"};
  for (const char *prefix : prefixes)
    if (owner.rfind(prefix, 0) == 0)
      return true;
  // An ACPI device name: a vendor prefix and a device number, ":" and an instance.
  size_t colon = owner.find(':');
  if (colon == 7 || colon == 8) {
    bool id = true;
    for (size_t i = 0; i < colon; i++)
      id = id && (isupper(static_cast<unsigned char>(owner[i])) ||
                  isdigit(static_cast<unsigned char>(owner[i])));
    if (id)
      return true;
  }
  return false;
}

} // namespace

bool FindIoportsClaim(const char *ioports, WORD port, PortAccessError_T *pError) {
  const char *line = ioports;
  while (line != nullptr && *line != 0) {
    const char *next = strchr(line, '\n');
    std::string text(line, next ? static_cast<size_t>(next - line) : strlen(line));
    line = next ? next + 1 : nullptr;
    size_t depth = text.find_first_not_of(' ');
    if (depth == std::string::npos)
      continue;
    unsigned start = 0, end = 0;
    int consumed = 0;
    if (sscanf(text.c_str() + depth, "%x-%x : %n", &start, &end, &consumed) != 2 || consumed == 0)
      continue;
    if (start == 0 && end == 0)
      continue; // addresses hidden from an unprivileged reader
    if (port < start || port > end)
      continue;
    std::string owner = text.substr(depth + consumed);
    while (!owner.empty() && (owner.back() == '\r' || owner.back() == ' '))
      owner.pop_back();
    if (IsDescription(owner))
      continue;
    snprintf(pError->owner, sizeof pError->owner, "%s", owner.c_str());
    snprintf(pError->region, sizeof pError->region, "%04x-%04x", start, end);
    pError->port = port;
    return true;
  }
  return false;
}

namespace {

bool FindClaim(WORD port, PortAccessError_T *pError) {
  FILE *f = fopen("/proc/ioports", "r");
  if (f == nullptr)
    return false;
  std::string text;
  char chunk[1024];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
    text.append(chunk, n);
  fclose(f);
  return FindIoportsClaim(text.c_str(), port, pError);
}

// Ports granted to the process stay granted until it ends (ioperm), so a
// second request for the same two (the transport choice asks before the KCS
// transport does) is answered without reading /proc/ioports again.
struct GrantedPorts {
  bool granted = false;
  WORD dataPort = 0;
  WORD cmdPort = 0;
};
GrantedPorts g_granted;

INT16 LinuxAcquire(WORD dataPort, WORD cmdPort, PortAccessError_T *pError) {
  memset(pError, 0, sizeof *pError);
#if VUDARIDO_X86_PORTS
  if (g_granted.granted && g_granted.dataPort == dataPort && g_granted.cmdPort == cmdPort)
    return PORT_ACCESS_OK;
  for (WORD port : {dataPort, cmdPort}) {
    if (FindClaim(port, pError)) {
      pError->result = PORT_ACCESS_CLAIMED;
      return PORT_ACCESS_CLAIMED;
    }
  }
  for (WORD port : {dataPort, cmdPort}) {
    if (ioperm(port, 1, 1) != 0) {
      pError->result = PORT_ACCESS_DENIED;
      pError->sysErrno = errno;
      pError->port = port;
      return PORT_ACCESS_DENIED;
    }
  }
  g_granted = GrantedPorts{true, dataPort, cmdPort};
  return PORT_ACCESS_OK;
#else
  (void)dataPort;
  (void)cmdPort;
  pError->result = PORT_ACCESS_NOT_X86;
  return PORT_ACCESS_NOT_X86;
#endif
}

const PlatformBackend_T kLinuxPorts = {LinuxRead8, LinuxWrite8, LinuxSec, LinuxAcquire};

} // namespace

const PlatformBackend_T *LinuxPortsBackend(void) { return &kLinuxPorts; }
