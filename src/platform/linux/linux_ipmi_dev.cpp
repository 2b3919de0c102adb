// The Linux kernel's IPMI device, the contract of platform/ipmi_dev.h.
#include "platform/ipmi_dev.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/ipmi.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <array>

const char *const IPMI_DEV_PATHS[3] = {"/dev/ipmi0", "/dev/ipmi/0", "/dev/ipmidev/0"};

namespace {

int RealOpen(const char *Path) { return open(Path, O_RDWR | O_CLOEXEC); }
int RealClose(int Fd) { return close(Fd); }
int RealIoctl(int Fd, unsigned long Request, void *Arg) { return ioctl(Fd, Request, Arg); }
int RealPoll(int Fd, int TimeoutMs) {
  struct pollfd Watch = {Fd, POLLIN, 0};
  return poll(&Watch, 1, TimeoutMs);
}
uint64_t RealNowMs() {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return (uint64_t)Now.tv_sec * 1000 + (uint64_t)Now.tv_nsec / 1000000;
}

const IpmiDevOps_T kRealOps = {RealOpen, RealClose, RealIoctl, RealPoll, RealNowMs};
const IpmiDevOps_T *g_Ops = &kRealOps;

// The responder's answer to a request carries the request's NetFn + 1.
constexpr BYTE kResponseNetFnBit = 0x01;
constexpr uint64_t kWaitMs = (uint64_t)IPMI_DEV_WAIT_SECONDS * 1000;

DWORD Fail(IpmiDev_T *pDev, BYTE Kind, DWORD Code, int Errno, DWORD Dropped = 0) {
  IpmiDevFailure_T &f = pDev->LastFailure;
  f.Code = Code;
  f.Kind = Kind;
  f.Errno = Errno;
  f.Path = pDev->Path;
  f.NetFn = pDev->NetFn;
  f.Cmd = pDev->Cmd;
  f.Dropped = Dropped;
  return Code;
}

// The answer of a bridged request comes from the controller's IPMB address.
bool FromTheController(const IpmiDev_T *pDev, const struct ipmi_addr &From) {
  if (pDev->Address == 0)
    return From.addr_type == IPMI_SYSTEM_INTERFACE_ADDR_TYPE;
  struct ipmi_ipmb_addr Ipmb;
  memcpy(&Ipmb, &From, sizeof Ipmb);
  return Ipmb.addr_type == IPMI_IPMB_ADDR_TYPE && Ipmb.slave_addr == pDev->Address &&
         Ipmb.channel == pDev->Channel;
}

bool IsTheAnswer(const IpmiDev_T *pDev, const struct ipmi_recv &Msg, const struct ipmi_addr &From) {
  return Msg.recv_type == IPMI_RESPONSE_RECV_TYPE && Msg.msgid == pDev->MsgId &&
         Msg.msg.netfn == (pDev->NetFn | kResponseNetFnBit) && Msg.msg.cmd == pDev->Cmd &&
         FromTheController(pDev, From);
}

} // namespace

void IpmiDevInit(IpmiDev_T *pDev) {
  memset(pDev, 0, sizeof *pDev);
  pDev->Fd = -1;
  pDev->NextMsgId = 1;
}

DWORD IpmiDevOpen(IpmiDev_T *pDev) {
  if (pDev->Fd >= 0)
    return IPMI_DEV_OK;
  const char *Existing = nullptr;
  int ExistingErrno = 0;
  for (const char *Path : IPMI_DEV_PATHS) {
    int Fd = g_Ops->open(Path);
    if (Fd >= 0) {
      pDev->Fd = Fd;
      pDev->Path = Path;
      return IPMI_DEV_OK;
    }
    if (errno != ENOENT && !Existing) {
      Existing = Path;
      ExistingErrno = errno;
    }
  }
  pDev->Path = Existing;
  if (!Existing)
    return Fail(pDev, IPMI_DEV_FAIL_NO_DEVICE, IPMI_DEV_ERROR, ENOENT);
  DWORD Code = Fail(pDev, IPMI_DEV_FAIL_OPEN, IPMI_DEV_ERROR, ExistingErrno);
  pDev->Path = nullptr;
  return Code;
}

void IpmiDevClose(IpmiDev_T *pDev) {
  if (pDev->Fd >= 0)
    g_Ops->close(pDev->Fd);
  pDev->Fd = -1;
  pDev->Path = nullptr;
  pDev->Pending = false;
}

DWORD IpmiDevSendMessage(IpmiDev_T *pDev, BYTE NetFn, BYTE LUN, BYTE Cmd, BYTE *Data,
                         DWORD DataLen) {
  return IpmiDevSendMessageTo(pDev, 0, 0, NetFn, LUN, Cmd, Data, DataLen);
}

