// The KCS ports as transports: "kcs" (the machine's interface) and "sim"
// (the simulated BMC of --sim, reached through the same ports). Both open the
// back end (backend.h) and take the interface's lock; the exchange is the KCS
// module's SendMessage and GetMessage.
#ifndef VUDARIDO_TRANSPORT_KCS_H
#define VUDARIDO_TRANSPORT_KCS_H

#include "platform/io_access.h"
#include "transports/transport.h"

extern const Transport_T KCS_TRANSPORT;
extern const Transport_T SIM_TRANSPORT;

/* The back end of the run (pParams->SimFile: the simulated BMC, else the
   real ports), locked: 1, or 0 with the reason on standard error. The entries
   that reach the BMC some other way still hold the interface this way. */
INT16 TransportBackendOpen(const TransportParams_T *pParams);
/* Releases it (storing a simulated area back): 1, or 0 with the reason. */
INT16 TransportBackendClose(void);

/* Each build's table says whether another of its entries takes over when
   the ports were refused (*pRefusal) when the run opened: the entry that
   carries the requests instead, its switch said on standard error, or null
   to stay on the ports (the first request then fails with the reason). */
const Transport_T *PortsGiveWay(const PortAccessError_T *pRefusal);

#endif
