// Tests of the kernel-device transport against a fake device: which device
// name it opens, the request it sends, how it unpacks the answer, which
// messages it drops, the five-second bound, and what a refused call leaves.
#include "platform/ipmi_dev.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_ipmi_dev.h"
#include "kcs_protocol.h"

namespace {

using fake_ipmi::Bytes;
using fake_ipmi::FakeIpmiDevice;
using fake_ipmi::Message;

using kcs_protocol::kGetFruAreaInfo;
using kcs_protocol::kNetFnStorage;
using kcs_protocol::kNetFnStorageResponse;
using kcs_protocol::kReadFruData;
using kcs_protocol::kWriteFruData;
// No answer queued in these tests carries this value as its NetFn, LUN, command or completion
// code, so an output that still holds it was not written.
constexpr uint8_t kUnset = 0xEE;
// Counted on the fake device's clock (dev.nowMs), so no test here really waits five seconds.
constexpr uint64_t kWaitMs = 5000;

class IpmiDevTest : public testing::Test {
protected:
  void SetUp() override {
    IpmiDevInit(&io);
    dev.Use();
  }
  void TearDown() override { IpmiDevClose(&io); }
  // A device and its record in their start-up state for the next case of a table.
  void Renew() {
    IpmiDevClose(&io);
    IpmiDevInit(&io);
    dev = FakeIpmiDevice();
    dev.Use();
  }

  // A Get FRU Inventory Area Info request on an open device.
  void SendInfo() {
    ASSERT_EQ(IpmiDevOpen(&io), (DWORD)IPMI_DEV_OK);
    BYTE Req[1] = {0};
    ASSERT_EQ(IpmiDevSendMessage(&io, kNetFnStorage, 0, kGetFruAreaInfo, Req, 1),
              (DWORD)IPMI_DEV_OK);
  }

  // IpmiDevGetMessage's outputs, set to kUnset first so that untouched ones show.
  struct Got {
    DWORD result;
    BYTE netFn = kUnset, lun = kUnset, cmd = kUnset, cc = kUnset;
    Bytes data;
    DWORD dataLen = 0;
  };
  Got Get(DWORD capacity) {
    Got g;
    BYTE Buf[300];
    memset(Buf, kUnset, sizeof(Buf));
    g.dataLen = capacity;
    g.result = IpmiDevGetMessage(&io, &g.netFn, &g.lun, &g.cmd, &g.cc, Buf, &g.dataLen);
    g.data.assign(Buf, Buf + (g.result == IPMI_DEV_OK ? g.dataLen : 0));
    return g;
  }

  // Static, so that the captureless responder lambda further down can call it. The first byte of
  // ccAndData is the completion code; msgid, lun and recvType keep Message's defaults unless the
  // test changes them.
  static Message Answer(uint8_t cmd, Bytes ccAndData, uint64_t afterMs = 0) {
    Message m;
    m.netFn = kNetFnStorageResponse;
    m.cmd = cmd;
    m.data = std::move(ccAndData);
    m.afterMs = afterMs;
    return m;
  }

