// What each platform says about its own refusals, so that a build carries
// only the advice that applies to it (the Linux words name modprobe and
// /proc/ioports; the pre-OS builds' do not).
#ifndef VUDARIDO_TRANSPORT_WORDS_H
#define VUDARIDO_TRANSPORT_WORDS_H

#include <stddef.h>

#include "io_access.h"

struct IpmiDevFailure_T;

/* Why the platform refused the ports DataPort and CmdPort (*pRefusal), with
   what would help there, into Text; pStandIn: why the kernel's IPMI device,
   tried in their place, could not be had either (Linux), or null. */
void PortRefusalWords(const PortAccessError_T *pRefusal, WORD DataPort, WORD CmdPort, char *Text,
                      size_t Size, const struct IpmiDevFailure_T *pStandIn);

/* Linux only: a failure of the kernel's IPMI device (*pFailure), and why the
   refused ports gave way to it. */
void IpmiDevFailureWords(const struct IpmiDevFailure_T *pFailure, char *Text, size_t Size);
void PortSwitchWords(const PortAccessError_T *pRefusal, WORD DataPort, WORD CmdPort, char *Text,
                     size_t Size);

#endif
