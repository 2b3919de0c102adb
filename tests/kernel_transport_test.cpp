// Whole runs through the kernel's IPMI device: --kernel, the switch to the
// device when the ports are refused, and the refusals. The fake device hands
// every request to the simulated BMC at message level (SimBmc::ServeMessage),
// so a run through it and a run through the KCS ports meet the same BMC.
#include <gtest/gtest.h>

#include <errno.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fake_ipmi_dev.h"
#include "kcs_protocol.h"

#include "run_fixture.h"

using namespace vtest;

namespace {

// Drives complete runs of the tool against a simulated BMC and a fake IPMI device, then checks the
// output, exit status, files and requests. The fixture ties the two together: the device's
// responder passes each request to the fixture's bmc and wraps the answer as a driver message. A
// test sets up a case by calling Renew, then changing bmc or ipmiDev, then calling Run; changes
// made before Renew would be lost. What was touched is read back afterwards from the port log, the
// served commands and the device's own records.
class KernelRun : public SimRun {
protected:
  void SetUp() override {
    // The base fixture comes first, because Renew works on the bmc it provides.
    SimRun::SetUp();
    Renew();
  }
  // The BMC in its start-up state with a 1000-byte area, and a device
  // /dev/ipmi0 that hands every request to it.
  void Renew() {
    // The area is filled only after the reset, so that the pattern is in place when the run
    // starts.
    FreshBmc();
    // The length is deliberately no multiple of the 64-byte read: 15 full reads give 960 bytes and
    // a sixteenth fetches the last 40, so a full save also covers a short final piece.
    bmc.devices[0] = Pattern(1000, 1);
    // A new object also drops what the previous case left behind, such as sent requests, tried
    // paths, the close count and refusals, so the counts checked after a run belong to that run
    // alone.
    ipmiDev = fake_ipmi::FakeIpmiDevice();
    ipmiDev.Use();
    // The lambda holds the fixture and not a copy of bmc, so faults put into bmc after Renew still
    // shape the answers.
    ipmiDev.responder = [this](const fake_ipmi::Sent &s) {
      Bytes a = bmc.ServeMessage(s.netFn, s.lun, s.cmd, s.data);
      fake_ipmi::Message m;
      // The first answer byte packs the network function in its upper six bits and the LUN in the
      // lower two: 0x2C gives 0x2C >> 2 = 0x0B, the storage response, and LUN 0. The size checks
      // turn an answer with no bytes into zeros instead of reading past its end.
      m.netFn = static_cast<uint8_t>(a.size() > 0 ? a[0] >> 2 : 0);
      m.lun = static_cast<uint8_t>(a.size() > 0 ? a[0] & 3 : 0);
      m.cmd = a.size() > 1 ? a[1] : 0;
      // The data starts after the two header bytes, with the completion code. The minimum keeps
      // the start within an answer of fewer than two bytes, which then yields empty data.
      m.data.assign(a.begin() + std::min<size_t>(2, a.size()), a.end());
      return std::vector<fake_ipmi::Message>{m};
    };
  }
  // Makes the BMC's ports answer an acquire with the given result and errno, with ipmi_si as the
  // owner of port 0xCA2. Call it after Renew, which resets the BMC; a test that needs another
  // owner overwrites the fields afterwards.
  static void Refuse(sim::SimBmc &b, INT16 result, int err) {
    b.acquireError.result = result;
    b.acquireError.sysErrno = err;
    b.acquireError.port = 0xCA2;
    snprintf(b.acquireError.owner, sizeof b.acquireError.owner, "ipmi_si");
    snprintf(b.acquireError.region, sizeof b.acquireError.region, "0ca2-0ca2");
  }
  // Returns a copy, so a list taken after one run outlives the Renew before the next.
  std::vector<sim::ServedCommand> Served() const { return bmc.Commands(); }
  // The files a command line names after -o.
  static std::vector<std::string> Outputs(const std::vector<std::string> &args) {
    std::vector<std::string> files;
    // Stopping one short of the end means a trailing -o without a value is passed over, and an
    // empty list gives no files.
    for (size_t i = 0; i + 1 < args.size(); i++)
      if (args[i] == "-o")
        files.push_back(args[i + 1]);
    return files;
  }
};

// Order counts: the same requests in another sequence are not equal. Only the network function,
// command and request bytes are compared, and the size check first keeps b[i] in range.
bool SameRequests(const std::vector<sim::ServedCommand> &a,
                  const std::vector<sim::ServedCommand> &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].netFn != b[i].netFn || a[i].cmd != b[i].cmd || a[i].request != b[i].request)
      return false;
  return true;
}

