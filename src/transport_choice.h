// Which transport carries the FRU requests, chosen once before the first one.
#ifndef VUDARIDO_TRANSPORT_CHOICE_H
#define VUDARIDO_TRANSPORT_CHOICE_H

#include "types.h"

/* With Kernel (--kernel): the kernel's IPMI device, opened by the first
   request. Otherwise the KCS ports, unless the platform will not give them
   (a kernel driver holds them, raw port access is refused, or there is no
   port space) and the kernel's IPMI device opens: then the requests go
   through the device, and one line on standard error says so. When neither
   can be had the ports stay chosen, and the first request fails with a reason
   that names both refusals. Nothing is sent to the BMC here. */
void ChooseTransport(BOOL Kernel);

#endif
