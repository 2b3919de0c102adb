// The transports of the UEFI build: the KCS ports only (no simulated BMC, no OS device).
#include "transports/kcs/transport_kcs.h"

const Transport_T *const TRANSPORTS[] = {&KCS_TRANSPORT, NULL};

/* No other entry can carry the requests when the ports are refused. */
const Transport_T *PortsGiveWay(const PortAccessError_T *pRefusal) {
  (void)pRefusal;
  return NULL;
}
