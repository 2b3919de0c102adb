// SIGINT, SIGTERM and SIGHUP during a run: the current request is finished,
// the run stops with its usual failure line and status, the old backup stays
// and no temporary file is left.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include <sys/file.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/file_replace.h"
#include "platform/interface_lock.h"
#include "platform/signals.h"
#include "run_fixture.h"
#include "steps/steps.h"
#include "tool_process.h"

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

// --file runs catch the signals too --------------------------------------

Bytes SampleArea() { return ReadFile(VUDARIDO_SOURCE_DIR "/samples/sample-fru.bin"); }

int g_signalNo;

// Raises the case's signal where the run has a handler for it; without one
// the signal would end the test, so the missing handler is the failure.
void RaiseIfCaught() {
  struct sigaction now;
  sigaction(g_signalNo, nullptr, &now);
  if (now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN) {
    ADD_FAILURE() << "no handler for signal " << g_signalNo << " in a --file run";
    return;
  }
  raise(g_signalNo);
}

// A signal before the store or while the temporary file is written: the old
// file stays, no temporary file is left, the failure line and status 1.
TEST_F(Interrupt, FileEditStopsAndKeepsTheOldFile) {
  const std::string file = Path("fru.bin");
  struct Case {
    int signal;
    bool inTheWrite; // else before the store
    std::string reason;
  } cases[] = {
      {SIGINT, false,
       "stopped by SIGINT before the edit was stored; " + file + " keeps its old contents\n"},
      {SIGTERM, true,
       "cannot store the edited FRU area in " + file +
           ": stopped by SIGTERM before the new contents were in place; the old "
           "file is kept; the file keeps its old contents\n"},
      {SIGHUP, true,
       "cannot store the edited FRU area in " + file +
           ": stopped by SIGHUP before the new contents were in place; the old "
           "file is kept; the file keeps its old contents\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.signal);
    WriteFile(file, SampleArea());
    g_signalNo = c.signal;
    if (c.inTheWrite)
      g_FileOps.write = [](int fd, const void *buf, size_t n) -> ssize_t {
        RaiseIfCaught();
        return ::write(fd, buf, n);
      };
    else
      g_AreaFileBeforeStore = [](const char *) { RaiseIfCaught(); };
    RunResult r = Run({"--file", file, "--set", "board.serial=SN2"});
    FileOpsReset();
    g_AreaFileBeforeStore = nullptr;
    EXPECT_EQ(r.out, kBanner + kChecked + kUpdateFailed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vudarido: " + c.reason);
    EXPECT_EQ(ReadFile(file), SampleArea());
    EXPECT_EQ(Entries(), std::vector<std::string>{"fru.bin"});
    struct sigaction now;
    ASSERT_EQ(sigaction(c.signal, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the run gives the signal back";
  }
}

// Whether process `pid` catches signal `signal` (its SigCgt in /proc).
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
  return false;
}

// The built tool, waiting for the lock of its --file (held here), stopped by
// each of the three signals: the failure reason and status 1, the file as it
// was.
TEST_F(Interrupt, RealSignalEndsAFileRunWaitingForItsFile) {
  const std::string file = Path("fru.bin");
  WriteFile(file, SampleArea());
  int held = open(file.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    pid_t pid = SpawnTool({"--file", file, "--set", "board.serial=SN2"}, -1, Path("out.txt"),
                          Path("err.txt"));
    ASSERT_GT(pid, 0);
    // Sent once the tool has its handler (it waits up to 5 seconds for the
    // lock); a tool without one finishes or dies instead.
    for (int k = 0; k < 500 && !Catches(pid, signal); k++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, signal);
    EXPECT_EQ(WaitTool(pid), 1);
    EXPECT_EQ(FileText(Path("out.txt")), kBanner);
    EXPECT_EQ(FileText(Path("err.txt")),
              "vudarido: stopped by " + std::string(InterruptSignalName(signal)) +
                  " while waiting for --file " + file + "; the file was left as it was\n");
    EXPECT_EQ(ReadFile(file), SampleArea());
  }
  close(held);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"err.txt", "fru.bin", "out.txt"}));
}

} // namespace
