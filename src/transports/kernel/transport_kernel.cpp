#include "transports/kernel/transport_kernel.h"

#include "platform/backend.h"
#include "platform/ipmi_dev.h"
#include "reports/port_words.h"
#include "reports/reasons.h"

namespace {

struct KernelState {
  IpmiDev_T Device;
};

/* One run at a time. */
KernelState g_State;

KernelState *Of(const TransportState_T *pState) { return (KernelState *)pState; }

/* The device is opened by the first request; the back end is opened all the
   same, for the interface's lock. */
TransportState_T *KernelOpen(const void *pSettings) {
  const KernelSettings_T *pKernel = (const KernelSettings_T *)pSettings;
  BackendResult_T Result;
  IpmiDevInit(&g_State.Device);
  if (!BackendOpen(NULL, pKernel->LockPorts[0], pKernel->LockPorts[1], &Result)) {
    ReportBackendFailure(NULL, &Result);
    return nullptr;
  }
  return &g_State;
}

ACCESN_STATUS KernelExchange(TransportState_T *pState, const SystemIfcReq_T *pReq,
                             BYTE *pCompletionCode, BYTE *pData, INT16 *pDataLen) {
  IpmiDev_T *pDev = &Of(pState)->Device;
  BYTE NetFn, LUN, Cmd;
  DWORD DataLen = (DWORD)*pDataLen;
  /* A controller behind the BMC is the driver's to bridge to. */
  BYTE Address = pReq->rsSa != BMC_SLAVE_ADDR ? pReq->rsSa : 0;
  if (IpmiDevSendMessageTo(pDev, Address, pReq->busType, pReq->netFn, pReq->rsLun, pReq->cmdType,
                           pReq->data, (DWORD)pReq->dataLength) != IPMI_DEV_OK)
    return ACCESN_ERROR;
  if (IpmiDevGetMessage(pDev, &NetFn, &LUN, &Cmd, pCompletionCode, pData, &DataLen) != IPMI_DEV_OK)
    return ACCESN_ERROR;
  *pDataLen = (INT16)DataLen;
  return ACCESN_OK;
}

INT16 KernelClose(TransportState_T *pState) {
  BackendResult_T Result;
  INT16 Closed = BackendClose(&Result);
  if (!Closed)
    ReportBackendFailure(NULL, &Result);
  IpmiDevClose(&Of(pState)->Device);
  return Closed;
}

ReasonTag_T KernelDescribeFailure(const TransportState_T *pState, char *Text, size_t Size) {
  const IpmiDevFailure_T *f = &Of(pState)->Device.LastFailure;
  IpmiDevFailureWords(f, Text, Size);
  if (f->Kind == IPMI_DEV_FAIL_BUFFER_FULL || f->Kind == IPMI_DEV_FAIL_SHORT_ANSWER)
    return ReasonOf(REASON_BMC_ANSWER);
  return ReasonWithErrno(REASON_KERNEL_DEVICE, f->Errno);
}

} // namespace

TransportState_T *KernelStandIn(const IpmiDevFailure_T **ppFailure) {
  IpmiDevInit(&g_State.Device);
  *ppFailure = &g_State.Device.LastFailure;
  if (IpmiDevOpen(&g_State.Device) != IPMI_DEV_OK)
    return nullptr;
  return &g_State;
}

const char *KernelDevicePath(const TransportState_T *pState) { return Of(pState)->Device.Path; }

const Transport_T KERNEL_TRANSPORT = {
    "kernel",    "BMC (or its kernel driver)", KernelOpen, KernelExchange,
    KernelClose, KernelDescribeFailure,        nullptr};
