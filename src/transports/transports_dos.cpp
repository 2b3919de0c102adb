// The transports of the DOS build: the KCS ports and the simulated BMC of --sim (no OS device).
#include "transports/kcs/transport_kcs.h"

const Transport_T *const TRANSPORTS[] = {&KCS_TRANSPORT, &SIM_TRANSPORT, NULL};

/* No other entry can carry the requests when the ports are refused. */
const Transport_T *PortsGiveWay(const PortAccessError_T *pRefusal) {
  (void)pRefusal;
  return NULL;
}
