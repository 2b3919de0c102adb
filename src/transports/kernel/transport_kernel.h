// The kernel's IPMI device (platform/linux_ipmi_dev.h) as the "kernel"
// transport; part of the Linux build only.
#ifndef VUDARIDO_TRANSPORT_KERNEL_H
#define VUDARIDO_TRANSPORT_KERNEL_H

#include "platform/io_access.h"
#include "transports/transport.h"

extern const Transport_T KERNEL_TRANSPORT;

/* The ports were refused (*pRefusal): when the kernel's IPMI device opens,
   one line on standard error says so and the entry is returned; else null
   (the first request fails on the ports, and its reason names both). */
const Transport_T *KernelTakesOver(const PortAccessError_T *pRefusal);

#endif
