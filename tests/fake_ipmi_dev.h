// A stand-in for the kernel's IPMI device behind the transport's seam
// (IpmiDevUseOps): device names that exist or refuse with a chosen errno, a
// log of every request sent through IPMICTL_SEND_COMMAND, a queue of messages
// for IPMICTL_RECEIVE_MSG_TRUNC, and a virtual clock in milliseconds that a
// poll without a message advances by its whole time-out, so a five-second
// wait takes no real time.
#ifndef VUDARIDO_TESTS_FAKE_IPMI_DEV_H
#define VUDARIDO_TESTS_FAKE_IPMI_DEV_H

#include <errno.h>
#include <linux/ipmi.h>
#include <string.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipmi_dev.h"

namespace fake_ipmi {

using Bytes = std::vector<uint8_t>;

// From <linux/ipmi.h>, spelled out so that a wrong constant in the tool shows.
inline constexpr int kSystemInterfaceAddrType = 0x0C;
inline constexpr int kIpmbAddrType = 0x01;
inline constexpr short kBmcChannel = 0x0F;
inline constexpr int kResponseRecvType = 1;
inline constexpr int kAsyncEventRecvType = 2;

struct Sent {
  long msgid;
  int addrType;
  short channel;
  uint8_t lun;
  unsigned addrLen;
  uint8_t slaveAddr; // of an IPMB address (addrType kIpmbAddrType), else 0
  uint8_t netFn;
  uint8_t cmd;
  Bytes data;
};

// A message the device hands out. `data` is what the driver puts in the
// message: the completion code, then the answer data.
struct Message {
  uint8_t netFn = 0x0B;
  uint8_t cmd = 0;
  Bytes data;
  int recvType = kResponseRecvType;
  std::optional<long> msgid; // unset: the message id of the request it answers
  uint64_t afterMs = 0;      // delivered this long after the request it answers
  uint8_t lun = 0;
  uint64_t atMs = 0; // filled in when queued
  // Where it comes from: the BMC, or (kIpmbAddrType) a controller behind it.
  int addrType = kSystemInterfaceAddrType;
  uint8_t slaveAddr = 0;
  short channel = kBmcChannel;
};

class FakeIpmiDevice {
public:
  std::vector<std::string> present = {"/dev/ipmi0"}; // names that open
  std::map<std::string, int> refuse;                 // names that exist but refuse: errno
  int sendErrno = 0;                                 // IPMICTL_SEND_COMMAND fails with it
  int receiveErrno = 0;                              // IPMICTL_RECEIVE_MSG_TRUNC fails with it
  int pollErrno = 0;                                 // poll fails with it
  int pollInterrupts = 0;                            // polls that end with EINTR first
  // Answers to a request, queued when it is sent (default: none).
  std::function<std::vector<Message>(const Sent &)> responder;

  std::vector<std::string> tried; // names opened, in order
  std::vector<Sent> sent;
  std::vector<unsigned> rooms; // data room offered by each receive
  int closes = 0;
  uint64_t nowMs = 1000000; // virtual clock

  // The transport's calls go to this device from Use() until it is destroyed;
  // then it calls the OS again.
  void Use() {
    current_ = this;
    IpmiDevUseOps(&kOps);
  }
  ~FakeIpmiDevice() {
    if (current_ == this) {
      IpmiDevUseOps(nullptr);
      current_ = nullptr;
    }
  }

  // Puts a message in the queue, `afterMs` from now, answering the latest request.
  void Queue(Message m) {
    if (!m.msgid)
      m.msgid = sent.empty() ? 0 : sent.back().msgid;
    m.atMs = nowMs + m.afterMs;
    queue_.insert(
        std::upper_bound(queue_.begin(), queue_.end(), m,
                         [](const Message &a, const Message &b) { return a.atMs < b.atMs; }),
        m);
  }
  size_t Queued() const { return queue_.size(); }

private:
  static constexpr int kFd = 7;

