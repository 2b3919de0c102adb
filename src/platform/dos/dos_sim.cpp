// What the C++ library would supply to the simulated BMC of --sim
// (sim_bmc.cpp, sim_backend.cpp), which are built with the compiler's own C
// and C++ headers (the rest of the DOS build uses those of src/rt): in
// 16-bit code of our own.
#include <stdlib.h>

#include <new>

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
