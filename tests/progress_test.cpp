// The progress indicator shows on a terminal only, and clears its line.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include "run_fixture.h"

using namespace vtest;

namespace {

class Progress : public SimRun {};

// Standard error is pointed at the slave end of a pseudo-terminal for the run, and what the tool
// wrote is read back from the master end.
TEST_F(Progress, ShownOnATerminalAndCleared) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    GTEST_SKIP() << "no pseudo-terminal here";
  FreshBmc(4096);
  // Flushed before each switch of the descriptor, so that buffered text goes to the place it was
  // written for.
  fflush(stderr);
  int savedErr = dup(STDERR_FILENO);
  dup2(slave, STDERR_FILENO);
  ::testing::internal::CaptureStdout();
  int status = Main({"-o", Path("saved.bin")});
  std::string out = ::testing::internal::GetCapturedStdout();
  fflush(stderr);
  dup2(savedErr, STDERR_FILENO);
  close(savedErr);
  close(slave);

  std::string tty;
  // Without O_NONBLOCK the loop could wait for more output; with it, read fails once nothing is
  // left.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buf[4096];
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0)
    tty.append(buf, static_cast<size_t>(n));
  close(master);

  EXPECT_EQ(status, 0);
  // Standard output holds just the banner and the result line, with no progress text mixed in.
  EXPECT_EQ(out, kBanner + kSaved);
  EXPECT_NE(tty.find("Reading FRU area: 2048 of 4096 bytes"), std::string::npos) << tty;
  EXPECT_NE(tty.find("4096 of 4096 bytes"), std::string::npos);
  // The line ends cleared, nothing left after the clear.
  ASSERT_GE(tty.size(), 4u);
  EXPECT_EQ(tty.substr(tty.size() - 4), "\r\033[K");
}

} // namespace
