// Built with the compiler's own C and C++ headers (the rest of the DOS build
// uses those of src/rt); what they leave to the C++ library is below, in
// 16-bit code of our own.
#include "dos_sim.h"

#include <stdlib.h>

#include <new>

#include "../sim_bmc.h"

static sim::SimBmc *m_pSim = nullptr;

INT16 DosSimStart(const BYTE *pArea, DWORD Size) {
  void *pMemory = malloc(sizeof(sim::SimBmc));
  if (pMemory == nullptr)
    return 0;
  m_pSim = new (pMemory) sim::SimBmc();
  m_pSim->devices[0].assign(pArea, pArea + Size);
  m_pSim->bindPortsOnAcquire = true;
  m_pSim->logPorts = false;
  m_pSim->logCommands = false; /* its log would take some 300 KB for a 64 KB area */
  sim::UseSimBmc(*m_pSim);
  return 1;
}

const BYTE *DosSimArea(DWORD *pSize) {
  const std::vector<uint8_t> &Area = m_pSim->devices[0];
  *pSize = (DWORD)Area.size();
  return Area.data();
}

void DosSimStop(void) {
  if (m_pSim == nullptr)
    return;
  PlatformSelect(nullptr);
  m_pSim->~SimBmc();
  free(m_pSim);
  m_pSim = nullptr;
}

/* ----------------------------------------------------------------------- */
/* What the C++ library would supply                                       */

extern "C" [[noreturn]] void DosFatal(const char *What);

void *operator new(size_t Size) {
  void *p = malloc(Size);
  if (p == nullptr)
    DosFatal("out of memory for the simulated BMC");
  return p;
}
void operator delete(void *p) noexcept { free(p); }
/* The device table's end when asked for more FRU devices than it holds. */
extern "C" void abort(void) { DosFatal("the simulated BMC holds no more FRU devices"); }
void operator delete(void *p, size_t) noexcept { free(p); }

namespace std {
void __throw_bad_alloc() { DosFatal("out of memory for the simulated BMC"); }
void __throw_length_error(const char *) { DosFatal("a simulated BMC's buffer grew too large"); }
void __throw_bad_array_new_length() { DosFatal("a simulated BMC's buffer grew too large"); }
} // namespace std
