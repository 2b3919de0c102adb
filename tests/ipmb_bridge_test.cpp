// Reaching a FRU device at a controller behind the BMC (-t, -b): the IPMB
// frame, and whole runs over the simulated KCS interface, whose BMC passes
// Send Message on to its satellite controllers and queues their answers.
#include <gtest/gtest.h>

#include "run_fixture.h"
#include "transports/ipmb/ipmb.h"
#include "transports/session.h"

namespace {

using namespace vtest;

constexpr uint8_t kNetFnApp = 0x06;
constexpr uint8_t kSendMessage = 0x34;
constexpr uint8_t kGetMessageFlags = 0x31;
constexpr uint8_t kGetMessage = 0x33;

TEST(IpmbFrame, RequestHasBothChecksumsAndTheRequester) {
  BYTE data[] = {0x00, 0x40, 0x00, 0x10};
  SystemIfcReq_T req = {0x11, 0x30, 0, 0x0A, 0, data, 4};
  BYTE frame[16];
  ASSERT_EQ(IpmbBuildRequest(&req, 0x20, 2, 5, frame, sizeof frame), 11);
  // rsSA, netFn/rsLUN, checksum 1, rqSA, rqSeq/rqLUN, cmd, data, checksum 2.
  const Bytes expected = {0x30, 0x28, 0xA8, 0x20, 0x16, 0x11, 0x00, 0x40, 0x00, 0x10, 0x69};
  EXPECT_EQ(Bytes(frame, frame + 11), expected);
  EXPECT_EQ(IpmbBuildRequest(&req, 0x20, 2, 5, frame, 10), 0) << "a frame that does not fit";
}

TEST(IpmbFrame, AnswerTakenWholeOrWithoutItsAddressAndItsChecksumsJudged) {
  // The answer to the request above: Read FRU Data, 2 bytes.
  const Bytes whole = {0x20, 0x2E, 0xB2, 0x30, 0x14, 0x11, 0x00, 0x02, 0xAA, 0xBB, 0x44};
  struct Case {
    const char *name;
    Bytes frame;
    bool checksumsOk;
  } cases[] = {
      {"whole", whole, true},
      {"without rqSA", Bytes(whole.begin() + 1, whole.end()), true},
      {"checksum 2 wrong",
       [&] {
         Bytes b = whole;
         b.back() ^= 1;
         return b;
       }(),
       false},
      {"checksum 1 wrong",
       [&] {
         Bytes b(whole.begin() + 1, whole.end());
         b[1] ^= 1;
         return b;
       }(),
       false},
  };
  BYTE data[4] = {};
  SystemIfcReq_T req = {0x11, 0x30, 0, 0x0A, 0, data, 4};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    IpmbAnswer_T a;
    ASSERT_TRUE(IpmbParseAnswer(c.frame.data(), static_cast<INT16>(c.frame.size()), 0x20, &a));
    EXPECT_EQ(a.ChecksumsOk, c.checksumsOk);
    EXPECT_EQ(a.RsSa, 0x30);
    EXPECT_EQ(a.CompletionCode, 0x00);
    ASSERT_EQ(a.DataLen, 3);
    EXPECT_EQ(Bytes(a.pData, a.pData + 3), (Bytes{0x02, 0xAA, 0xBB}));
    EXPECT_TRUE(IpmbAnswers(&a, &req, 5));
    EXPECT_FALSE(IpmbAnswers(&a, &req, 6)) << "another sequence number";
    SystemIfcReq_T other = req;
    other.rsSa = 0x32;
    EXPECT_FALSE(IpmbAnswers(&a, &other, 5)) << "another controller";
    other = req;
    other.cmdType = 0x12;
    EXPECT_FALSE(IpmbAnswers(&a, &other, 5)) << "another command";
  }
  IpmbAnswer_T a;
  EXPECT_FALSE(IpmbParseAnswer(whole.data() + 1, 6, 0x20, &a)) << "shorter than any answer";
}

class BridgeRun : public SimRun {
protected:
  void SetUp() override {
    SimRun::SetUp();
    bmc.SatelliteDevices(0x30)[0] = satellite;
    bmc.SatelliteDevices(0x30)[1] = Pattern(100, 9);
    bmc.SatelliteDevices(0x40, 1)[0] = Pattern(200, 8);
  }
  // The Send Message requests served, and the frames they carried.
  std::vector<Bytes> SentFrames() const {
    std::vector<Bytes> frames;
    for (const auto &c : bmc.Commands())
      if (c.netFn == kNetFnApp && c.cmd == kSendMessage)
        frames.push_back(c.request);
    return frames;
  }
  size_t AppCount(uint8_t cmd) const {
    size_t n = 0;
    for (const auto &c : bmc.Commands())
      n += c.netFn == kNetFnApp && c.cmd == cmd;
    return n;
  }
  const Bytes satellite = Pattern(300, 7);
};

