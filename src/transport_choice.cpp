#include "transport_choice.h"

#include "KCS.h"
#include "platform/io_access.h"
#include "platform/linux_ipmi_dev.h"
#include "reasons.h"

void ChooseTransport(BOOL Kernel) {
  PortAccessError_T Refusal = {};
  if (Kernel) {
    IPMI_DEV_TRANSPORT = 1;
    return;
  }
  switch (PortAccessAcquire(KCS_BMC_DATA, KCS_BMC_CMD_STATUS, &Refusal)) {
  case PORT_ACCESS_CLAIMED:
  case PORT_ACCESS_DENIED:
  case PORT_ACCESS_NOT_X86:
    break;
  default:
    return; // the ports are ours (or no back end: the request says so)
  }
  if (IpmiDevOpen() != IPMI_DEV_OK)
    return; // the first request fails on the ports; its reason adds this one
  IPMI_DEV_TRANSPORT = 1;
  ReportTransportSwitch(&Refusal, IpmiDevPath());
}