DWORD IpmiDevSendMessageTo(IpmiDev_T *pDev, BYTE Address, BYTE Channel, BYTE NetFn, BYTE LUN,
                           BYTE Cmd, BYTE *Data, DWORD DataLen) {
  pDev->Pending = false;
  pDev->NetFn = NetFn;
  pDev->Cmd = Cmd;
  pDev->Address = Address;
  pDev->Channel = Channel;
  if (pDev->Fd < 0) {
    DWORD Opened = IpmiDevOpen(pDev);
    if (Opened != IPMI_DEV_OK)
      return Opened;
  }

  struct ipmi_system_interface_addr Bmc;
  memset(&Bmc, 0, sizeof(Bmc));
  Bmc.addr_type = IPMI_SYSTEM_INTERFACE_ADDR_TYPE;
  Bmc.channel = IPMI_BMC_CHANNEL;
  Bmc.lun = LUN;
  struct ipmi_ipmb_addr Ipmb;
  memset(&Ipmb, 0, sizeof(Ipmb));
  Ipmb.addr_type = IPMI_IPMB_ADDR_TYPE;
  Ipmb.channel = Channel;
  Ipmb.slave_addr = Address;
  Ipmb.lun = LUN;

  struct ipmi_req Req;
  memset(&Req, 0, sizeof(Req));
  if (Address != 0) {
    Req.addr = reinterpret_cast<unsigned char *>(&Ipmb);
    Req.addr_len = sizeof(Ipmb);
  } else {
    Req.addr = reinterpret_cast<unsigned char *>(&Bmc);
    Req.addr_len = sizeof(Bmc);
  }
  Req.msgid = pDev->NextMsgId++;
  Req.msg.netfn = NetFn;
  Req.msg.cmd = Cmd;
  Req.msg.data = Data;
  Req.msg.data_len = (unsigned short)DataLen;
  if (DataLen > IPMI_MAX_MSG_LENGTH)
    return Fail(pDev, IPMI_DEV_FAIL_SEND, IPMI_DEV_ERROR, EMSGSIZE);
  if (g_Ops->ioctl(pDev->Fd, IPMICTL_SEND_COMMAND, &Req) != 0)
    return Fail(pDev, IPMI_DEV_FAIL_SEND, IPMI_DEV_ERROR, errno);
  pDev->Pending = true;
  pDev->MsgId = Req.msgid;
  return IPMI_DEV_OK;
}

DWORD IpmiDevGetMessage(IpmiDev_T *pDev, BYTE *NetFn, BYTE *LUN, BYTE *Cmd, BYTE *CompletionCode,
                        BYTE *Data, DWORD *DataLen) {
  if (pDev->Fd < 0 || !pDev->Pending)
    return Fail(pDev, IPMI_DEV_FAIL_NOT_OPEN, IPMI_DEV_ERROR, 0);
  pDev->Pending = false;

  // Room for the completion code and as many data bytes as the capacity, so
  // that an answer which fills the capacity shows as one (and fails, as on
  // the KCS path) instead of being cut to fit.
  std::array<BYTE, IPMI_MAX_MSG_LENGTH + 1> Buf{};
  const DWORD Capacity = *DataLen;
  const size_t Room = Capacity < Buf.size() - 1 ? Capacity + 1 : Buf.size();
  DWORD Dropped = 0;
  const uint64_t Deadline = g_Ops->nowMs() + kWaitMs;
  for (;;) {
    const uint64_t Now = g_Ops->nowMs();
    if (Now >= Deadline)
      return Fail(pDev, IPMI_DEV_FAIL_TIMED_OUT, IPMI_DEV_TIMED_OUT, 0, Dropped);
    int Ready = g_Ops->poll(pDev->Fd, (int)(Deadline - Now));
    if (Ready < 0 && errno != EINTR)
      return Fail(pDev, IPMI_DEV_FAIL_POLL, IPMI_DEV_ERROR, errno, Dropped);
    if (Ready <= 0)
      continue;

    struct ipmi_addr From;
    memset(&From, 0, sizeof(From));
    struct ipmi_recv Msg;
    memset(&Msg, 0, sizeof(Msg));
    Msg.addr = reinterpret_cast<unsigned char *>(&From);
    Msg.addr_len = sizeof(From);
    Msg.msg.data = Buf.data();
    Msg.msg.data_len = (unsigned short)Room;
    bool Cut = false;
    if (g_Ops->ioctl(pDev->Fd, IPMICTL_RECEIVE_MSG_TRUNC, &Msg) != 0) {
      if (errno == EAGAIN || errno == EINTR)
        continue; // another reader took it, or a wake-up without a message
      if (errno != EMSGSIZE)
        return Fail(pDev, IPMI_DEV_FAIL_RECEIVE, IPMI_DEV_ERROR, errno, Dropped);
      Cut = true; // cut to the room given, and gone from the queue
    }
    if (!IsTheAnswer(pDev, Msg, From)) {
      ++Dropped;
      continue;
    }
    if (Cut || Msg.msg.data_len >= Room)
      return Fail(pDev, IPMI_DEV_FAIL_BUFFER_FULL, IPMI_DEV_BUFFER_FULL, 0, Dropped);
    if (Msg.msg.data_len < 1)
      return Fail(pDev, IPMI_DEV_FAIL_SHORT_ANSWER, IPMI_DEV_ERROR, 0, Dropped);

    *NetFn = Msg.msg.netfn;
    struct ipmi_system_interface_addr Sender;
    memcpy(&Sender, &From, sizeof(Sender));
    *LUN = Sender.lun;
    if (pDev->Address != 0) {
      struct ipmi_ipmb_addr Controller;
      memcpy(&Controller, &From, sizeof(Controller));
      *LUN = Controller.lun;
    }
    *Cmd = Msg.msg.cmd;
    *CompletionCode = Buf[0];
    memcpy(Data, Buf.data() + 1, Msg.msg.data_len - 1u);
    *DataLen = Msg.msg.data_len - 1u;
    return IPMI_DEV_OK;
  }
}

void IpmiDevUseOps(const IpmiDevOps_T *pOps) { g_Ops = pOps ? pOps : &kRealOps; }
