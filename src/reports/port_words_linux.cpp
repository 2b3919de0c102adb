// The Linux platform's words for its refusals: the KCS ports (who holds them
// in /proc/ioports, raw access and lockdown) and the kernel's IPMI device
// (the modules that make it). The advice here is Linux's and goes into no
// other build.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/ipmi_dev.h"
#include "reports/port_words.h"

enum { WORDS_PART = 384 };

static const char *SystemErrorText(int Errno) { return strerror(Errno); }

/* What is wrong with the kernel's IPMI device when it cannot be opened. */
static void DeviceOpenFact(const IpmiDevFailure_T *f, char *Text, size_t Size) {
  if (f->Kind == IPMI_DEV_FAIL_NO_DEVICE)
    snprintf(Text, Size, "the kernel's IPMI device is missing (none of %s, %s, %s)",
             IPMI_DEV_PATHS[0], IPMI_DEV_PATHS[1], IPMI_DEV_PATHS[2]);
  else
    snprintf(Text, Size, "the kernel's IPMI device %s cannot be opened (%s)", f->Path,
             SystemErrorText(f->Errno));
}

static BOOL NeedsRoot(int Errno) { return Errno == EACCES || Errno == EPERM; }

/* Why the kernel's IPMI device cannot be used, with what would help. */
static void DeviceOpenWords(const IpmiDevFailure_T *f, char *Text, size_t Size) {
  char Fact[WORDS_PART / 2];
  DeviceOpenFact(f, Fact, sizeof Fact);
  if (f->Kind == IPMI_DEV_FAIL_NO_DEVICE)
    snprintf(Text, Size,
             "%s; load the modules ipmi_si and ipmi_devintf (modprobe -a ipmi_si ipmi_devintf)",
             Fact);
  else
    snprintf(Text, Size, "%s%s", Fact, NeedsRoot(f->Errno) ? "; run as root" : "");
}

/* Whether the driver that holds a port is one of the kernel's IPMI drivers
   (ipmi_si and its kin): then the ports are right and that driver is in the
   way. Any other owner (the keyboard at 0x60, the clock at 0x70) means the
   ports named are not a BMC's. */
static BOOL IpmiDriverOwns(const PortAccessError_T *pRefusal) {
  return strncmp(pRefusal->owner, "ipmi", 4) == 0;
}

/* Why the platform refused the ports, without advice. */
static void PortRefusalFact(const PortAccessError_T *pAccess, WORD DataPort, WORD CmdPort,
                            char *Text, size_t Size) {
  switch (pAccess->result) {
  case PORT_ACCESS_DENIED:
    if (pAccess->sysErrno == ENOSYS)
      snprintf(Text, Size,
               "this kernel offers no raw I/O port access (ioperm: %s), as in a container or "
               "sandbox",
               SystemErrorText(pAccess->sysErrno));
    else
      snprintf(Text, Size, "the OS refused access to I/O ports 0x%03X and 0x%03X (%s)",
               (unsigned)DataPort, (unsigned)CmdPort, SystemErrorText(pAccess->sysErrno));
    break;
  case PORT_ACCESS_CLAIMED:
    if (IpmiDriverOwns(pAccess))
      snprintf(Text, Size,
               "I/O port 0x%03X belongs to the kernel driver '%s' (%s in /proc/ioports)",
               (unsigned)pAccess->port, pAccess->owner, pAccess->region);
    else
      snprintf(Text, Size,
               "I/O port 0x%03X belongs to the device '%s' (%s in /proc/ioports), not to a BMC: "
               "the ports look mistyped (check -p1/-p2)",
               (unsigned)pAccess->port, pAccess->owner, pAccess->region);
    break;
  case PORT_ACCESS_NOT_X86:
    snprintf(Text, Size, "this machine has no x86 I/O port space");
    break;
  default:
    snprintf(Text, Size, "no port back end is selected");
    break;
  }
}

/* What would get the ports. */
static void PortAdvice(const PortAccessError_T *pAccess, char *Text, size_t Size) {
  Text[0] = 0;
  switch (pAccess->result) {
  case PORT_ACCESS_DENIED:
    snprintf(Text, Size, "%s",
             pAccess->sysErrno == ENOSYS
                 ? "run on the machine itself, or use --sim FILE"
                 : "run as root, and note that kernel lockdown (Secure Boot) forbids raw port "
                   "access");
    break;
  case PORT_ACCESS_CLAIMED:
    if (IpmiDriverOwns(pAccess))
      snprintf(Text, Size,
               "two drivers on one KCS interface corrupt each other's transfers, so unload it "
               "first (for example: modprobe -r %s)",
               pAccess->owner);
    break;
  case PORT_ACCESS_NOT_X86:
    snprintf(Text, Size, "use --sim FILE");
    break;
  default:
    break;
  }
}

/* A refusal of the ports. When the kernel's IPMI device was tried in their
   place and could not be had either, both facts, and what would get either;
   ports that look mistyped need no device. */