// Each case runs twice from the same starting state, first through the ports and then with
// --kernel, so the port run supplies the expected values and the table needs none.
TEST_F(KernelRun, SameLinesFilesAndRequestsAsThroughThePorts) {
  WriteFile(Path("img.bin"), Pattern(333, 2));
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::function<void(sim::SimBmc &)> setup;
  } cases[] = {
      {"save", {"-o", Path("a.bin")}, nullptr},
      {"update with --verify and a backup",
       {"-i", Path("img.bin"), "-o", Path("b.bin"), "--verify"},
       nullptr},
      {"update of the changed pieces only", {"-i", Path("img.bin"), "--skip-unchanged"}, nullptr},
      {"-d names no FRU device", {"-d", "1", "-o", Path("c.bin")}, nullptr},
      {"a BMC that reads at most 32 bytes",
       {"-o", Path("d.bin")},
       [](sim::SimBmc &b) { b.faults.maxReadCount = 32; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Renew();
    // Cases without a setup hold an empty std::function, and calling that would throw.
    if (c.setup)
      c.setup(bmc);
    RunResult ports = Run(c.args);
    std::vector<sim::ServedCommand> overPorts = Served();
    std::vector<Bytes> files;
    // The files are read and then removed, so the second run has to write its own; a leftover from
    // the first would otherwise pass the comparison. Removing a name that does not exist is no
    // error, which matters for a run that failed.
    for (const std::string &f : Outputs(c.args)) {
      files.push_back(ReadFile(f));
      std::filesystem::remove(f);
    }
    ASSERT_FALSE(bmc.Log().empty()); // that run went through the ports

    // The updates changed the BMC's area, so the second run needs the original contents back, or
    // --skip-unchanged would find nothing left to write.
    Renew();
    if (c.setup)
      c.setup(bmc);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--kernel");
    RunResult kernel = Run(args);
    EXPECT_EQ(kernel.out, ports.out);
    EXPECT_EQ(kernel.status, ports.status);
    size_t n = 0;
    for (const std::string &f : Outputs(c.args))
      EXPECT_EQ(ReadFile(f), files[n++]) << f;
    EXPECT_TRUE(SameRequests(Served(), overPorts));
    // Every command the BMC served must have come in through the device, one for one.
    EXPECT_EQ(ipmiDev.sent.size(), Served().size());
    EXPECT_TRUE(bmc.Log().empty()) << "a port was touched";
    EXPECT_EQ(bmc.acquireCalls, 0);
    if (ports.status != 0) { // the same completion code and meaning, through the driver
      // Only the tail from the completion code on has to match, since the words before it may
      // differ between the two ways. The assertion guards substr, which throws when given npos.
      size_t at = ports.err.find("completion code ");
      ASSERT_NE(at, std::string::npos) << ports.err;
      EXPECT_NE(kernel.err.find(ports.err.substr(at)), std::string::npos) << kernel.err;
    }
  }
}

// The BMC and device are not renewed between cases: no refused line may touch them, so any access
// shows up and stays visible.
TEST_F(KernelRun, KernelWithPortSwitchesOrSimIsRefused) {
  const std::string ports = " cannot go with --kernel: the kernel's driver owns the KCS ports "
                            "then, and the tool sends its requests through the driver's device\n";
  WriteFile(Path("sim.bin"), Pattern(100));
  struct Case {
    std::vector<std::string> args;
    std::string misused;
    std::string why;
  } cases[] = {
      {{"--kernel", "-p1", "CA8"}, "-p1", "-p1" + ports},
      {{"-p2", "CA9", "--kernel", "-o", "x.bin"}, "-p2", "-p2" + ports},
      {{"-p1", "CA8", "-p2", "CA9", "--kernel"}, "-p1", "-p1" + ports},
      {{"--kernel", "--sim", Path("sim.bin")},
       "--sim",
       "--sim cannot go with --kernel: the one runs against a simulated BMC, the other through the "
       "kernel's device to the real one\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.misused);
    RunResult r = Run(c.args);
    EXPECT_EQ(r.out, kBanner + MisuseLine(c.misused) + kUsage);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vudarido: " + c.why);
    EXPECT_TRUE(ipmiDev.tried.empty());
    EXPECT_TRUE(bmc.Log().empty());
    EXPECT_EQ(bmc.acquireCalls, 0);
  }
  // -p1 with an empty value counts as not given.
  RunResult r = Run({"--kernel", "-p1", "", "-o", Path("a.bin")});
  // An exact close count of 1 also relies on the refused runs above having opened nothing.
  EXPECT_EQ(r.out, kBanner + kSaved);
  EXPECT_EQ(ipmiDev.closes, 1); // the run closes the device it opened
}

TEST_F(KernelRun, RefusedPortsSendTheRequestsThroughTheDevice) {
  struct Case {
    INT16 refusal;
    int err;
    std::string line;
  } cases[] = {
      {PORT_ACCESS_CLAIMED, 0,
       "vudarido: I/O port 0xCA2 belongs to the kernel driver 'ipmi_si'; going through the "
       "kernel's IPMI device /dev/ipmi0 instead\n"},
      {PORT_ACCESS_DENIED, EPERM,
       "vudarido: the OS refused raw access to I/O ports 0xCA2 and 0xCA3 (Operation not "
       "permitted); going through the kernel's IPMI device /dev/ipmi0 instead\n"},
      {PORT_ACCESS_NOT_X86, 0,
       "vudarido: this machine has no x86 I/O port space; going through the kernel's IPMI device "
       "/dev/ipmi0 instead\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Renew();
    // Must follow Renew, which would wipe the refusal.
    Refuse(bmc, c.refusal, c.err);
    RunResult r = Run({"-o", Path("a.bin")});
    EXPECT_EQ(r.out, kBanner + kSaved);
    EXPECT_EQ(r.status, 0);
    // The whole of stderr is compared, so the notice about the switch must appear once and with
    // nothing beside it.
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(ReadFile(Path("a.bin")), Pattern(1000, 1));
    EXPECT_EQ(ipmiDev.sent.size(), 1u + 16u); // the query and 1000 bytes in 64-byte reads
    // Reports each stray access with its port, which tells more than a bare check for an empty
    // log.
    for (const auto &e : bmc.Log())
      ADD_FAILURE() << "port access " << e.port;
  }
  // Ports that are ours: no device is even looked for.
  Renew();
  // Renew has cleared the refusal, so the ports can be acquired and stderr stays empty.
  RunResult r = Run({"-o", Path("b.bin")});
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ipmiDev.tried.empty());
}

TEST_F(KernelRun, WithoutPortsOrDeviceTheReasonSaysWhatWouldHelp) {
  struct Case {
    const char *what;
    bool kernel;
    INT16 refusal;
    std::vector<std::string> present;
    std::map<std::string, int> refuse;
    std::vector<std::string> says;
  } cases[] = {
      {"a driver holds the ports, no device",
       false,
       PORT_ACCESS_CLAIMED,
       {},
       {},
       {"Get FRU Inventory Area Info for FRU device 0x00: nothing was sent: I/O port 0xCA2 belongs "
        "to "
        "the kernel driver 'ipmi_si' (0ca2-0ca2 in /proc/ioports), and the kernel's IPMI device is "
        "missing (none of /dev/ipmi0, /dev/ipmi/0, /dev/ipmidev/0)",
        "load ipmi_devintf to go through that driver (modprobe ipmi_devintf), or unload the driver "
        "(modprobe -r ipmi_si)"}},
      {"not root",
       false,
       PORT_ACCESS_DENIED,
       {},
       {{"/dev/ipmi0", EACCES}},
       {"the OS refused access to I/O ports 0xCA2 and 0xCA3 (Operation not permitted), and the "
        "kernel's IPMI device /dev/ipmi0 cannot be opened (Permission denied); run as root"}},
      {"no port space, no device",
       false,
       PORT_ACCESS_NOT_X86,
       {},
       {},
       {"nothing was sent: this machine has no x86 I/O port space, and the kernel's IPMI device is "
        "missing",
        "load ipmi_si and ipmi_devintf to go through the kernel's driver (modprobe -a ipmi_si "
        "ipmi_devintf), or run as root on a kernel without lockdown (Secure Boot) for raw port "
        "access"}},
      {"--kernel without a device",
       true,
       PORT_ACCESS_OK,
       {},
       {},
       {"nothing was sent: the kernel's IPMI device is missing (none of /dev/ipmi0, /dev/ipmi/0, "
        "/dev/ipmidev/0); load the modules ipmi_si and ipmi_devintf (modprobe -a ipmi_si "
        "ipmi_devintf)"}},
      {"--kernel, the device busy",
       true,
       PORT_ACCESS_OK,
       {},
       {{"/dev/ipmi0", EBUSY}},
       {"nothing was sent: the kernel's IPMI device /dev/ipmi0 cannot be opened (Device or "
        "resource busy)\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Renew();
    Refuse(bmc, c.refusal, c.refusal == PORT_ACCESS_DENIED ? EPERM : 0);
    ipmiDev.present = c.present;
    ipmiDev.refuse = c.refuse;
    std::vector<std::string> args = {"-o", Path("a.bin")};
    if (c.kernel)
      args.push_back("--kernel");
    RunResult r = Run(args);
    EXPECT_EQ(r.out, kBanner + kQueryFailed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    for (const std::string &words : c.says)
      EXPECT_NE(r.err.find(words), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("a.bin")));
    EXPECT_TRUE(ipmiDev.sent.empty());
    EXPECT_TRUE(bmc.Log().empty());
  }
}

// Who holds a refused port decides the advice: one of the kernel's IPMI
// drivers is in the way of the right ports; any other device means the ports
// named are not the BMC's, and loading or unloading IPMI modules would not help.
TEST_F(KernelRun, TheOwnerOfARefusedPortDecidesTheAdvice) {
  struct Case {
    const char *what;
    std::vector<std::string> ports;
    WORD port;
    const char *owner;
    const char *region;
    bool device;
    std::vector<std::string> says;
    bool modprobe;
  } cases[] = {
      {"the keyboard at 0x60",
       {"-p1", "60", "-p2", "64"},
       0x60,
       "keyboard",
       "0060-0060",
       false,
       {"Get FRU Inventory Area Info for FRU device 0x00: nothing was sent: I/O port 0x060 belongs "
        "to the device 'keyboard' (0060-0060 in /proc/ioports), not to a BMC: the ports look "
        "mistyped (check -p1/-p2)\n"},
       false},
      {"the clock at 0x70",
       {"-p1", "70", "-p2", "71"},
       0x70,
       "rtc_cmos",
       "0070-0071",
       false,
       {"I/O port 0x070 belongs to the device 'rtc_cmos' (0070-0071 in /proc/ioports), not to a "
        "BMC: the ports look mistyped"},
       false},
      {"ipmi_si on the right ports",
       {},
       0xCA2,
       "ipmi_si",
       "0ca2-0ca2",
       false,
       {"I/O port 0xCA2 belongs to the kernel driver 'ipmi_si'",
        "(modprobe ipmi_devintf), or unload the driver (modprobe -r ipmi_si)"},
       true},
      {"the keyboard, and the kernel's device opens",
       {"-p1", "60", "-p2", "64"},
       0x60,
       "keyboard",
       "0060-0060",
       true,
       {"vudarido: I/O port 0x060 belongs to the device 'keyboard', not to a BMC (the ports look "
        "mistyped); going through the kernel's IPMI device /dev/ipmi0 instead\n"},
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Renew();
    Refuse(bmc, PORT_ACCESS_CLAIMED, 0);
    bmc.acquireError.port = c.port;
    snprintf(bmc.acquireError.owner, sizeof bmc.acquireError.owner, "%s", c.owner);
    snprintf(bmc.acquireError.region, sizeof bmc.acquireError.region, "%s", c.region);
    if (!c.device)
      ipmiDev.present = {};
    std::vector<std::string> args = c.ports;
    args.push_back("-o");
    args.push_back(Path("a.bin"));
    RunResult r = Run(args);
    EXPECT_EQ(r.status, c.device ? 0 : 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    for (const std::string &words : c.says)
      EXPECT_NE(r.err.find(words), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("modprobe") != std::string::npos, c.modprobe) << r.err;
  }
}

TEST_F(KernelRun, FailuresThroughTheDeviceNameTheRequest) {
  struct Case {
    const char *what;
    std::function<void(sim::SimBmc &, fake_ipmi::FakeIpmiDevice &)> setup;
    std::string out;
    std::string says;
    uint64_t tookMs;
  } cases[] = {
      {"the BMC never answers",
       [](sim::SimBmc &, fake_ipmi::FakeIpmiDevice &d) { d.responder = nullptr; }, kQueryFailed,
       "Get FRU Inventory Area Info for FRU device 0x00: no answer came through /dev/ipmi0 within "
       "5 "
       "seconds",
       5000},
      {"the driver's own code for a BMC that did not answer it",
       [](sim::SimBmc &b, fake_ipmi::FakeIpmiDevice &) {
         b.faults.answers.push_back(kcs_protocol::Code(1, 0xC3));
       },
       kSaveFailed,
       "Read FRU Data at offset 0x0000 (64 bytes): the BMC (or its kernel driver) answered "
       "completion code 0xC3 (timeout while processing command)",
       0},
      {"the driver refuses the request",
       [](sim::SimBmc &, fake_ipmi::FakeIpmiDevice &d) { d.sendErrno = EBUSY; }, kQueryFailed,
       "/dev/ipmi0 refused the request (IPMICTL_SEND_COMMAND: Device or resource busy)", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Renew();
    c.setup(bmc, ipmiDev);
    uint64_t start = ipmiDev.nowMs;
    RunResult r = Run({"--kernel", "-o", Path("a.bin")});
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(ipmiDev.nowMs - start, c.tookMs);
    EXPECT_FALSE(std::filesystem::exists(Path("a.bin")));
  }
}

// --trace shows the device's exchanges as it shows the ports': each request
// and answer once, with no status polls (the driver does the KCS transfers).
TEST_F(KernelRun, TraceShowsEachExchangeOnce) {
  RunResult r = Run({"--kernel", "--trace", "-o", Path("a.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  size_t requests = 0, answers = 0;
  std::istringstream in(r.err);
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 tests only the start of the line, and the resulting bool adds 0 or 1
    // to the count.
    requests += line.rfind("trace: kernel -> NetFn 0x0A LUN 0 cmd 0x", 0) == 0;
    if (line.rfind("trace: kernel <- cmd 0x", 0) == 0) {
      answers++;
      EXPECT_EQ(line.find("status polls"), std::string::npos) << line;
      EXPECT_NE(line.find(" completion code 0x00 (ok): "), std::string::npos) << line;
    }
  }
  // Equality with the requests sent catches both a missing and a doubled trace line.
  EXPECT_EQ(requests, ipmiDev.sent.size());
  EXPECT_EQ(answers, ipmiDev.sent.size());
  // Pins the count itself, so the comparisons above cannot pass with zero on both sides.
  EXPECT_EQ(ipmiDev.sent.size(), 1u + 16u);
}

} // namespace
