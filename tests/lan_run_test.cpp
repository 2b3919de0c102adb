// Whole runs over the network against the test responder on loopback: the
// lock that keeps two runs of one host off one BMC, and what an edit in
// place does about runs of other hosts, which no lock keeps out.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>

#include "lan_responder.h"
#include "platform/interface_lock.h"
#include "run_fixture.h"

using namespace vtest;

namespace {

Bytes Sample() { return ReadFile(std::string(VUDARIDO_SOURCE_DIR) + "/samples/sample-fru.bin"); }

class LanRun : public SimRun {
protected:
  void SetUp() override {
    SimRun::SetUp();
    g_InterfaceLockDir = nullptr;
    lockDir_ = Path("locks");
    g_InterfaceLockDir = lockDir_.c_str();
    g_InterfaceLockWaitMs = 200;
    setenv("IPMI_PASSWORD", "secret", 1);
  }
  void TearDown() override {
    unsetenv("IPMI_PASSWORD");
    g_InterfaceLockDir = nullptr;
    g_InterfaceLockWaitMs = 5000;
    SimRun::TearDown();
  }
  RunResult RunLan(const Responder &bmc, std::vector<std::string> args) {
    setenv("IPMI_PASSWORD", "secret", 1); /* each run takes it out of the environment */
    std::vector<std::string> all = {"--lan", "127.0.0.1:" + std::to_string(bmc.Port()), "--user",
                                    "admin"};
    all.insert(all.end(), args.begin(), args.end());
    return Run(all);
  }
  std::string LockFile(const Responder &bmc) const {
    return lockDir_ + "/vudarido-lan-127.0.0.1:" + std::to_string(bmc.Port()) + ".lock";
  }
  static ResponderConfig WithSample() {
    ResponderConfig c;
    c.Fru = Sample();
    return c;
  }
  static size_t Writes(const ResponderLog &log) {
    return (size_t)std::count(log.Commands.begin(), log.Commands.end(), 0x12);
  }
  std::string lockDir_;
};

// A second run on the same BMC waits for the first and gives up after the
// wait, sending nothing; the lock is named after the address and port.
TEST_F(LanRun, ARunWaitsForAnotherRunOnTheSameBmc) {
  Responder bmc(WithSample());
  RunResult first = RunLan(bmc, {"--set", "product.asset=RACK7"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(access(LockFile(bmc).c_str(), F_OK), 0) << LockFile(bmc);

  int fd = open(LockFile(bmc).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0); // the first run let go of it
  const ResponderLog before = bmc.Log();
  RunResult second = RunLan(bmc, {"--set", "product.asset=RACK8"});
  close(fd);
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("the BMC at 127.0.0.1:" + std::to_string(bmc.Port()) + " (lock file " +
                            LockFile(bmc) + ") is in use by process " + std::to_string(getpid()) +
                            "; waited 0.2 seconds for it, nothing was sent"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(bmc.Log().Commands, before.Commands);
  EXPECT_EQ(bmc.Log().SessionsOpened, before.SessionsOpened);
}

// Another host writes the area while an edit runs. Before its first write
// the edit reads the pieces it replaces again: changed, it writes nothing.
// After its writes it verifies only them: a change elsewhere is the other
// run's, one in its own pieces fails the run.
TEST_F(LanRun, AnEditMeetsAnotherHostsWrite) {
  const Bytes area = Sample();
  // Where the edit lands: the first byte it changes.
  WriteFile(Path("copy.bin"), area);
  ASSERT_EQ(Run({"--file", Path("copy.bin"), "--set", "product.asset=RACK7"}).status, 0);
  const Bytes edited = ReadFile(Path("copy.bin"));
  size_t changed = 0;
  while (edited[changed] == area[changed])
    changed++;
  const size_t elsewhere = area.size() - 1; // in a piece the edit does not write
  ASSERT_EQ(edited[elsewhere], area[elsewhere]);
  ASSERT_NE(changed / 64, elsewhere / 64);
  const int reads = (int)((area.size() + 63) / 64);

  struct Case {
    const char *name;
    int afterReads, afterWrites;
    size_t offset;
    int status;
    std::string out, err;
    size_t writes;
  } cases[] = {
      {"before the first write, in a piece to be replaced", 2 * reads, -1, changed, 1,
       kChecked + kUpdateFailed, "changed by another run: nothing was written, run it again", 0},
      {"after the write, elsewhere", -1, 1, elsewhere, 0, kChecked + kUpdated + kVerified, "", 1},
      {"after the write, in the piece written", -1, 1, changed, 1,
       kChecked + kUpdated + kVerifyFailed, "the area differs from the image", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ResponderConfig cfg = WithSample();
    cfg.Meddle.AfterReads = c.afterReads;
    cfg.Meddle.AfterWrites = c.afterWrites;
    cfg.Meddle.Offset = c.offset;
    cfg.Meddle.Value = (uint8_t)(area[c.offset] ^ 0x5A);
    Responder bmc(cfg);
    RunResult r = RunLan(bmc, {"--set", "product.asset=RACK7"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(Writes(bmc.Log()), c.writes);
    EXPECT_EQ(bmc.Fru()[c.offset], cfg.Meddle.Value); // the other run's byte stays
  }
}

// A BMC that serves one byte per read, late: --timeout ends the run between
// two requests, the save fails, the old backup stays and the session is
// closed.
TEST_F(LanRun, TheRunsTimeLimitEndsASlowSave) {
  ResponderConfig cfg;
  cfg.ReadMax = 1;
  cfg.AnswerDelayMs = 10; // 256 reads take 2.6 seconds
  Responder bmc(cfg);
  const std::string backup = Path("backup.bin");
  WriteFile(backup, Pattern(64, 9));
  const auto start = std::chrono::steady_clock::now();
  RunResult r = RunLan(bmc, {"-o", backup, "--timeout", "1"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kSaveFailed);
  EXPECT_NE(r.err.find("Read FRU Data at offset 0x"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not sent: the run's time limit of 1 seconds passed"), std::string::npos)
      << r.err;
  EXPECT_LT(took, std::chrono::milliseconds(1800));
  EXPECT_EQ(ReadFile(backup), Pattern(64, 9));
  const ResponderLog log = bmc.Log();
  EXPECT_LT(std::count(log.Commands.begin(), log.Commands.end(), 0x11), 256);
  EXPECT_EQ(log.Closed, 1);
}

// A BMC that refuses suite 17: the note says the session uses suite 3 only
// when one opened; a login that then fails says it went on with suite 3.
TEST_F(LanRun, TheSuiteFallbackNoteSaysWhetherASessionOpened) {
  struct Case {
    const char *password;
    int status;
    const char *note;
  } cases[] = {{"secret", 0, "the session uses suite 3"},
               {"wrong", 1, "the login went on with suite 3"}};
  for (const Case &c : cases) {
    ResponderConfig cfg = WithSample();
    cfg.RefuseSuite17 = true;
    cfg.Password = c.password;
    Responder bmc(cfg);
    const RunResult r = RunLan(bmc, {"--print"});
    EXPECT_EQ(c.status, r.status) << c.password << r.err;
    EXPECT_NE(std::string::npos, r.err.find("the BMC refused cipher suite 17")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.note)) << c.password << ": " << r.err;
    if (c.status != 0) {
      EXPECT_EQ(std::string::npos, r.err.find("the session uses")) << r.err;
    }
  }
}

} // namespace
