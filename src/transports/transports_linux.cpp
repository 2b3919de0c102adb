// The transports of the Linux build. Adding one is a row here and a file
// that defines its entry (transport.h), listed in the Linux build.
#include "transports/kcs/transport_kcs.h"
#include "transports/kernel/transport_kernel.h"
#include "transports/lan/transport_lan.h"

const Transport_T *const TRANSPORTS[] = {&KCS_TRANSPORT, &KERNEL_TRANSPORT, &SIM_TRANSPORT,
                                         &LAN_TRANSPORT, NULL};

/* Refused ports give way to the kernel's IPMI device when it opens. */
const Transport_T *PortsGiveWay(const PortAccessError_T *pRefusal) {
  return KernelTakesOver(pRefusal);
}
