// The network options on the command line: the switches they cannot go
// with, their values, a build without the network, and what an accepted line
// hands the network transport.
#include "builds.h"
#include "frontend/plan.h"
#include "frontend/switch_values.h"
#include "frontend/switches.h"
#include "run_fixture.h"
#include "transports/kcs/transport_kcs.h"

using namespace vtest;

namespace {

class LanCommandLine : public SimRun {};

// Refused with the misuse line of the switch blamed, the usage text, one
// reason and status 2; nothing is touched.
TEST_F(LanCommandLine, RefusedLinesNameTheSwitchAndWhy) {
  struct Case {
    std::vector<std::string> args;
    const char *blamed;
    const char *reason;
  };
  const std::vector<Case> cases = {
      {{"--lan", "bmc", "-p1", "CA8", "-o", "saved.bin"}, "-p1", "-p1 cannot go with --lan"},
      {{"-p2", "CA9", "--lan", "bmc"}, "-p2", "-p2 cannot go with --lan"},
      {{"--lan", "bmc", "--sim", "area.bin"}, "--sim", "--sim cannot go with --lan"},
      {{"--kernel", "--lan", "bmc"}, "--kernel", "--kernel cannot go with --lan"},
      {{"--user", "admin", "-o", "saved.bin"}, "--user", "--user acts only with --lan HOST"},
      {{"--cipher", "3", "-o", "saved.bin"}, "--cipher", "--cipher acts only with --lan HOST"},
      {{"--kg-file", "kg", "-o", "saved.bin"}, "--kg-file", "--kg-file acts only with --lan"},
      {{"--lan", "bmc", "--cipher", "0"}, "--cipher", "--cipher 0: cipher suites 0 and 1 carry no"},
      {{"--lan", "bmc", "--cipher", "1"}, "--cipher", "--cipher 1: cipher suites 0 and 1 carry no"},
      {{"--lan", "bmc", "--cipher", "16"},
       "--cipher",
       "--cipher 16: the tool speaks cipher suites"},
      {{"--lan", "bmc", "--cipher", "-3"}, "--cipher", "--cipher -3: not a decimal number"},
      {{"--lan", "bmc", "--cipher"}, "--cipher", "--cipher needs a cipher suite number"},
      {{"--lan"}, "--lan", "--lan needs the BMC's address"},
      {{"--lan", "bmc:"}, "--lan", "--lan bmc:: give HOST"},
      {{"--lan", "[fd00::5]x"}, "--lan", "--lan [fd00::5]x: give HOST"},
      {{"--lan", "[]:623"}, "--lan", "--lan []:623: give HOST"},
      {{"--lan", "bmc:99999999999"}, "--lan", "--lan bmc:99999999999: give HOST"},
      {{"--lan", std::string(256, 'h')}, "--lan", ": give HOST"},
      {{"--lan", "bmc", "--user", std::string(17, 'u')}, "--user", "longer than 16 bytes"},
      {{"--lan", "bmc", "--password-file", ""}, "--password-file", "the file name is empty"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    bmc.ClearLog();
    RunResult r = Run(c.args);
    EXPECT_EQ(r.out, kBanner + MisuseLine(c.blamed) + kUsage);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(bmc.Log().empty());
  }
  EXPECT_FALSE(std::filesystem::exists("saved.bin"));
}

// A build without the network refuses every network option as not
// available, before it looks at the value.
TEST_F(LanCommandLine, ABuildWithoutTheNetworkRefusesItsOptions) {
  for (const char *option : {"--lan", "--user", "--password-file", "--kg-file", "--cipher"}) {
    SCOPED_TRACE(option);
    SwitchesBuildUse(BUILD_UEFI);
    RunResult r = Run({option, "0", "-o", "saved.bin"});
    SwitchesBuildUse(0);
    EXPECT_EQ(r.out, kBanner + MisuseLine(option) + kUsage);
    EXPECT_EQ(r.err, std::string("vudarido: ") + option + " is not available in the UEFI build\n");
    EXPECT_EQ(r.status, 2);
  }
}

// What an accepted line hands on: the entry, the address as given, the
// suite; the address split as the transport will use it.
TEST_F(LanCommandLine, AcceptedLinesChooseTheNetwork) {
  struct Case {
    std::vector<std::string> args;
    const char *host;
    WORD port;
    BYTE cipher;
  };
  const std::vector<Case> cases = {
      {{"--lan", "bmc7.example", "-o", "a.bin"}, "bmc7.example", 623, 0},
      {{"--lan", "10.0.0.5:6230", "--cipher", "3"}, "10.0.0.5", 6230, 3},
      {{"--lan", "[fd00::5]:624", "--cipher", "017"}, "fd00::5", 624, 17},
      {{"--lan", "[fd00::5]", "--user", ""}, "fd00::5", 623, 0},
      {{"--lan", "fd00::5", "--user", "operator"}, "fd00::5", 623, 0},
      {{"--lan", "bmc:65535"}, "bmc", 65535, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<char *> argv = {const_cast<char *>("vudarido")};
    for (const auto &a : c.args)
      argv.push_back(const_cast<char *>(a.c_str()));
    Plan_T plan;
    PlanRefusal_T refusal;
    ASSERT_EQ(ParsePlan((int)argv.size(), argv.data(), &plan, &refusal), PLAN_OK);
    EXPECT_STREQ(plan.Transport, "lan");
    EXPECT_STREQ(plan.LanAddress, c.args[1].c_str());
    EXPECT_EQ(plan.Cipher, c.cipher);
    char host[256];
    WORD port = 0;
    ASSERT_EQ(SplitLanAddress(plan.LanAddress, host, sizeof host, &port), SWITCH_OK);
    EXPECT_STREQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
  // A host that does not fit the caller's room is refused, not cut.
  char small[4];
  EXPECT_EQ(SplitLanAddress("bmc7", small, sizeof small, nullptr), SWITCH_BAD_ADDRESS);
}

// Every form of HOST[:PORT] the BMC can be named by, and the refused ones.
TEST(LanAddress, EveryFormOfHostAndPort) {
  struct Case {
    const char *Text;
    INT16 Rc;
    const char *Host;
    WORD Port;
  } cases[] = {
      {"bmc1", SWITCH_OK, "bmc1", 623},
      {"10.0.0.5:6230", SWITCH_OK, "10.0.0.5", 6230},
      {"[::1]", SWITCH_OK, "::1", 623},
      {"[fe80::1%eth0]:1623", SWITCH_OK, "fe80::1%eth0", 1623},
      {"::1", SWITCH_OK, "::1", 623},
      {"", SWITCH_BAD_ADDRESS, "", 0},
      {"host:", SWITCH_BAD_ADDRESS, "", 0},
      {"host:0", SWITCH_BAD_ADDRESS, "", 0},
      {"host:65536", SWITCH_BAD_ADDRESS, "", 0},
      {"host:12x", SWITCH_BAD_ADDRESS, "", 0},
      {"host:-1", SWITCH_BAD_ADDRESS, "", 0},
      {"[::1", SWITCH_BAD_ADDRESS, "", 0},
      {"[::1]x", SWITCH_BAD_ADDRESS, "", 0},
      {"[]:623", SWITCH_BAD_ADDRESS, "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Text);
    char host[64];
    WORD port = 0;
    ASSERT_EQ(c.Rc, SplitLanAddress(c.Text, host, sizeof host, &port));
    if (c.Rc == SWITCH_OK) {
      EXPECT_STREQ(c.Host, host);
      EXPECT_EQ(c.Port, port);
    }
  }
  char small[4];
  WORD port;
  EXPECT_EQ(SWITCH_BAD_ADDRESS, SplitLanAddress("longname", small, sizeof small, &port));
}

} // namespace