void PortRefusalWords(const PortAccessError_T *pAccess, WORD DataPort, WORD CmdPort, char *Text,
                      size_t Size, const IpmiDevFailure_T *pDevice) {
  static const IpmiDevFailure_T kNoneTried = {};
  if (pDevice == NULL)
    pDevice = &kNoneTried;
  char Advice[WORDS_PART];
  char Ports[WORDS_PART];
  char Device[WORDS_PART / 2];
  BOOL Mistyped = pAccess->result == PORT_ACCESS_CLAIMED && !IpmiDriverOwns(pAccess);
  PortRefusalFact(pAccess, DataPort, CmdPort, Ports, sizeof Ports);
  if ((pDevice->Kind != IPMI_DEV_FAIL_NO_DEVICE && pDevice->Kind != IPMI_DEV_FAIL_OPEN) ||
      Mistyped) {
    PortAdvice(pAccess, Advice, sizeof Advice);
    snprintf(Text, Size, "%s%s%s", Ports, Advice[0] ? "; " : "", Advice);
    return;
  }
  DeviceOpenFact(pDevice, Device, sizeof Device);
  if (pDevice->Kind == IPMI_DEV_FAIL_OPEN)
    snprintf(Advice, sizeof Advice, "%s", NeedsRoot(pDevice->Errno) ? "run as root" : "");
  else if (pAccess->result == PORT_ACCESS_CLAIMED)
    snprintf(Advice, sizeof Advice,
             "load ipmi_devintf to go through that driver (modprobe ipmi_devintf), or unload the "
             "driver (modprobe -r %s): two drivers on one KCS interface corrupt each other's "
             "transfers",
             pAccess->owner);
  else
    snprintf(Advice, sizeof Advice,
             "load ipmi_si and ipmi_devintf to go through the kernel's driver (modprobe -a "
             "ipmi_si ipmi_devintf), or run as root on a kernel without lockdown (Secure Boot) "
             "for raw port access");
  snprintf(Text, Size, "%s, and %s%s%s", Ports, Device, Advice[0] ? "; " : "", Advice);
}

/* A failed exchange through the kernel's IPMI device. */
void IpmiDevFailureWords(const IpmiDevFailure_T *f, char *Text, size_t Size) {
  char Dropped[96] = "";
  if (f->Dropped != 0)
    snprintf(Dropped, sizeof Dropped, "; %lu message%s that did not answer it %s dropped",
             (unsigned long)f->Dropped, f->Dropped == 1 ? "" : "s",
             f->Dropped == 1 ? "was" : "were");
  switch (f->Kind) {
  case IPMI_DEV_FAIL_NO_DEVICE:
  case IPMI_DEV_FAIL_OPEN: {
    char Why[WORDS_PART];
    DeviceOpenWords(f, Why, sizeof Why);
    snprintf(Text, Size, "nothing was sent: %s", Why);
    break;
  }
  case IPMI_DEV_FAIL_SEND:
    snprintf(Text, Size, "%s refused the request (IPMICTL_SEND_COMMAND: %s)", f->Path,
             SystemErrorText(f->Errno));
    break;
  case IPMI_DEV_FAIL_POLL:
    snprintf(Text, Size, "waiting for the answer on %s failed (poll: %s)%s", f->Path,
             SystemErrorText(f->Errno), Dropped);
    break;
  case IPMI_DEV_FAIL_RECEIVE:
    snprintf(Text, Size, "reading the answer from %s failed (IPMICTL_RECEIVE_MSG_TRUNC: %s)%s",
             f->Path, SystemErrorText(f->Errno), Dropped);
    break;
  case IPMI_DEV_FAIL_TIMED_OUT:
    snprintf(Text, Size, "no answer came through %s within %d seconds%s", f->Path,
             (int)IPMI_DEV_WAIT_SECONDS, Dropped);
    break;
  case IPMI_DEV_FAIL_BUFFER_FULL:
    snprintf(Text, Size, "the answer through %s carried more data bytes than this request allows",
             f->Path);
    break;
  case IPMI_DEV_FAIL_SHORT_ANSWER:
    snprintf(Text, Size, "the answer through %s carried no completion code", f->Path);
    break;
  default:
    snprintf(Text, Size, "kernel IPMI device failure %lu", (unsigned long)f->Code);
    break;
  }
}

/* Why the ports gave way to the kernel's IPMI device: the first half of the
   switch's line. */
void PortSwitchWords(const PortAccessError_T *pRefusal, WORD DataPort, WORD CmdPort, char *Text,
                     size_t Size) {
  switch (pRefusal->result) {
  case PORT_ACCESS_CLAIMED:
    if (IpmiDriverOwns(pRefusal))
      snprintf(Text, Size, "I/O port 0x%03X belongs to the kernel driver '%s'",
               (unsigned)pRefusal->port, pRefusal->owner);
    else
      snprintf(Text, Size,
               "I/O port 0x%03X belongs to the device '%s', not to a BMC (the ports look "
               "mistyped)",
               (unsigned)pRefusal->port, pRefusal->owner);
    break;
  case PORT_ACCESS_DENIED:
    snprintf(Text, Size, "the OS refused raw access to I/O ports 0x%03X and 0x%03X (%s)",
             (unsigned)DataPort, (unsigned)CmdPort, SystemErrorText(pRefusal->sysErrno));
    break;
  default:
    snprintf(Text, Size, "this machine has no x86 I/O port space");
    break;
  }
}
