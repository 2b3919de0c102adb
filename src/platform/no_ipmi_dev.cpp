// The pre-OS builds have no kernel IPMI device (no OS): --kernel finds
// no device, and the requests always go over the KCS ports.
#include "linux_ipmi_dev.h"

BOOL IPMI_DEV_TRANSPORT = 0;
const char *const IPMI_DEV_PATHS[3] = {"/dev/ipmi0", "/dev/ipmi/0", "/dev/ipmidev/0"};
IpmiDevFailure_T IPMI_DEV_LastFailure;

static DWORD NoDevice(void) {
  IPMI_DEV_LastFailure.Code = IPMI_DEV_ERROR;
  IPMI_DEV_LastFailure.Kind = IPMI_DEV_FAIL_NO_DEVICE;
  return IPMI_DEV_ERROR;
}

DWORD IpmiDevOpen(void) { return NoDevice(); }
void IpmiDevClose(void) {}
const char *IpmiDevPath(void) { return NULL; }

DWORD IpmiDevSendMessage(BYTE NetFn, BYTE LUN, BYTE Cmd, BYTE *Data, DWORD DataLen) {
  (void)LUN;
  (void)Data;
  (void)DataLen;
  NoDevice();
  IPMI_DEV_LastFailure.NetFn = NetFn;
  IPMI_DEV_LastFailure.Cmd = Cmd;
  return IPMI_DEV_ERROR;
}

DWORD IpmiDevGetMessage(BYTE *NetFn, BYTE *LUN, BYTE *Cmd, BYTE *CompletionCode, BYTE *Data,
                        DWORD *DataLen) {
  (void)NetFn;
  (void)LUN;
  (void)Cmd;
  (void)CompletionCode;
  (void)Data;
  (void)DataLen;
  return NoDevice();
}

void IpmiDevReset(void) {
  IPMI_DEV_TRANSPORT = 0;
  IPMI_DEV_LastFailure = IpmiDevFailure_T();
}
