// The backup target under hostile conditions: streams and links to them,
// dangling links, owners, unwritable directories, long names and signals.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/file_replace.h"
#include "platform/interrupt.h"
#include "run_fixture.h"

using namespace vtest;

namespace {

class BackupTarget : public SimRun {
protected:
  void TearDown() override {
    InterruptRemove();
    SimRun::TearDown();
  }

  // Runs the built tool through the shell: `line` with $T for the test
  // directory and $V for the tool. Returns the exit status.
  int Shell(const std::string &line) {
    std::string script = "T='" + dir_.string() + "'; V='" VUDARIDO_BINARY "'; " + line;
    int status = std::system(script.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // WriteWholeFile with the area's bytes.
  INT16 Store(const std::string &path, FileWriteError_T *pError) {
    const Bytes &area = bmc.devices[0];
    return WriteWholeFile(path.c_str(), area.data(), static_cast<DWORD>(area.size()), pError);
  }
};

// A name for a stream is written as a stream: what was in the file behind it
// stays, and the name is never replaced.
TEST_F(BackupTarget, StreamsAreWrittenNeverReplaced) {
  // In this process standard output is the test's capture file.
  std::filesystem::create_symlink("/dev/stdout", Path("out-link"));
  struct Target {
    const char *name;
    bool inTestDir; // a name in the test directory, else an absolute one
  };
  const Target targets[] = {
      {"/dev/stdout", false}, {"/dev/fd/1", false}, {"/proc/self/fd/1", false}, {"out-link", true}};
  for (const Target &t : targets) {
    SCOPED_TRACE(t.name);
    RunResult r = Run({"-o", t.inTestDir ? Path(t.name) : std::string(t.name)});
    const Bytes &area = bmc.devices[0];
    EXPECT_EQ(r.out, kBanner + std::string(area.begin(), area.end()) + kSaved);
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(Path("out-link")));

  // Appended to a log after its old contents.
  WriteFile(Path("a.bin"), Pattern(300, 2));
  WriteFile(Path("log.txt"), {'o', 'l', 'd', '\n'});
  ASSERT_EQ(Shell("\"$V\" --sim \"$T/a.bin\" -o /dev/stdout >> \"$T/log.txt\""), 0);
  const std::string log = [&] {
    Bytes b = ReadFile(Path("log.txt"));
    return std::string(b.begin(), b.end());
  }();
  const Bytes area = Pattern(300, 2);
  EXPECT_EQ(log, "old\n" + kBanner + std::string(area.begin(), area.end()) + kSaved);

  // With standard output closed, neither the link nor what it names is
  // replaced by a file.
  std::filesystem::create_symlink("/proc/self/fd/1", Path("fd-link"));
  EXPECT_EQ(Shell("\"$V\" --sim \"$T/a.bin\" -o \"$T/fd-link\" >&- 2>\"$T/err.txt\""), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("fd-link")));
  Bytes err = ReadFile(Path("err.txt"));
  EXPECT_NE(std::string(err.begin(), err.end()).find("descriptor 1"), std::string::npos);
}

// A pipe whose reader has gone: the save fails with its line and reason, the
// run is not ended by SIGPIPE.
TEST_F(BackupTarget, PipeWithoutReaderFailsTheSave) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  RunResult r = Run({"-o", "/dev/fd/" + std::to_string(ends[1])});
  close(ends[1]);
  EXPECT_EQ(r.out, kBanner + kSaveFailed);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("write failed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Broken pipe"), std::string::npos) << r.err;
}