  static int Open(const char *path) {
    FakeIpmiDevice &d = *current_;
    d.tried.push_back(path);
    if (std::find(d.present.begin(), d.present.end(), path) != d.present.end())
      return kFd;
    auto r = d.refuse.find(path);
    errno = r == d.refuse.end() ? ENOENT : r->second;
    return -1;
  }
  static int Close(int) {
    ++current_->closes;
    return 0;
  }
  static int Ioctl(int fd, unsigned long request, void *arg) {
    FakeIpmiDevice &d = *current_;
    if (fd != kFd) {
      errno = EBADF;
      return -1;
    }
    if (request == IPMICTL_SEND_COMMAND)
      return d.Send(*static_cast<struct ipmi_req *>(arg));
    if (request == IPMICTL_RECEIVE_MSG_TRUNC)
      return d.Receive(*static_cast<struct ipmi_recv *>(arg));
    errno = ENOTTY;
    return -1;
  }
  static int Poll(int, int timeoutMs) {
    FakeIpmiDevice &d = *current_;
    if (d.pollInterrupts > 0) {
      --d.pollInterrupts;
      errno = EINTR;
      return -1;
    }
    if (d.pollErrno) {
      errno = d.pollErrno;
      return -1;
    }
    uint64_t until = d.nowMs + static_cast<uint64_t>(timeoutMs);
    if (!d.queue_.empty() && d.queue_.front().atMs <= until) {
      d.nowMs = std::max(d.nowMs, d.queue_.front().atMs);
      return 1;
    }
    d.nowMs = until;
    return 0;
  }
  static uint64_t NowMs() { return current_->nowMs; }

  int Send(const struct ipmi_req &req) {
    if (sendErrno) {
      errno = sendErrno;
      return -1;
    }
    struct ipmi_system_interface_addr a;
    memset(&a, 0, sizeof(a));
    memcpy(&a, req.addr, std::min<size_t>(req.addr_len, sizeof(a)));
    struct ipmi_ipmb_addr ipmb;
    memset(&ipmb, 0, sizeof(ipmb));
    memcpy(&ipmb, req.addr, std::min<size_t>(req.addr_len, sizeof(ipmb)));
    const bool bridged = a.addr_type == kIpmbAddrType;
    sent.push_back(Sent{req.msgid, a.addr_type, a.channel, bridged ? ipmb.lun : a.lun, req.addr_len,
                        static_cast<uint8_t>(bridged ? ipmb.slave_addr : 0), req.msg.netfn,
                        req.msg.cmd, Bytes(req.msg.data, req.msg.data + req.msg.data_len)});
    if (responder)
      for (Message &m : responder(sent.back()))
        Queue(m);
    return 0;
  }
  int Receive(struct ipmi_recv &r) {
    if (receiveErrno) {
      errno = receiveErrno;
      return -1;
    }
    if (queue_.empty() || queue_.front().atMs > nowMs) {
      errno = EAGAIN;
      return -1;
    }
    Message m = queue_.front();
    queue_.erase(queue_.begin());
    rooms.push_back(r.msg.data_len);
    if (m.addrType == kIpmbAddrType) {
      struct ipmi_ipmb_addr from;
      memset(&from, 0, sizeof(from));
      from.addr_type = kIpmbAddrType;
      from.channel = m.channel;
      from.slave_addr = m.slaveAddr;
      from.lun = m.lun;
      memcpy(r.addr, &from, std::min<size_t>(r.addr_len, sizeof(from)));
      r.addr_len = sizeof(from);
    } else {
      struct ipmi_system_interface_addr from;
      memset(&from, 0, sizeof(from));
      from.addr_type = kSystemInterfaceAddrType;
      from.channel = kBmcChannel;
      from.lun = m.lun;
      memcpy(r.addr, &from, std::min<size_t>(r.addr_len, sizeof(from)));
      r.addr_len = sizeof(from);
    }
    r.recv_type = m.recvType;
    r.msgid = *m.msgid;
    r.msg.netfn = m.netFn;
    r.msg.cmd = m.cmd;
    // As the driver does with RECEIVE_MSG_TRUNC: cut to the room, say EMSGSIZE.
    size_t n = std::min<size_t>(m.data.size(), r.msg.data_len);
    if (n > 0) // an empty answer's data() may be null
      memcpy(r.msg.data, m.data.data(), n);
    r.msg.data_len = static_cast<unsigned short>(n);
    if (n < m.data.size()) {
      errno = EMSGSIZE;
      return -1;
    }
    return 0;
  }

  std::vector<Message> queue_; // by delivery time
  static inline FakeIpmiDevice *current_ = nullptr;
  static inline const IpmiDevOps_T kOps = {Open, Close, Ioctl, Poll, NowMs};
};

} // namespace fake_ipmi

#endif
