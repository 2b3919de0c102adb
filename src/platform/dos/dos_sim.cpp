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
void operator delete(void *p, size_t) noexcept { free(p); }

namespace std {
void __throw_bad_alloc() { DosFatal("out of memory for the simulated BMC"); }
void __throw_length_error(const char *) { DosFatal("a simulated BMC's buffer grew too large"); }
void __throw_bad_array_new_length() { DosFatal("a simulated BMC's buffer grew too large"); }

/* The red-black tree of std::map, without the rebalancing: a plain search
   tree (every node black, the header red as the library keeps it) that the
   library's own iteration walks the same way. The simulator holds one or a
   few FRU devices. */
_Rb_tree_node_base *_Rb_tree_increment(_Rb_tree_node_base *x) throw() {
  if (x->_M_right != nullptr) {
    x = x->_M_right;
    while (x->_M_left != nullptr)
      x = x->_M_left;
    return x;
  }
  _Rb_tree_node_base *y = x->_M_parent;
  while (x == y->_M_right) {
    x = y;
    y = y->_M_parent;
  }
  return x->_M_right != y ? y : x;
}
const _Rb_tree_node_base *_Rb_tree_increment(const _Rb_tree_node_base *x) throw() {
  return _Rb_tree_increment(const_cast<_Rb_tree_node_base *>(x));
}
_Rb_tree_node_base *_Rb_tree_decrement(_Rb_tree_node_base *x) throw() {
  if (x->_M_color == _S_red && x->_M_parent->_M_parent == x)
    return x->_M_right; /* the header: the last node */
  if (x->_M_left != nullptr) {
    x = x->_M_left;
    while (x->_M_right != nullptr)
      x = x->_M_right;
    return x;
  }
  _Rb_tree_node_base *y = x->_M_parent;
  while (x == y->_M_left) {
    x = y;
    y = y->_M_parent;
  }
  return y;
}
const _Rb_tree_node_base *_Rb_tree_decrement(const _Rb_tree_node_base *x) throw() {
  return _Rb_tree_decrement(const_cast<_Rb_tree_node_base *>(x));
}
void _Rb_tree_insert_and_rebalance(const bool InsertLeft, _Rb_tree_node_base *x,
                                   _Rb_tree_node_base *p, _Rb_tree_node_base &Header) throw() {
  x->_M_parent = p;
  x->_M_left = nullptr;
  x->_M_right = nullptr;
  x->_M_color = _S_black;
  if (InsertLeft) {
    p->_M_left = x; /* also the first node: the header's left is then x */
    if (p == &Header) {
      Header._M_parent = x;
      Header._M_right = x;
    } else if (p == Header._M_left) {
      Header._M_left = x;
    }
  } else {
    p->_M_right = x;
    if (p == Header._M_right)
      Header._M_right = x;
  }
}
} // namespace std
