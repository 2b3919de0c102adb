// What the KCS transport needs of the machine: byte access to two I/O ports,
// a seconds clock, and permission to use the ports.
//
// The real ports are the case that has to be fast: with them selected, a port
// access compiles to a bare IN or OUT instruction and the clock to one clock
// call (under a VM's instruction emulation an ordinary call per access costs
// about a fifth of the emulated access itself). Any other back end (the
// simulated BMC) is reached through the record that backend.h selects.
#ifndef VUDARIDO_IO_ACCESS_H
#define VUDARIDO_IO_ACCESS_H

#include "../types.h"

/* Why the platform refused access to the ports. */
enum PortAccessResult_E {
  PORT_ACCESS_OK = 0,
  PORT_ACCESS_DENIED = 1,  /* the OS refused (not root, lockdown, ...) */
  PORT_ACCESS_CLAIMED = 2, /* a kernel driver has claimed a port */
  PORT_ACCESS_NOT_X86 = 3, /* no I/O port space on this machine */
  PORT_ACCESS_NO_BACKEND = 4
};

/* What a refusal leaves behind for the reason line. */
typedef struct PortAccessError_T {
  INT16 result;    /* PortAccessResult_E */
  int sysErrno;    /* errno of the failed OS call, 0 if none */
  WORD port;       /* the port concerned */
  char owner[64];  /* owner of a claimed region, as the OS names it */
  char region[32]; /* the claimed region, as "0ca2-0ca3" */
} PortAccessError_T;

/* Asks for access to exactly these two ports. PORT_ACCESS_OK, or a reason
   filled into *pError; nothing is written to any port either way. */
INT16 PortAccessAcquire(WORD DataPort, WORD CmdPort, PortAccessError_T *pError);

/* 1 while the real ports are the back end (set by PlatformSelect). */
extern BOOL g_PortsDirect;

/* The selected back end's entries (backend.cpp), for every other back end. */
BYTE BackendRead8(WORD Port);
void BackendWrite8(WORD Port, BYTE Value);
DWORD BackendSeconds(void);

#if defined(__x86_64__) || defined(__i386__)
#define VUDARIDO_X86_PORTS 1
#else
#define VUDARIDO_X86_PORTS 0
#endif

/* The pre-OS builds define VUDARIDO_FREESTANDING: the host compiler's
   __linux__ must not pull the Linux clock into them. */
#if defined(__linux__) && !defined(VUDARIDO_FREESTANDING)
#include <time.h>
/* Whole seconds of the monotonic clock: a step of the calendar clock must
   neither end a wait early nor stretch it. */
static inline DWORD DirectSeconds(void) {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return (DWORD)Now.tv_sec;
}
#else
/* Whole seconds of a monotonic source, from the platform layer. */
DWORD DirectSeconds(void);
#endif

#if VUDARIDO_X86_PORTS
#define VUDARIDO_LIKELY(x) __builtin_expect(!!(x), 1)
/* The processor's IN and OUT: the only code that reaches real ports. */
static inline BYTE X86In8(WORD Port) {
  BYTE Value;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(Port));
  return Value;
}
static inline void X86Out8(WORD Port, BYTE Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port));
}
static inline BYTE PortRead8(WORD Port) {
  if (VUDARIDO_LIKELY(g_PortsDirect))
    return X86In8(Port);
  return BackendRead8(Port);
}
static inline void PortWrite8(WORD Port, BYTE Value) {
  if (VUDARIDO_LIKELY(g_PortsDirect)) {
    X86Out8(Port, Value);
    return;
  }
  BackendWrite8(Port, Value);
}
static inline DWORD Sec(void) {
  if (VUDARIDO_LIKELY(g_PortsDirect))
    return DirectSeconds();
  return BackendSeconds();
}
#else
static inline BYTE PortRead8(WORD Port) { return BackendRead8(Port); }
static inline void PortWrite8(WORD Port, BYTE Value) { BackendWrite8(Port, Value); }
static inline DWORD Sec(void) { return BackendSeconds(); }
#endif

#endif
