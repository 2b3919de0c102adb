// The words of a build's refusals of the ports and of the OS's IPMI device,
// one file per platform (port_words_linux.cpp, port_words_preos.cpp), so
// that a build carries only the advice that applies to it (the Linux words
// name modprobe and /proc/ioports; the pre-OS builds' do not).
#ifndef VUDARIDO_PORT_WORDS_H
#define VUDARIDO_PORT_WORDS_H

#include <stddef.h>

#include "platform/io_access.h"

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
