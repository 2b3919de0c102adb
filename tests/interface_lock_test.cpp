// One run at a time on an interface: a second run waits for the first and
// gives up naming the process that holds it; it never interleaves.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/backend.h"
#include "platform/interface_lock.h"
#include "reports/reasons.h"
#include "run_fixture.h"
#include "steps/steps.h"
#include "tool_process.h"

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
  EXPECT_EQ(r.out, kBanner + kQueryFailed) << "a failed run says so on standard output";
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

// --file is one transaction ----------------------------------------------

Bytes SampleArea() { return ReadFile(VUDARIDO_SOURCE_DIR "/samples/sample-fru.bin"); }

// The file as some other program leaves it while a --file edit works on it.
std::function<void(const std::string &)> g_otherProgram;

// An edit finds the file changed before it stores its own: it refuses, and
// the other program's bytes stay where that program put them.
TEST_F(InterfaceLock, FileEditRefusesAFileChangedMeanwhile) {
  const std::string file = Path("fru.bin");
  Bytes other = SampleArea();
  other[0x30] ^= 0x01; // the same size, one byte of it rewritten
  struct Case {
    const char *name;
    std::function<void(const std::string &)> change;
    Bytes left; // what the file holds after the run
  } cases[] = {
      {"rewritten in place", [&](const std::string &f) { WriteFile(f, other); }, other},
      {"replaced by a copy of itself",
       [&](const std::string &f) {
         WriteFile(f + ".new", SampleArea());
         std::filesystem::rename(f + ".new", f);
       },
       SampleArea()},
      {"grown by a byte",
       [&](const std::string &f) {
         Bytes longer = SampleArea();
         longer.push_back(0);
         WriteFile(f, longer);
       },
       [] {
         Bytes longer = SampleArea();
         longer.push_back(0);
         return longer;
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file, SampleArea());
    g_otherProgram = c.change;
    g_AreaFileBeforeStore = [](const char *f) { g_otherProgram(f); };
    RunResult r = Run({"--file", file, "--set", "board.serial=SN2"});
    g_AreaFileBeforeStore = nullptr;
    EXPECT_EQ(r.out, kBanner + kChecked + kUpdateFailed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vudarido: " + file +
                         " changed while this run worked on it (another program wrote or replaced "
                         "it); it keeps what that program stored, and this edit was not stored: "
                         "run it again\n");
    EXPECT_EQ(ReadFile(file), c.left);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"area.bin", "fru.bin", "image.bin"}));
  }
}

// The lock a --sim run takes: a --file run waits for it, and gives up leaving
// the file as it was.
TEST_F(InterfaceLock, FileRunWaitsForTheLockOfTheFile) {
  const std::string file = Path("fru.bin");
  WriteFile(file, SampleArea());
  int fd = HoldLock(file);
  RunResult r = Run({"--file", file, "--set", "board.serial=SN2"});
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vudarido: --file " + file + " is in use by process " +
                       std::to_string(getpid()) +
                       "; waited 0.2 seconds for it, the file was left as it was (two runs at "
                       "once would lose one's edit)\n");
  EXPECT_EQ(ReadFile(file), SampleArea());

  // Let go within the wait, the run goes on and edits what is there then.
  g_InterfaceLockWaitMs = 5000;
  std::thread first([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    close(fd);
  });
  r = Run({"--file", file, "--set", "board.serial=SN2"});
  first.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(file), SampleArea());
}

