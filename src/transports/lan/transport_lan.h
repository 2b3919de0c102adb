// The network transport's table entry: the FRU requests to a BMC over its
// LAN port (IPMI 2.0 RMCP+, src/lan/). Linux only.
#ifndef VUDARIDO_TRANSPORT_LAN_H
#define VUDARIDO_TRANSPORT_LAN_H

#include "transports/transport.h"

extern const Transport_T LAN_TRANSPORT;

#endif
