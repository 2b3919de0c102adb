// The KCS ports as the "kcs" transport: the machine's interface, or the
// simulated BMC of --sim reached through the same ports. The entry opens
// the back end (backend.h) and takes the interface's lock; the exchange is
// the KCS module's SendMessage and GetMessage.
#ifndef VUDARIDO_TRANSPORT_KCS_H
#define VUDARIDO_TRANSPORT_KCS_H

#include "platform/io_access.h"
#include "transports/transport.h"

/* The kcs entry's settings: the --sim file, or null for the real back end.
   The two ports are the KCS module's globals, which main writes. */
typedef struct KcsSettings_T {
  const char *SimFile;
} KcsSettings_T;

extern const Transport_T KCS_TRANSPORT;

/* The entry's one state (one run at a time), the session's at start-up. */
extern struct KcsState g_KcsState;
/* It cleared, as before any open; its record the KCS module's in use. */
TransportState_T *KcsStartState(void);

struct IpmiDevFailure_T;

/* Each build's table says whether another of its entries takes over when the
   platform refused the ports DataPort and CmdPort (*pRefusal) as the run
   opened, the back end open and locked: 1 when one did (it made itself the
   session's with TransportHandOver, its switch said on standard error, and
   the back end is its to close); else 0, the requests staying on the ports
   (the first then fails with the reason), with *ppStandIn the failure of the
   entry tried in their place, or null when none was tried. */
BOOL PortsGiveWay(const PortAccessError_T *pRefusal, WORD DataPort, WORD CmdPort,
                  const struct IpmiDevFailure_T **ppStandIn);

#endif