// Runs of the built tool side by side on one file, each changing another
// field (a --sim run among them): every edit lands, or its run fails with a
// reason; none is lost by a run that says it succeeded.
TEST_F(InterfaceLock, SideBySideEditsOfOneFileAreNeverLost) {
  const std::string file = Path("fru.bin");
  constexpr int kRounds = 12;
  int lost = 0;
  for (int round = 0; round < kRounds; round++) {
    SCOPED_TRACE(round);
    WriteFile(file, SampleArea());
    const std::string serial = "SN-" + std::to_string(round);
    const std::string asset = "AT-" + std::to_string(round);
    const std::vector<std::vector<std::string>> runs = {
        {"--file", file, "--set", "board.serial=" + serial},
        {round % 2 == 0 ? "--file" : "--sim", file, "--set", "product.asset=" + asset},
        {"--file", file, "--set", "product.serial=PS-" + std::to_string(round)}};
    std::vector<pid_t> pids;
    for (size_t k = 0; k < runs.size(); k++)
      pids.push_back(
          SpawnTool(runs[k], -1, Path("out" + std::to_string(k)), Path("err" + std::to_string(k))));
    std::vector<int> status;
    for (pid_t pid : pids)
      status.push_back(WaitTool(pid));
    RunResult now = Run({"--file", file, "--print"});
    ASSERT_EQ(now.status, 0) << now.err;
    const std::string fields[] = {"Serial number     : " + serial, "Asset tag         : " + asset,
                                  "Serial number     : PS-" + std::to_string(round)};
    for (size_t k = 0; k < runs.size(); k++) {
      const bool landed = now.out.find(fields[k] + "\n") != std::string::npos;
      const std::string err = FileText(Path("err" + std::to_string(k)));
      if (status[k] == 0) {
        lost += !landed;
        EXPECT_TRUE(landed) << "run " << k << " said it succeeded:\n" << now.out;
      } else {
        EXPECT_EQ(status[k], 1);
        EXPECT_NE(err.rfind("vudarido: ", 0), std::string::npos)
            << "run " << k << " gave no reason";
      }
    }
  }
  EXPECT_EQ(lost, 0);
}

// The real interface is locked by a file named after its data port, in a
// directory of the caller's that the run makes (0700) when it is missing.
TEST_F(InterfaceLock, RealPortsLockAFileNamedAfterTheDataPort) {
  const std::string dir = Path("locks");
  g_InterfaceLockDir = dir.c_str();
  const WORD port = 0x0CA2;
  const std::string path = dir + "/vudarido-kcs-0ca2.lock";
  InterfaceLockError_T error{};
  ASSERT_EQ(InterfaceLockTake(nullptr, port, static_cast<WORD>(port + 1), &error), 1)
      << error.sysErrno;
  struct stat st;
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u) << "no one else may open the lock file";
  int probe = open(path.c_str(), O_RDONLY);
  ASSERT_GE(probe, 0);
  EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0) << "the lock file must be locked";
  close(probe);

  // A second taker (as another run would be) waits and then names us.
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  InterfaceLockRelease();
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(InterfaceLockTake(nullptr, port, static_cast<WORD>(port + 1), &error), 0);
  EXPECT_EQ(error.result, INTERFACE_LOCK_BUSY);
  EXPECT_EQ(error.holder, getpid());
  EXPECT_GE(error.waitedMs, 200u);
  EXPECT_EQ(std::string(error.path), path);
  close(fd);
  EXPECT_EQ(InterfaceLockTake(nullptr, port, static_cast<WORD>(port + 1), &error), 1);
  InterfaceLockRelease();
  g_InterfaceLockDir = nullptr;
}

// An interface's lock covers both its ports: one on CA4/CA3 keeps off a run
// on CA2/CA3, whichever port each names first; one on CA4/CA5 does not.
TEST_F(InterfaceLock, InterfacesSharingAPortKeepOffEachOther) {
  const std::string dir = Path("locks");
  g_InterfaceLockDir = dir.c_str();
  InterfaceLockError_T error{};
  ASSERT_EQ(InterfaceLockTake(nullptr, 0x0CA2, 0x0CA3, &error), 1) << error.sysErrno;
  // The other run, as another process would hold its locks.
  int held[2];
  for (int k = 0; k < 2; k++) {
    held[k] = open((dir + (k == 0 ? "/vudarido-kcs-0ca2.lock" : "/vudarido-kcs-0ca3.lock")).c_str(),
                   O_RDONLY);
    ASSERT_GE(held[k], 0);
  }
  InterfaceLockRelease();
  for (int fd : held)
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  struct Case {
    WORD data, cmd;
    INT16 taken;
  } cases[] = {{0x0CA4, 0x0CA3, 0}, {0x0CA3, 0x0CA4, 0}, {0x0CA2, 0x0CA5, 0}, {0x0CA4, 0x0CA5, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.data) + "/" + std::to_string(c.cmd));
    EXPECT_EQ(InterfaceLockTake(nullptr, c.data, c.cmd, &error), c.taken);
    if (!c.taken) {
      EXPECT_EQ(error.result, INTERFACE_LOCK_BUSY);
      EXPECT_EQ(error.holder, getpid());
    }
    InterfaceLockRelease();
  }
  // Let go within the wait, the run on CA4/CA3 goes on.
  g_InterfaceLockWaitMs = 5000;
  std::thread other([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int fd : held)
      close(fd);
  });
  EXPECT_EQ(InterfaceLockTake(nullptr, 0x0CA4, 0x0CA3, &error), 1);
  other.join();
  InterfaceLockRelease();
  g_InterfaceLockDir = nullptr;
}

