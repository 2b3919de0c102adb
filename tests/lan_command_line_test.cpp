// The network options on the command line: the switches they cannot go
// with, their values, a build without the network, and what an accepted line
// hands the network transport.
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "builds.h"
#include "frontend/plan.h"
#include "frontend/switch_values.h"
#include "frontend/switches.h"
#include "platform/interface_lock.h"
#include "run_fixture.h"
#include "tool_process.h"
#include "transports/kcs/transport_kcs.h"
#include "transports/lan/transport_lan.h"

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

// Secrets -----------------------------------------------------------------

namespace {

// A BMC's port on loopback that answers nothing but shows what was sent.
class SilentBmc {
public:
  SilentBmc() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentBmc() { close(fd_); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Whether a datagram came within `ms`.
  bool Heard(int ms) {
    char buf[512];
    for (int waited = 0; waited <= ms; waited += 10) {
      if (recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0)
        return true;
      usleep(10000);
    }
    return false;
  }

private:
  int fd_ = -1;
  unsigned port_ = 0;
};

class LanSecrets : public SimRun {
protected:
  void SetUp() override {
    SimRun::SetUp();
    // Named here, once the test directory exists: a member initialiser runs
    // before it does and would put the locks in the current directory.
    lockDir_ = Path("locks");
    g_InterfaceLockDir = lockDir_.c_str();
    unsetenv("IPMI_PASSWORD");
  }
  void TearDown() override {
    unsetenv("IPMI_PASSWORD");
    g_InterfaceLockDir = nullptr;
    SimRun::TearDown();
  }
  std::string PasswordFile(const std::string &line, mode_t mode) {
    const std::string path = Path("pw-" + std::to_string(mode));
    std::ofstream(path) << line << "\n";
    chmod(path.c_str(), mode);
    return path;
  }
  std::string lockDir_;
};

// An empty IPMI_PASSWORD (an unset shell variable, most likely) is refused
// as the command line is, and an empty password from a file only with
// --allow-empty-password; nothing is sent either way.
TEST_F(LanSecrets, EmptyPasswordsAreRefusedBeforeAnythingIsSent) {
  SilentBmc bmcPort;
  setenv("IPMI_PASSWORD", "", 1);
  RunResult r = Run({"--lan", bmcPort.Address(), "-o", Path("x.bin")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, kBanner + MisuseLine("--lan") + kUsage);
  EXPECT_EQ(r.err.rfind("vudarido: IPMI_PASSWORD is set but empty (an unset shell variable?); "
                        "nothing was sent",
                        0),
            0u)
      << r.err;
  EXPECT_FALSE(bmcPort.Heard(0));

  // From a file: an empty first line is a mistake unless said otherwise;
  // a file others may read is warned of.
  const struct {
    mode_t mode;
    bool warned;
  } files[] = {{0600, false}, {0644, true}, {0640, true}};
  for (const auto &f : files) {
    SCOPED_TRACE(f.mode);
    const std::string file = PasswordFile("", f.mode);
    r = Run({"--lan", bmcPort.Address(), "--password-file", file, "-o", Path("x.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + kQueryFailed);
    EXPECT_NE(r.err.find(file + ": the password is empty, refused"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(file + " can be read by its group or by others") != std::string::npos,
              f.warned)
        << r.err;
    EXPECT_FALSE(bmcPort.Heard(0));
  }
  EXPECT_FALSE(std::filesystem::exists(Path("x.bin")));
}

// With --allow-empty-password the empty line is the password: the login is
// sent (the built tool, stopped while it waits for the silent BMC).
TEST_F(LanSecrets, AllowedEmptyPasswordLogsIn) {
  SilentBmc bmcPort;
  const std::string file = PasswordFile("", 0600);
  pid_t pid = SpawnTool({"--lan", bmcPort.Address(), "--password-file", file,
                         "--allow-empty-password", "-o", Path("x.bin")},
                        -1, Path("out"), Path("err"));
  EXPECT_TRUE(bmcPort.Heard(3000));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitTool(pid), 1);
  EXPECT_EQ(FileText(Path("err")).find("the password is empty"), std::string::npos);

  // Without --lan it is refused, as the other network options are.
  RunResult r = Run({"--allow-empty-password", "-o", Path("x.bin")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--allow-empty-password"), std::string::npos) << r.err;
}

// While the network transport holds a secret the process cannot be dumped,
// and IPMI_PASSWORD is gone from its environment once read.
TEST_F(LanSecrets, SecretsLeaveNoTraceInTheProcess) {
  setenv("IPMI_PASSWORD", "secret-pw", 1);
  LanEntrySettings_T settings{};
  snprintf(settings.Host, sizeof settings.Host, "127.0.0.1");
  settings.Port = 9;
  settings.User = "admin";
  ASSERT_EQ(prctl(PR_GET_DUMPABLE), 1);
  TransportState_T *state = LAN_TRANSPORT.open(&settings);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(prctl(PR_GET_DUMPABLE), 0);
  EXPECT_EQ(getenv("IPMI_PASSWORD"), nullptr);
  std::ifstream environ("/proc/self/environ", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("secret-pw"), std::string::npos);
  LAN_TRANSPORT.close(state);
  EXPECT_EQ(prctl(PR_GET_DUMPABLE), 1);
}

} // namespace
