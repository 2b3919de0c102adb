#include "transports/kernel/transport_kernel.h"

#include "platform/linux/linux_ipmi_dev.h"
#include "platform/transport_words.h"
#include "reports/reason_text.h"
#include "reports/reasons.h"
#include "transports/kcs/KCS.h"
#include "transports/kcs/transport_kcs.h"

const Transport_T *KernelTakesOver(const PortAccessError_T *pRefusal) {
  char Why[REASON_TEXT];
  if (IpmiDevOpen() != IPMI_DEV_OK)
    return NULL;
  PortSwitchWords(pRefusal, KCS_BMC_DATA, KCS_BMC_CMD_STATUS, Why, sizeof Why);
  ReportNote("%s; going through the kernel's IPMI device %s instead", Why, IpmiDevPath());
  return &KERNEL_TRANSPORT;
}

/* The device is opened by the first request; the back end is opened all the
   same, for the interface's lock. */
static ACCESN_STATUS KernelExchange(const SystemIfcReq_T *pReq, BYTE *pCompletionCode, BYTE *pData,
                                    INT16 *pDataLen) {
  BYTE NetFn, LUN, Cmd;
  DWORD DataLen = (DWORD)*pDataLen;
  if (IpmiDevSendMessage(pReq->netFn, pReq->rsLun, pReq->cmdType, pReq->data,
                         (DWORD)pReq->dataLength) != IPMI_DEV_OK)
    return ACCESN_ERROR;
  if (IpmiDevGetMessage(&NetFn, &LUN, &Cmd, pCompletionCode, pData, &DataLen) != IPMI_DEV_OK)
    return ACCESN_ERROR;
  *pDataLen = (INT16)DataLen;
  return ACCESN_OK;
}

static INT16 KernelClose(void) {
  INT16 Closed = TransportBackendClose();
  IpmiDevClose();
  return Closed;
}

static ReasonTag_T KernelDescribeFailure(char *Text, size_t Size) {
  IpmiDevFailureWords(Text, Size);
  const IpmiDevFailure_T *f = &IPMI_DEV_LastFailure;
  if (f->Kind == IPMI_DEV_FAIL_BUFFER_FULL || f->Kind == IPMI_DEV_FAIL_SHORT_ANSWER)
    return ReasonOf(REASON_BMC_ANSWER);
  return ReasonWithErrno(REASON_KERNEL_DEVICE, f->Errno);
}

const Transport_T KERNEL_TRANSPORT = {
    "kernel",    "BMC (or its kernel driver)", TransportBackendOpen, KernelExchange,
    KernelClose, KernelDescribeFailure,        IpmiDevReset,         NULL};