  FakeIpmiDevice dev;
  IpmiDev_T io; // the device's record, as the kernel entry's state holds it
};

TEST_F(IpmiDevTest, OpensTheFirstDeviceNameThatOpens) {
  const std::vector<std::string> kAll = {"/dev/ipmi0", "/dev/ipmi/0", "/dev/ipmidev/0"};
  struct Case {
    const char *what;
    std::vector<std::string> present;
    std::map<std::string, int> refuse;
    DWORD result;
    const char *path; // opened, or named in the failure
    BYTE kind;
    int err;
    size_t tried;
  } cases[] = {
      {"the usual name", {"/dev/ipmi0"}, {}, IPMI_DEV_OK, "/dev/ipmi0", IPMI_DEV_FAIL_NONE, 0, 1},
      {"an older layout",
       {"/dev/ipmidev/0"},
       {},
       IPMI_DEV_OK,
       "/dev/ipmidev/0",
       IPMI_DEV_FAIL_NONE,
       0,
       3},
      {"a refusing name, then one that opens",
       {"/dev/ipmi/0"},
       {{"/dev/ipmi0", EACCES}},
       IPMI_DEV_OK,
       "/dev/ipmi/0",
       IPMI_DEV_FAIL_NONE,
       0,
       2},
      {"no device at all", {}, {}, IPMI_DEV_ERROR, nullptr, IPMI_DEV_FAIL_NO_DEVICE, ENOENT, 3},
      {"not allowed",
       {},
       {{"/dev/ipmi0", EPERM}},
       IPMI_DEV_ERROR,
       "/dev/ipmi0",
       IPMI_DEV_FAIL_OPEN,
       EPERM,
       3},
      {"busy under an older name",
       {},
       {{"/dev/ipmi/0", EBUSY}},
       IPMI_DEV_ERROR,
       "/dev/ipmi/0",
       IPMI_DEV_FAIL_OPEN,
       EBUSY,
       3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    IpmiDevClose(&io);
    IpmiDevInit(&io);
    FakeIpmiDevice d;
    d.present = c.present;
    d.refuse = c.refuse;
    d.Use();
    EXPECT_EQ(IpmiDevOpen(&io), c.result);
    EXPECT_EQ(d.tried, std::vector<std::string>(kAll.begin(), kAll.begin() + c.tried));
    if (c.result == IPMI_DEV_OK) {
      EXPECT_STREQ(io.Path, c.path);
      EXPECT_EQ(IpmiDevOpen(&io), (DWORD)IPMI_DEV_OK); // already open: nothing more is tried
      EXPECT_EQ(d.tried.size(), c.tried);
    } else {
      EXPECT_EQ(io.Path, nullptr);
      EXPECT_EQ(io.LastFailure.Kind, c.kind);
      EXPECT_EQ(io.LastFailure.Errno, c.err);
      if (c.path)
        EXPECT_STREQ(io.LastFailure.Path, c.path);
      else
        EXPECT_EQ(io.LastFailure.Path, nullptr);
    }
    IpmiDevClose(&io); // through d, before it goes
  }
}

TEST_F(IpmiDevTest, RequestGoesToTheSystemInterfaceWithItsOwnMessageId) {
  ASSERT_EQ(IpmiDevOpen(&io), (DWORD)IPMI_DEV_OK);
  BYTE Write[6] = {0x00, 0x10, 0x00, 0xD0, 0xD1, 0xD2};
  ASSERT_EQ(IpmiDevSendMessage(&io, kNetFnStorage, 0, kWriteFruData, Write, 6), (DWORD)IPMI_DEV_OK);
  BYTE Read[4] = {0x00, 0x34, 0x12, 0x10};
  ASSERT_EQ(IpmiDevSendMessage(&io, kNetFnStorage, 2, kReadFruData, Read, 4), (DWORD)IPMI_DEV_OK);

  ASSERT_EQ(dev.sent.size(), 2u);
  const fake_ipmi::Sent &w = dev.sent[0];
  EXPECT_EQ(w.addrType, fake_ipmi::kSystemInterfaceAddrType);
  EXPECT_EQ(w.channel, fake_ipmi::kBmcChannel);
  EXPECT_EQ(w.lun, 0);
  EXPECT_EQ(w.addrLen, sizeof(struct ipmi_system_interface_addr));
  EXPECT_EQ(w.netFn, kNetFnStorage);
  EXPECT_EQ(w.cmd, kWriteFruData);
  EXPECT_EQ(w.data, (Bytes{0x00, 0x10, 0x00, 0xD0, 0xD1, 0xD2}));
  EXPECT_EQ(dev.sent[1].lun, 2);
  EXPECT_EQ(dev.sent[1].cmd, kReadFruData);
  EXPECT_EQ(dev.sent[1].data, (Bytes{0x00, 0x34, 0x12, 0x10}));
  EXPECT_NE(dev.sent[0].msgid, dev.sent[1].msgid);
}

TEST_F(IpmiDevTest, AnswerIsUnpackedAsTheKcsPathUnpacksIt) {
  struct Case {
    const char *what;
    Bytes ccAndData; // as the driver hands it out
    uint8_t lun;
    DWORD result;
    BYTE kind;
    BYTE cc;
    Bytes data;
  } cases[] = {
      {"three data bytes", {0x00, 0x51, 0x52, 0x53}, 0, IPMI_DEV_OK, 0, 0x00, {0x51, 0x52, 0x53}},
      {"the BMC's LUN comes back", {0x00, 0x51}, 3, IPMI_DEV_OK, 0, 0x00, {0x51}},
      {"a completion code without data", {0xC9}, 0, IPMI_DEV_OK, 0, 0xC9, {}},
      {"the driver's own code: the BMC did not answer it", {0xC3}, 0, IPMI_DEV_OK, 0, 0xC3, {}},
      {"as many data bytes as the capacity",
       {0x00, 1, 2, 3, 4},
       0,
       IPMI_DEV_BUFFER_FULL,
       IPMI_DEV_FAIL_BUFFER_FULL,
       kUnset,
       {}},
      {"longer than the room: cut by the driver",
       Bytes(40, 0x00),
       0,
       IPMI_DEV_BUFFER_FULL,
       IPMI_DEV_FAIL_BUFFER_FULL,
       kUnset,
       {}},
      {"no completion code", {}, 0, IPMI_DEV_ERROR, IPMI_DEV_FAIL_SHORT_ANSWER, kUnset, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SendInfo();
    Message m = Answer(kGetFruAreaInfo, c.ccAndData);
    m.lun = c.lun;
    dev.Queue(m);
    Got g = Get(4);
    EXPECT_EQ(g.result, c.result);
    EXPECT_EQ(dev.rooms.back(), 5u); // the capacity and the completion code
    if (c.result == IPMI_DEV_OK) {
      EXPECT_EQ(g.netFn, kNetFnStorageResponse);
      EXPECT_EQ(g.lun, c.lun);
      EXPECT_EQ(g.cmd, kGetFruAreaInfo);
      EXPECT_EQ(g.cc, c.cc);
      EXPECT_EQ(g.data, c.data);
      EXPECT_EQ(g.dataLen, c.data.size());
    } else {
      EXPECT_EQ(io.LastFailure.Kind, c.kind);
      EXPECT_EQ(io.LastFailure.Code, c.result);
      EXPECT_EQ(g.netFn, kUnset); // no output written
      EXPECT_EQ(g.cc, kUnset);
      EXPECT_EQ(g.dataLen, 4u);
    }
  }
}

TEST_F(IpmiDevTest, MessagesThatAreNotTheAnswerAreDropped) {
  SendInfo();
  long id = dev.sent.back().msgid;
  Message earlier = Answer(kGetFruAreaInfo, {0x00, 0xE1, 0xE2, 0xE3});
  earlier.msgid = id - 1; // an earlier request's late answer
  Message request = Answer(kGetFruAreaInfo, {0x00, 0xE1, 0xE2, 0xE3});
  request.netFn = kNetFnStorage; // not a response NetFn
  Message otherCmd = Answer(kReadFruData, {0x00, 0xE1, 0xE2, 0xE3});
  Message event = Answer(kGetFruAreaInfo, {0x00, 0xE1, 0xE2, 0xE3});
  event.recvType = fake_ipmi::kAsyncEventRecvType;
  for (const Message &m : {earlier, request, otherCmd, event})
    dev.Queue(m);
  dev.Queue(Answer(kGetFruAreaInfo, {0x00, 0x00, 0x02, 0x00}, 10));

  Got g = Get(4);
  ASSERT_EQ(g.result, (DWORD)IPMI_DEV_OK);
  EXPECT_EQ(g.data, (Bytes{0x00, 0x02, 0x00}));
  EXPECT_EQ(dev.Queued(), 0u);

  // The same messages and no answer: all dropped, and the wait runs out.
  SendInfo();
  for (const Message &m : {earlier, request, otherCmd, event})
    dev.Queue(m);
  g = Get(4);
  EXPECT_EQ(g.result, (DWORD)IPMI_DEV_TIMED_OUT);
  EXPECT_EQ(io.LastFailure.Dropped, 4u);
}

TEST_F(IpmiDevTest, WaitForTheAnswerEndsAfterFiveSeconds) {
  struct Case {
    const char *what;
    std::vector<uint64_t> othersAtMs; // messages that are not the answer
    std::optional<uint64_t> answerAtMs;
    int interrupts;
    DWORD result;
    uint64_t tookMs;
  } cases[] = {
      {"no answer", {}, std::nullopt, 0, IPMI_DEV_TIMED_OUT, kWaitMs},
      {"the answer just in time", {}, kWaitMs - 1, 0, IPMI_DEV_OK, kWaitMs - 1},
      {"other messages do not restart the wait",
       {1000, 2000, 3000, 4000},
       6000,
       0,
       IPMI_DEV_TIMED_OUT,
       kWaitMs},
      {"an interrupted poll is taken up again", {}, 2000, 2, IPMI_DEV_OK, 2000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SendInfo();
    for (uint64_t at : c.othersAtMs) {
      Message m = Answer(kReadFruData, {0x00}, at);
      dev.Queue(m);
    }
    if (c.answerAtMs)
      dev.Queue(Answer(kGetFruAreaInfo, {0x00, 1, 2, 3}, *c.answerAtMs));
    dev.pollInterrupts = c.interrupts;
    uint64_t start = dev.nowMs;
    Got g = Get(4);
    EXPECT_EQ(g.result, c.result);
    EXPECT_EQ(dev.nowMs - start, c.tookMs);
    if (c.result == IPMI_DEV_TIMED_OUT) {
      EXPECT_EQ(io.LastFailure.Kind, IPMI_DEV_FAIL_TIMED_OUT);
      EXPECT_EQ(io.LastFailure.NetFn, kNetFnStorage); // which request ran out of time
      EXPECT_EQ(io.LastFailure.Cmd, kGetFruAreaInfo);
      EXPECT_EQ(io.LastFailure.Dropped, c.othersAtMs.size());
      EXPECT_EQ(g.dataLen, 4u);
    }
    Renew();
  }
}

TEST_F(IpmiDevTest, RefusedCallsFailTheRequestWithTheirErrno) {
  struct Case {
    const char *what;
    int sendErrno, pollErrno, receiveErrno;
    BYTE kind;
    int err;
  } cases[] = {
      {"send: the driver is busy", EBUSY, 0, 0, IPMI_DEV_FAIL_SEND, EBUSY},
      {"send: not allowed", EPERM, 0, 0, IPMI_DEV_FAIL_SEND, EPERM},
      {"poll fails", 0, EBADF, 0, IPMI_DEV_FAIL_POLL, EBADF},
      {"receive fails", 0, 0, EFAULT, IPMI_DEV_FAIL_RECEIVE, EFAULT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Renew();
    dev.sendErrno = c.sendErrno;
    dev.pollErrno = c.pollErrno;
    dev.receiveErrno = c.receiveErrno;
    dev.responder = [](const fake_ipmi::Sent &) {
      return std::vector<Message>{Answer(kGetFruAreaInfo, {0x00, 1, 2, 3})};
    };
    ASSERT_EQ(IpmiDevOpen(&io), (DWORD)IPMI_DEV_OK);
    BYTE Req[1] = {0};
    DWORD sent = IpmiDevSendMessage(&io, kNetFnStorage, 0, kGetFruAreaInfo, Req, 1);
    uint64_t start = dev.nowMs;
    Got g = c.sendErrno ? Got{sent, kUnset, kUnset, kUnset, kUnset, {}, 4} : Get(4);
    EXPECT_EQ(g.result, (DWORD)IPMI_DEV_ERROR);
    EXPECT_EQ(io.LastFailure.Kind, c.kind);
    EXPECT_EQ(io.LastFailure.Errno, c.err);
    EXPECT_STREQ(io.LastFailure.Path, "/dev/ipmi0");
    EXPECT_EQ(dev.nowMs, start); // a refusal ends the request at once
    if (c.sendErrno) {
      EXPECT_TRUE(dev.sent.empty());
      EXPECT_EQ(Get(4).result, (DWORD)IPMI_DEV_ERROR); // nothing to wait for
      EXPECT_EQ(dev.nowMs, start);
    }
  }
}

TEST_F(IpmiDevTest, FirstRequestOpensTheDeviceOrFailsWithTheReason) {
  BYTE Req[1] = {0};
  EXPECT_EQ(IpmiDevSendMessage(&io, kNetFnStorage, 0, kGetFruAreaInfo, Req, 1), (DWORD)IPMI_DEV_OK);
  EXPECT_STREQ(io.Path, "/dev/ipmi0");
  EXPECT_EQ(dev.sent.size(), 1u);

  Renew();
  dev.present.clear();
  EXPECT_EQ(IpmiDevSendMessage(&io, kNetFnStorage, 0, kGetFruAreaInfo, Req, 1),
            (DWORD)IPMI_DEV_ERROR);
  EXPECT_EQ(io.LastFailure.Kind, IPMI_DEV_FAIL_NO_DEVICE);
  EXPECT_TRUE(dev.sent.empty());
  EXPECT_EQ(Get(4).result, (DWORD)IPMI_DEV_ERROR); // nothing to wait for
  EXPECT_EQ(io.LastFailure.Kind, IPMI_DEV_FAIL_NOT_OPEN);

  Renew();
  SendInfo();
  IpmiDevClose(&io);
  EXPECT_EQ(dev.closes, 1);
  EXPECT_EQ(io.Path, nullptr);
  EXPECT_EQ(Get(4).result, (DWORD)IPMI_DEV_ERROR);
}

} // namespace