TEST_F(BridgeRun, SaveReadsTheControllersDeviceThroughSendMessageAndTheQueue) {
  const Bytes bmcArea = bmc.devices[0];
  RunResult r = Run({"-t", "30", "-o", Path("sat.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBanner + kSaved);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(Path("sat.bin")), satellite);
  EXPECT_EQ(bmc.devices[0], bmcArea);
  // Every FRU request went inside Send Message: none to the BMC itself.
  for (const auto &c : bmc.Commands())
    EXPECT_NE(c.netFn, 0x0A) << "a FRU request to the BMC itself";
  const std::vector<Bytes> frames = SentFrames();
  ASSERT_FALSE(frames.empty());
  for (const Bytes &f : frames) {
    ASSERT_GE(f.size(), 8u);
    EXPECT_EQ(f[0], 0x00) << "channel 0, no tracking";
    EXPECT_EQ(f[1], 0x30) << "to the controller";
    EXPECT_EQ(f[4], 0x20) << "from the BMC's own address";
    EXPECT_EQ(f[5] & 0x03, 0x02) << "and the system software's LUN";
  }
  EXPECT_EQ(AppCount(kGetMessage), frames.size() + 1) << "one answer each, after the drain";
  EXPECT_EQ(bmc.QueuedMessages(), 0u);
}

TEST_F(BridgeRun, UpdateWritesTheControllersDeviceAndNothingElse) {
  const Bytes image = Pattern(300, 3);
  WriteFile(Path("img.bin"), image);
  const Bytes bmcArea = bmc.devices[0];
  const Bytes other = bmc.SatelliteDevices(0x30)[1];
  RunResult r = Run({"-t", "30", "-i", Path("img.bin"), "-o", Path("old.bin"), "--verify"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBanner + kSaved + kUpdated + kVerified);
  EXPECT_EQ(bmc.SatelliteDevices(0x30)[0], image);
  EXPECT_EQ(ReadFile(Path("old.bin")), satellite);
  EXPECT_EQ(bmc.devices[0], bmcArea);
  EXPECT_EQ(bmc.SatelliteDevices(0x30)[1], other);
}

TEST_F(BridgeRun, ChannelAndDeviceNameTheController) {
  RunResult r = Run({"-t", "40", "-b", "1", "-o", Path("a.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("a.bin")), Pattern(200, 8));
  r = Run({"-t", "0x30", "-d", "1", "-o", Path("b.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("b.bin")), Pattern(100, 9));
  // The controller at 0x40 is on channel 1, not on the primary IPMB.
  r = Run({"-t", "40", "-o", Path("c.bin")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("did not pass the request on to the controller at 0x40 on channel 0: Send "
                       "Message answered completion code 0x83"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(Path("c.bin")));
}

TEST_F(BridgeRun, AnswerThatNeverComesEndsWithinTheBound) {
  bmc.faults.bridge.never = true;
  RunResult r = Run({"-t", "30", "-o", Path("sat.bin")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kQueryFailed);
  EXPECT_NE(r.err.find("Get FRU Inventory Area Info for FRU device 0x00: no answer from "
                       "the controller at 0x30 on channel 0 within 5 seconds"),
            std::string::npos)
      << r.err;
  const double seconds = static_cast<double>(bmc.nowUs) / 1e6;
  EXPECT_GE(seconds, 4.0);
  EXPECT_LT(seconds, 6.5) << "one bounded wait";
  EXPECT_EQ(SentFrames().size(), 1u) << "sent once";
}

TEST_F(BridgeRun, LateAnswerWithinTheBoundIsTaken) {
  bmc.faults.bridge.delayUs = 3000000;
  RunResult r = Run({"-t", "30", "-o", Path("sat.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("sat.bin")), satellite);
  EXPECT_GT(AppCount(kGetMessageFlags), SentFrames().size()) << "the flags were polled";
}

TEST_F(BridgeRun, PiecesFitTheBusAndShrinkWhenTheBmcWillNotHandAnAnswerOver) {
  // Reads and writes behind the BMC go in pieces of 22 by default.
  WriteFile(Path("img.bin"), Pattern(300, 4));
  RunResult r = Run({"-t", "30", "-i", Path("img.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const Bytes &f : SentFrames())
    EXPECT_LE(f.size() - 1, 32u) << "an IPMB message is at most 32 bytes";
  // A BMC that keeps a message it will not hand over at the head of its
  // queue: it is cleared, and the pieces shrink.
  FreshBmc();
  bmc.SatelliteDevices(0x30)[0] = satellite;
  bmc.faults.bridge.maxMessage = 20;
  r = Run({"-t", "30", "-o", Path("sat.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("sat.bin")), satellite);
  EXPECT_NE(r.err.find("the BMC refused Read FRU Data of 22 bytes (completion code 0xC8"),
            std::string::npos)
      << r.err;
  EXPECT_GE(AppCount(0x30), 1u) << "Clear Message Flags";
}

TEST_F(BridgeRun, AnswerFromAnotherControllerIsDropped) {
  // The stray answer carries the right sequence number, NetFn and command.
  bmc.faults.bridge.strayFrom = 0x32;
  bmc.SatelliteDevices(0x32)[0] = Bytes(300, 0x55);
  RunResult r = Run({"-t", "30", "-o", Path("sat.bin"), "--trace"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("sat.bin")), satellite);
  EXPECT_NE(r.err.find("trace: kcs -> to 0x30 on channel 0: NetFn 0x0A LUN 0 cmd 0x10"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("bridged to 0x30 on channel 0"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(", 1 dropped"), std::string::npos) << r.err;
}

TEST_F(BridgeRun, WrongChecksumIsSaidOnceAndNotReliedOn) {
  bmc.faults.bridge.badChecksum = true;
  RunResult r = Run({"-t", "30", "-o", Path("sat.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("sat.bin")), satellite);
  const std::string line = "vudarido: the answer of the controller at 0x30 carries a wrong IPMB "
                           "checksum; taken as the BMC handed it (not every BMC fills the "
                           "checksums in on its system interface)\n";
  EXPECT_EQ(r.err, line);
}

TEST_F(BridgeRun, StaleAnswersInTheQueueAreNotTaken) {
  // An earlier run's answer, with the sequence number this run starts with,
  // waits in the queue: it must not be taken for this run's.
  // Get FRU Inventory Area Info, sequence number 1: an area of 16 bytes.
  const Bytes stale = {0x20, 0x2E, 0xB2, 0x30, 0x06, 0x10, 0x00, 0x10, 0x00, 0x00, 0xAA};
  bmc.QueueAnswer(0, stale, 0);
  RunResult r = Run({"-t", "30", "-o", Path("sat.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("sat.bin")), satellite) << "the area size came from the real answer";
}

TEST_F(BridgeRun, CommandLineRefusesWhatNamesNoControllerBehindTheBmc) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"-t", "20", "-o", "x"},
       "-t 20: that is the BMC's own address; leave -t out to reach the BMC's FRU devices"},
      {{"-t", "31", "-o", "x"}, "-t 31: not an IPMB slave address"},
      {{"-t", "0", "-o", "x"}, "-t 0: not an IPMB slave address"},
      {{"-t", "130", "-o", "x"}, "-t 130: above FF, the highest IPMB slave address"},
      {{"-b", "1", "-o", "x"}, "-b 1: a channel names the way to a controller behind the BMC"},
      {{"-t", "30", "-b", "C", "-o", "x"}, "-b C: above B, the highest channel number"},
      {{"-t", "30", "--file", "x"}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 2) << "usage";
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_TRUE(bmc.Commands().empty()) << "nothing sent";
  }
}

// Through the kernel's IPMI device the request goes to the controller's IPMB
// address, and the driver bridges it: the answer comes from that address.
class KernelBridgeRun : public SimRun {
protected:
  void SetUp() override {
    SimRun::SetUp();
    controller.devices[0] = Pattern(400, 5);
    ipmiDev = fake_ipmi::FakeIpmiDevice();
    ipmiDev.Use();
    ipmiDev.responder = [this](const fake_ipmi::Sent &s) {
      std::vector<fake_ipmi::Message> out;
      const bool bridged = s.addrType == fake_ipmi::kIpmbAddrType && s.slaveAddr == 0x30;
      Bytes a = (bridged ? controller : bmc).ServeMessage(s.netFn, s.lun, s.cmd, s.data);
      fake_ipmi::Message m;
      m.netFn = static_cast<uint8_t>(a[0] >> 2);
      m.cmd = a[1];
      m.data.assign(a.begin() + 2, a.end());
      if (bridged) {
        m.addrType = fake_ipmi::kIpmbAddrType;
        m.slaveAddr = s.slaveAddr;
        m.channel = s.channel;
        if (strayFirst) { // the same answer, from another controller
          fake_ipmi::Message stray = m;
          stray.slaveAddr = 0x32;
          stray.data = Bytes(m.data.size(), 0x55);
          stray.data[0] = 0x00;
          out.push_back(stray);
        }
      }
      out.push_back(m);
      return out;
    };
  }
  sim::SimBmc controller;
  bool strayFirst = false;
};

TEST_F(KernelBridgeRun, SaveGoesToTheControllersIpmbAddress) {
  strayFirst = true;
  RunResult r = Run({"--kernel", "-t", "30", "-o", Path("sat.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBanner + kSaved);
  EXPECT_EQ(ReadFile(Path("sat.bin")), controller.devices[0]);
  ASSERT_FALSE(ipmiDev.sent.empty());
  for (const fake_ipmi::Sent &s : ipmiDev.sent) {
    EXPECT_EQ(s.addrType, fake_ipmi::kIpmbAddrType);
    EXPECT_EQ(s.slaveAddr, 0x30);
    EXPECT_EQ(s.channel, 0);
  }
  EXPECT_TRUE(bmc.Commands().empty()) << "nothing for the BMC itself";
}

TEST_F(KernelBridgeRun, UpdateWritesTheControllerOnly) {
  const Bytes image = Pattern(400, 6);
  WriteFile(Path("img.bin"), image);
  const Bytes bmcArea = bmc.devices[0];
  RunResult r = Run({"--kernel", "-t", "30", "-b", "0", "-i", Path("img.bin"), "--verify"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(controller.devices[0], image);
  EXPECT_EQ(bmc.devices[0], bmcArea);
}

} // namespace