// Root's lock files live in /run/vudarido, which only root can write.
TEST_F(InterfaceLock, RootLocksInADirectoryOfItsOwn) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root";
  // A port of this process's own, so that test runs of two builds at once
  // do not meet on one lock file.
  const WORD port = static_cast<WORD>(0x1000 + getpid() % 0xE000);
  char name[2][64];
  for (unsigned k = 0; k < 2; k++)
    snprintf(name[k], sizeof name[k], "/run/vudarido/vudarido-kcs-%04x.lock", port + k);
  InterfaceLockError_T error{};
  ASSERT_EQ(InterfaceLockTake(nullptr, port, static_cast<WORD>(port + 1), &error), 1)
      << error.sysErrno;
  for (const char *file : name)
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  struct stat st;
  ASSERT_EQ(lstat("/run/vudarido", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 022, 0u);
  InterfaceLockRelease();
  for (const char *file : name)
    std::filesystem::remove(file);
}

// Whatever else is found where the lock file or its directory should be is
// refused at once, with a reason; nothing there can make the run wait, hang
// or lock something else.
TEST_F(InterfaceLock, AnythingButOurOwnLockFileIsRefusedAtOnce) {
  const std::string dir = Path("locks");
  const std::string lock = dir + "/vudarido-kcs-0ca2.lock";
  const bool root = geteuid() == 0;
  const std::string me = std::to_string(geteuid());
  struct Case {
    const char *name;
    std::function<void()> plant;
    bool needsRoot;
    std::string reason; // after "cannot lock the KCS interface at 0xCA2 (lock file ...): "
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }, false,
       "the lock file is a FIFO, refused; nothing was sent"},
      {"a symbolic link", [&] { std::filesystem::create_symlink(Path("area.bin"), lock); }, false,
       "the lock file is a symbolic link, refused; nothing was sent"},
      {"a dangling symbolic link", [&] { std::filesystem::create_symlink(Path("nowhere"), lock); },
       false, "the lock file is a symbolic link, refused; nothing was sent"},
      {"a directory", [&] { std::filesystem::create_directory(lock); }, false,
       "the lock file is a directory, refused; nothing was sent"},
      {"another user's file",
       [&] {
         WriteFile(lock, {});
         ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
       },
       true,
       "the lock file belongs to user 65534, not to this user (" + me +
           "), refused; nothing was sent"},
      {"a directory others may write", [&] { ASSERT_EQ(chmod(dir.c_str(), 0777), 0); }, false,
       "others may write the directory " + dir + " (mode 0777), refused; nothing was sent"},
      {"another user's directory", [&] { ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0); }, true,
       "the directory " + dir + " belongs to user 65534, not to this user (" + me +
           "), refused; nothing was sent"},
      {"a directory that is a link",
       [&] {
         std::filesystem::remove(dir);
         std::filesystem::create_directory(Path("elsewhere"));
         std::filesystem::create_directory_symlink(Path("elsewhere"), dir);
       },
       false, dir + " is a symbolic link, not a directory, refused; nothing was sent"},
  };
  g_InterfaceLockWaitMs = 5000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root)
      continue;
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(Path("elsewhere"));
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    c.plant();
    g_InterfaceLockDir = dir.c_str();
    const auto start = std::chrono::steady_clock::now();
    BackendResult_T result{};
    result.failure = BACKEND_LOCKED;
    ASSERT_EQ(InterfaceLockTake(nullptr, 0x0CA2, 0x0CA3, &result.lock), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    g_InterfaceLockDir = nullptr;
    EXPECT_EQ(result.lock.result, INTERFACE_LOCK_UNSAFE);
    EXPECT_LT(took, std::chrono::seconds(1)) << "refused at once, not after the wait";
    ::testing::internal::CaptureStderr();
    ReportBackendFailure(nullptr, &result);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vudarido: cannot lock the KCS interface at 0xCA2/0xCA3 (lock file " + lock +
                  "): " + c.reason + "\n");
    EXPECT_EQ(ReadFile(Path("area.bin")), Pattern(256, 1)) << "a link's target is untouched";
  }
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
