// The OS's IPMI device (platform/ipmi_dev.h) as the "kernel"
// transport; part of the Linux build only.
#ifndef VUDARIDO_TRANSPORT_KERNEL_H
#define VUDARIDO_TRANSPORT_KERNEL_H

#include "transports/transport.h"

struct IpmiDevFailure_T;

/* The kernel entry's settings: the two port numbers that name the
   machine's interface locks (interface_lock.h), which the run holds so that
   no other run drives the same BMC meanwhile. */
typedef struct KernelSettings_T {
  WORD LockPorts[2];
} KernelSettings_T;

extern const Transport_T KERNEL_TRANSPORT;

/* The run holds the machine's interface already (another entry opened the
   back end and its lock): the device, opened now, carries the requests in
   that entry's place, and the entry's close releases the back end. Its
   state, or null when the device cannot be opened (nothing said), with
   *ppFailure why. */
TransportState_T *KernelStandIn(const struct IpmiDevFailure_T **ppFailure);
/* The device a state opened, or null. */
const char *KernelDevicePath(const TransportState_T *pState);

#endif
