// The transports of the Linux build. Adding one is a row here and a file
// that defines its entry (transport.h), listed in the Linux build.
#include <stdio.h>

#include "reports/port_words.h"
#include "reports/reason_text.h"
#include "reports/reasons.h"
#include "transports/kcs/transport_kcs.h"
#include "transports/kernel/transport_kernel.h"
#include "transports/lan/transport_lan.h"

static const Transport_T *const ENTRIES[] = {&KCS_TRANSPORT, &KERNEL_TRANSPORT, &LAN_TRANSPORT,
                                             NULL};
const TransportBuild_T TRANSPORT_BUILD = {ENTRIES};

/* Refused ports give way to the kernel's IPMI device when it opens. */
BOOL PortsGiveWay(const PortAccessError_T *pRefusal, WORD DataPort, WORD CmdPort,
                  const struct IpmiDevFailure_T **ppStandIn) {
  char Why[REASON_TEXT];
  TransportState_T *pKernel = KernelStandIn(ppStandIn);
  if (pKernel == NULL)
    return 0;
  *ppStandIn = NULL;
  PortSwitchWords(pRefusal, DataPort, CmdPort, Why, sizeof Why);
  ReportNote("%s; going through the kernel's IPMI device %s instead", Why,
             KernelDevicePath(pKernel));
  TransportHandOver(&KERNEL_TRANSPORT, pKernel);
  return 1;
}
