// The platform seam: byte access to 16-bit I/O ports and a seconds clock.
//
// One back end (real ports or the simulated BMC) is chosen once at start-up
// and held in a single process-wide record. Only the KCS transport calls
// PortRead8/PortWrite8/Sec/PortAccessAcquire; the front end only selects the
// back end.
#ifndef VUDARIDO_PORT_IO_H
#define VUDARIDO_PORT_IO_H

#include "../types.h"

/* Why a back end refused access to the ports. */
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
  char owner[64];  /* /proc/ioports owner of a claimed region */
  char region[32]; /* the claimed region, as "0ca2-0ca3" */
} PortAccessError_T;

typedef struct PlatformBackend_T {
  const char *name;
  BYTE (*read8)(WORD port);
  void (*write8)(WORD port, BYTE value);
  DWORD (*sec)(void); /* whole seconds of a monotonic time base */
  /* Asks for access to exactly these two ports; PORT_ACCESS_OK or a reason
     filled into *pError. Nothing is written to any port. */
  INT16 (*acquire)(WORD dataPort, WORD cmdPort, PortAccessError_T *pError);
} PlatformBackend_T;

/* The back end in use; null until one is selected. */
extern const PlatformBackend_T *g_pPlatform;

void PlatformSelect(const PlatformBackend_T *pBackend);
const PlatformBackend_T *LinuxPortsBackend(void);

/* Whether the text of /proc/ioports shows a driver's region covering `port`
   (entries that only describe the hardware, such as bus windows and the
   firmware's description of the BMC, aside); fills owner, region and port of
   *pError when it does. */
bool FindIoportsClaim(const char *ioports, WORD port, PortAccessError_T *pError);

/* 1 while the real back end is selected (set by PlatformSelect). */
extern BOOL g_PortsDirect;

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#define VUDARIDO_INLINE_PORTS 1
#include <time.h>
/* Real ports are the case that has to be fast; the simulator is for tests. */
#define VUDARIDO_LIKELY(x) __builtin_expect(!!(x), 1)

/* Whole seconds of the monotonic clock: a step of the calendar clock must
   neither end a wait early nor stretch it. */
static inline DWORD MonotonicSeconds(void) {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return (DWORD)Now.tv_sec;
}
#else
#define VUDARIDO_INLINE_PORTS 0
#endif

/* Port access and the clock lie on the path of every KCS handshake. With the
   real back end they compile to bare IN/OUT instructions and one clock call:
   a call through the back-end record for each access costs, under a VM's
   instruction emulation, about a fifth of the emulated access itself. A
   caller that polls takes PortsDirect() once per phase and passes it to the
   ...On forms, so that a poll does not reload it at every access. */
static inline BOOL PortsDirect(void) { return g_PortsDirect; }

static inline BYTE PortRead8On(BOOL Direct, WORD Port) {
#if VUDARIDO_INLINE_PORTS
  if (VUDARIDO_LIKELY(Direct)) {
    BYTE Value;
    __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(Port));
    return Value;
  }
#else
  (void)Direct;
#endif
  return g_pPlatform->read8(Port);
}

static inline void PortWrite8On(BOOL Direct, WORD Port, BYTE Value) {
#if VUDARIDO_INLINE_PORTS
  if (VUDARIDO_LIKELY(Direct)) {
    __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port));
    return;
  }
#else
  (void)Direct;
#endif
  g_pPlatform->write8(Port, Value);
}

static inline DWORD SecOn(BOOL Direct) {
#if VUDARIDO_INLINE_PORTS
  if (VUDARIDO_LIKELY(Direct))
    return MonotonicSeconds();
#else
  (void)Direct;
#endif
  return g_pPlatform->sec();
}

static inline BYTE PortRead8(WORD Port) { return PortRead8On(g_PortsDirect, Port); }
static inline void PortWrite8(WORD Port, BYTE Value) { PortWrite8On(g_PortsDirect, Port, Value); }
static inline DWORD Sec(void) { return SecOn(g_PortsDirect); }

INT16 PortAccessAcquire(WORD DataPort, WORD CmdPort, PortAccessError_T *pError);

#endif
