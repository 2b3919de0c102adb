// One run at a time on an interface: a second run waits for the first and
// gives up naming the process that holds it; it never interleaves.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <thread>

#include "platform/interface_lock.h"
#include "run_fixture.h"

using namespace vtest;

namespace {

class InterfaceLock : public SimRun {
protected:
  void SetUp() override {
    SimRun::SetUp();
    g_InterfaceLockWaitMs = 200;
    WriteFile(Path("area.bin"), Pattern(256, 1));
    WriteFile(Path("image.bin"), Pattern(100, 2));
  }
  void TearDown() override {
    g_InterfaceLockWaitMs = 5000;
    InterfaceLockRelease();
    SimRun::TearDown();
  }
  // A run of another process holding the file's lock.
  int HoldLock(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
    return fd;
  }
  Bytes Updated() const {
    Bytes area = Pattern(256, 1), image = Pattern(100, 2);
    std::copy(image.begin(), image.end(), area.begin());
    return area;
  }
};

TEST_F(InterfaceLock, SecondRunOnASimFileGivesUpNamingTheHolder) {
  int fd = HoldLock(Path("area.bin"));
  RunResult r = Run({"--sim", Path("area.bin"), "-i", Path("image.bin")});
  close(fd);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--sim " + Path("area.bin") + " is in use by process " +
                       std::to_string(getpid()) + "; waited 0.2 seconds for it, nothing was sent"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(Path("area.bin")), Pattern(256, 1));
}

TEST_F(InterfaceLock, SecondRunWaitsForTheFirstToFinish) {
  g_InterfaceLockWaitMs = 5000;
  int fd = HoldLock(Path("area.bin"));
  std::thread first([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    close(fd);
  });
  RunResult r = Run({"--sim", Path("area.bin"), "-i", Path("image.bin")});
  first.join();
  EXPECT_EQ(r.out, kBanner + kUpdated);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(Path("area.bin")), Updated());
}

// The first run stored its area back (a new file renamed over the old) and a
// third run locked that new file: the waiting run must not take the old
// file's lock for the new file's.
TEST_F(InterfaceLock, LockOfAReplacedSimFileDoesNotCount) {
  int oldFd = HoldLock(Path("area.bin"));
  int newFd = -1;
  std::thread others([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    WriteFile(Path("new.bin"), Pattern(256, 3));
    std::filesystem::rename(Path("new.bin"), Path("area.bin"));
    newFd = HoldLock(Path("area.bin"));
    close(oldFd);
  });
  g_InterfaceLockWaitMs = 400;
  RunResult r = Run({"--sim", Path("area.bin"), "-i", Path("image.bin")});
  others.join();
  close(newFd);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is in use by process"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(Path("area.bin")), Pattern(256, 3));
}

// The real interface is locked by a file named after its data port.
TEST_F(InterfaceLock, RealPortsLockAFileNamedAfterTheDataPort) {
  struct stat st;
  const std::string dir = stat("/run/lock", &st) == 0 ? "/run/lock" : "/tmp";
  // A port of this process's own, so that test runs of two builds at once
  // do not meet on one lock file.
  const WORD port = static_cast<WORD>(0x1000 + getpid() % 0xE000);
  char name[64];
  snprintf(name, sizeof name, "/vudarido-kcs-%04x.lock", static_cast<unsigned>(port));
  const std::string path = dir + name;
  InterfaceLockError_T error{};
  ASSERT_EQ(InterfaceLockTake(nullptr, port, &error), 1) << error.sysErrno;
  int probe = open(path.c_str(), O_RDONLY);
  ASSERT_GE(probe, 0);
  EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0) << "the lock file must be locked";
  close(probe);

  // A second taker (as another run would be) waits and then names us.
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  InterfaceLockRelease();
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(InterfaceLockTake(nullptr, port, &error), 0);
  EXPECT_EQ(error.result, INTERFACE_LOCK_BUSY);
  EXPECT_EQ(error.holder, getpid());
  EXPECT_EQ(std::string(error.path), path);
  close(fd);
  EXPECT_EQ(InterfaceLockTake(nullptr, port, &error), 1);
  InterfaceLockRelease();
  std::filesystem::remove(path);
}

TEST(FlockHolder, FoundInProcLocks) {
  const char *locks = "1: POSIX  ADVISORY  WRITE 111 08:01:500 0 EOF\n"
                      "2: FLOCK  ADVISORY  WRITE 222 08:01:400 0 EOF\n"
                      "2: -> FLOCK  ADVISORY  WRITE 333 08:01:500 0 EOF\n"
                      "3: FLOCK  ADVISORY  WRITE 444 00:1a:500 0 EOF\n"
                      "4: FLOCK  ADVISORY  WRITE 555 08:01:500 0 EOF\n";
  EXPECT_EQ(FindFlockHolder(locks, 8, 1, 500), 555);
  EXPECT_EQ(FindFlockHolder(locks, 0, 0x1a, 500), 444);
  EXPECT_EQ(FindFlockHolder(locks, 8, 1, 400), 222);
  EXPECT_EQ(FindFlockHolder(locks, 8, 1, 600), 0);
  EXPECT_EQ(FindFlockHolder("", 8, 1, 500), 0);
}

} // namespace
