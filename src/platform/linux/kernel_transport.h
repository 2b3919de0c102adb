// The kernel's IPMI device (linux_ipmi_dev.h) as the "kernel" transport.
#ifndef VUDARIDO_KERNEL_TRANSPORT_H
#define VUDARIDO_KERNEL_TRANSPORT_H

#include "../../transport.h"

extern const Transport_T KERNEL_TRANSPORT;

#endif
