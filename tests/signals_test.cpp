// SIGINT, SIGTERM and SIGHUP during a run: the current request is finished,
// the run stops with its usual failure line and status, the old backup stays
// and no temporary file is left.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/file_replace.h"
#include "platform/signals.h"
#include "run_fixture.h"

using namespace vtest;

namespace {

class Interrupt : public SimRun {};

TEST_F(Interrupt, WriteFinishesTheCurrentPieceThenStops) {
  const Bytes old = bmc.devices[0];
  const Bytes image = Pattern(500, 7); // 8 pieces: 7 of 64, one of 52
  WriteFile(Path("image.bin"), image);
  // Commands: 0 = the query, 1.. = the pieces; the signal comes while the
  // BMC carries out the third.
  bmc.onServed = [](int command) {
    if (command == 3)
      raise(SIGINT);
  };
  RunResult r = Run({"-i", Path("image.bin")});
  EXPECT_EQ(r.out, kBanner + kUpdateFailed);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("stopped by SIGINT after piece 3 of 8: offsets 0x0000 to 0x00BF hold the "
                       "image (3 pieces written, 0 already right), pieces 4 to 8 were not sent"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Pieces(kWriteFruData), (std::vector<Piece>{{0, 64}, {64, 64}, {128, 64}}));
  Bytes expected = old;
  std::copy(image.begin(), image.begin() + 192, expected.begin());
  EXPECT_EQ(bmc.devices[0], expected);

  // The run gave the signals back: the tool's handler is gone.
  struct sigaction now;
  ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(Interrupt, SaveStopsAndKeepsTheOldBackup) {
  const std::string saved = Path("saved.bin");
  const Bytes old = Pattern(40, 9);
  static int signalNo;
  struct Case {
    const char *name;
    int signal;
    int atCommand;   // -1: none
    bool inTheWrite; // during the write of the temporary file
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"SIGTERM while reading", SIGTERM, 2, false,
       "stopped by SIGTERM after reading 128 of 512 bytes of the area"},
      {"SIGHUP while writing the file", SIGHUP, -1, true,
       "cannot save the FRU area to " + saved +
           ": stopped by SIGHUP before the new contents were in place; the old file is kept"},
  };
  WriteFile(Path("image.bin"), Pattern(100, 1));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FreshBmc(512);
    WriteFile(saved, old);
    signalNo = c.signal;
    const int at = c.atCommand;
    bmc.onServed = [at](int command) {
      if (command == at)
        raise(signalNo);
    };
    if (c.inTheWrite) {
      g_FileOps.write = [](int fd, const void *buf, size_t n) -> ssize_t {
        raise(signalNo);
        return ::write(fd, buf, n);
      };
    }
    RunResult r = Run({"-o", saved, "-i", Path("image.bin")});
    FileOpsReset();
    EXPECT_EQ(r.out, kBanner + kSaveFailed);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(saved), old);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"image.bin", "saved.bin"}));
    EXPECT_EQ(CommandCount(kWriteFruData), 0u) << "the update must not run";
  }
}

// The built tool, stopped by a real signal while it waits to write a FIFO
// that nobody reads.
TEST_F(Interrupt, RealSignalEndsTheRunWithItsFailureLine) {
  WriteFile(Path("a.bin"), Pattern(64, 1));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::string line = "cd '" + dir_.string() +
                     "' && timeout --preserve-status -s INT 1 '" VUDARIDO_BINARY
                     "' --sim a.bin -o fifo >out.txt 2>err.txt";
  int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  Bytes out = ReadFile(Path("out.txt")), err = ReadFile(Path("err.txt"));
  EXPECT_EQ(std::string(out.begin(), out.end()), kBanner + kSaveFailed);
  EXPECT_NE(std::string(err.begin(), err.end()).find("stopped by SIGINT while writing"),
            std::string::npos);
}

} // namespace