TEST_F(BackupTarget, DanglingLinkCreatesItsTargetOrIsRefused) {
  std::filesystem::create_directory(Path("sub"));
  std::filesystem::create_symlink("sub/new.bin", Path("link"));
  RunResult r = Run({"-o", Path("link")});
  EXPECT_EQ(r.out, kBanner + kSaved);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link")));
  EXPECT_EQ(ReadFile(Path("sub/new.bin")), bmc.devices[0]);

  // A target whose directory is missing: refused, the link left alone.
  std::filesystem::create_symlink("nowhere/new.bin", Path("lost"));
  RunResult f = Run({"-o", Path("lost")});
  EXPECT_EQ(f.out, kBanner + kSaveFailed);
  EXPECT_EQ(f.status, 1);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("lost")));
  EXPECT_NE(f.err.find("No such file or directory"), std::string::npos) << f.err;
}

// /dev/shm holds ordinary files on a tmpfs, not devices: a backup there is
// replaced like any other, so a full tmpfs keeps the old backup whole.
TEST_F(BackupTarget, RegularFileUnderDevShmIsReplaced) {
  if (access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no writable /dev/shm";
  const std::filesystem::path shm = "/dev/shm/vudarido-test-" + std::to_string(getpid());
  std::filesystem::create_directory(shm);
  struct Cleanup {
    std::filesystem::path dir;
    ~Cleanup() { std::filesystem::remove_all(dir); }
  } cleanup{shm};
  const std::string saved = (shm / "saved.bin").string();
  WriteFile(saved, Bytes(16, 0x5A));

  g_FileOps.write = [](int, const void *, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  RunResult failed = Run({"-o", saved});
  FileOpsReset();
  EXPECT_EQ(failed.out, kBanner + kSaveFailed);
  EXPECT_EQ(ReadFile(saved), Bytes(16, 0x5A));

  struct stat before, after;
  ASSERT_EQ(stat(saved.c_str(), &before), 0);
  RunResult r = Run({"-o", saved});
  EXPECT_EQ(r.out, kBanner + kSaved);
  EXPECT_EQ(ReadFile(saved), bmc.devices[0]);
  ASSERT_EQ(stat(saved.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shm),
                          std::filesystem::directory_iterator()),
            1);
}

// Root replacing another user's backup keeps owner, group and bits; an owner
// that cannot be kept takes the setuid/setgid/sticky bits with it.
TEST_F(BackupTarget, ReplacedFileKeepsItsOwner) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to give the file another owner";
  static int refuse; // 0: none, 1: every fchown, 2: a change of owner
  struct Case {
    const char *name;
    int refuse;
    mode_t mode;
    uid_t uid;
    gid_t gid;
    mode_t expectedMode;
    uid_t expectedUid;
    gid_t expectedGid;
  };
  const std::vector<Case> cases = {
      {"owner kept", 0, 06755, 1234, 2345, 06755, 1234, 2345},
      {"nothing kept", 1, 06755, 1234, 2345, 0755, 0, 0},
      {"group kept", 2, 03775, 1234, 2345, 0775, 0, 2345},
      {"own file", 1, 04700, 0, 0, 04700, 0, 0},
  };
  const std::string saved = Path("saved.bin");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(saved, Bytes(10, 1));
    ASSERT_EQ(chown(saved.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(saved.c_str(), c.mode), 0);
    refuse = c.refuse;
    g_FileOps.fchown = [](int fd, uid_t uid, gid_t gid) {
      if (refuse == 1 || (refuse == 2 && uid != static_cast<uid_t>(-1))) {
        errno = EPERM;
        return -1;
      }
      return ::fchown(fd, uid, gid);
    };
    RunResult r = Run({"-o", saved});
    FileOpsReset();
    EXPECT_EQ(r.out, kBanner + kSaved);
    struct stat st;
    ASSERT_EQ(stat(saved.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expectedMode);
    EXPECT_EQ(st.st_uid, c.expectedUid);
    EXPECT_EQ(st.st_gid, c.expectedGid);
    EXPECT_EQ(ReadFile(saved), bmc.devices[0]);
  }
}

// A writable file in a directory that takes no new file: the failure says so.
TEST_F(BackupTarget, UnwritableDirectoryIsNamedAsTheCause) {
  const std::string saved = Path("saved.bin");
  WriteFile(saved, Bytes(10, 1));
  ASSERT_EQ(chmod(saved.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // Root may write anywhere: the check runs as an ordinary user.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0)
        _exit(10);
    } else if (chmod(dir_.c_str(), 0555) != 0) {
      _exit(11);
    }
    FileWriteError_T error{};
    if (Store(saved, &error))
      _exit(12);
    _exit(error.detail == FILE_WRITE_DIR_NOT_WRITABLE && strcmp(error.operation, "create") == 0 &&
                  error.place == std::filesystem::canonical(dir_).string()
              ? 0
              : 13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod(dir_.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(saved), Bytes(10, 1));

  // The words of a whole run: the directory is the cause, and why it matters.
  g_FileOps.mkstemp = [](char *) {
    errno = EACCES;
    return -1;
  };
  RunResult r = Run({"-o", saved});
  FileOpsReset();
  EXPECT_EQ(r.out, kBanner + kSaveFailed);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot save the FRU area to " + saved +
                       ": the file is writable but its "
                       "directory " +
                       std::filesystem::canonical(dir_).string() + " is not (Permission denied)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("so that a failure never costs the old file"), std::string::npos);
  EXPECT_EQ(ReadFile(saved), Bytes(10, 1));
}

// Names up to the longest the command line and the file system take.
TEST_F(BackupTarget, LongestNameThatFitsIsSaved) {
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  for (size_t length : {247u, 248u, 255u}) {
    SCOPED_TRACE(length);
    const std::string saved = std::string(length, 'b');
    WriteFile(saved, Bytes(3, 1)); // replaced
    RunResult r = Run({"-o", saved});
    EXPECT_EQ(r.out, kBanner + kSaved);
    EXPECT_EQ(ReadFile(saved), bmc.devices[0]);
    std::filesystem::remove(saved);
    RunResult n = Run({"-o", saved}); // created
    EXPECT_EQ(n.out, kBanner + kSaved);
    EXPECT_EQ(ReadFile(saved), bmc.devices[0]);
    std::filesystem::remove(saved);
  }
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(Entries().empty());
}

// A signal between creating the temporary file and the rename: the
// temporary file is gone, the old backup is what it was.
TEST_F(BackupTarget, SignalBeforeTheRenameKeepsTheOldBackup) {
  static int signalNo;
  struct Case {
    const char *name;
    int signal;
    FileOps_T ops;
  };
  FileOps_T base = g_FileOps;
  auto with = [&](auto change) {
    FileOps_T ops = base;
    change(ops);
    return ops;
  };
  const std::vector<Case> cases = {
      {"SIGINT in the write", SIGINT, with([](FileOps_T &o) {
         o.write = [](int fd, const void *buf, size_t n) -> ssize_t {
           raise(signalNo);
           return ::write(fd, buf, n / 2);
         };
       })},
      {"SIGTERM in the flush", SIGTERM, with([](FileOps_T &o) {
         o.fsync = [](int fd) {
           raise(signalNo);
           return ::fsync(fd);
         };
       })},
      {"SIGHUP in the close", SIGHUP, with([](FileOps_T &o) {
         o.close = [](int fd) {
           raise(signalNo);
           return ::close(fd);
         };
       })},
  };
  const std::string saved = Path("saved.bin");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(saved, Bytes(10, 1));
    signalNo = c.signal;
    InterruptInstall();
    g_FileOps = c.ops;
    FileWriteError_T error{};
    EXPECT_EQ(Store(saved, &error), 0);
    FileOpsReset();
    EXPECT_EQ(InterruptSignal(), c.signal);
    InterruptRemove();
    EXPECT_EQ(error.detail, FILE_WRITE_INTERRUPTED);
    EXPECT_EQ(error.sysErrno, c.signal);
    EXPECT_EQ(ReadFile(saved), Bytes(10, 1));
    EXPECT_EQ(Entries(), std::vector<std::string>{"saved.bin"});
  }
}

} // namespace
