// The transports of the UEFI build: the KCS ports only (no simulated BMC, no
// OS device).
#include "transports/kcs/transport_kcs.h"

static const Transport_T *const ENTRIES[] = {&KCS_TRANSPORT, NULL};
const TransportBuild_T TRANSPORT_BUILD = {ENTRIES};

/* No other entry can carry the requests when the ports are refused. */
BOOL PortsGiveWay(const PortAccessError_T *, WORD, WORD, const struct IpmiDevFailure_T **) {
  return 0;
}
