// The backup target under hostile conditions: streams and links to them,
// dangling links, owners, unwritable directories, long names and signals.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <cstdlib>

#include "platform/file_replace.h"
#include "platform/signals.h"
#include "reports/reasons.h"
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
  // The store and the words the tool gives its notes (a save not atomic).
  INT16 Store(const std::string &path, FileWriteError_T *pError) {
    const Bytes &area = bmc.devices[0];
    INT16 stored =
        WriteWholeFile(path.c_str(), area.data(), static_cast<DWORD>(area.size()), pError);
    ReportSaveNotes(path.c_str(), pError);
    return stored;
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

// What a replacement keeps, what it refuses and where it writes in place
// instead: each case sets a file up (as root), stores the area into it as
// the case's user, and looks at the file afterwards.
TEST_F(BackupTarget, ReplacementKeepsWhatTheFileHadOrWritesInPlace) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to set up files of other owners and to run as nobody";
  const uid_t nobody = 65534;
  const std::string sub = Path("sub");
  const std::string saved = sub + "/saved.bin";
  const Bytes old(10, 1);
  enum Outcome { kReplaced, kInPlace, kRefused };
  struct Case {
    const char *name;
    mode_t dirMode;
    uid_t dirOwner, fileOwner;
    mode_t fileMode;
    bool asNobody;
    const char *xattr; // a user.* attribute set on the file first, or null
    bool acl;          // an ACL entry giving nobody rw (mask rw, group r)
    bool hardLink;
    Outcome outcome;
    const char *note; // in stderr for a save in place
  };
  const std::vector<Case> cases = {
      {"plain replacement", 0755, nobody, nobody, 0640, true, nullptr, false, false, kReplaced, ""},
      {"directory not writable", 0555, nobody, nobody, 0644, true, nullptr, false, false, kInPlace,
       "its directory takes no new file"},
      {"read-only file", 0755, nobody, nobody, 0444, true, nullptr, false, false, kRefused, ""},
      {"root's 0644 file", 0755, nobody, 0, 0644, true, nullptr, false, false, kRefused, ""},
      {"root's 0666 file keeps its owner", 0755, nobody, 0, 0666, true, nullptr, false, false,
       kInPlace, "could not keep its owner"},
      {"hard link", 0755, 0, 0, 0644, false, nullptr, false, true, kInPlace, "it has 2 links"},
      {"extended attribute", 0755, 0, 0, 0644, false, "user.origin", false, false, kReplaced, ""},
      {"ACL", 0755, 0, 0, 0644, false, nullptr, true, false, kReplaced, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(sub);
    ASSERT_TRUE(std::filesystem::create_directory(sub));
    WriteFile(saved, old);
    ASSERT_EQ(chown(saved.c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(chmod(saved.c_str(), c.fileMode), 0);
    if (c.hardLink) {
      ASSERT_EQ(link(saved.c_str(), (sub + "/other.bin").c_str()), 0);
    }
    if (c.xattr && setxattr(saved.c_str(), c.xattr, "v1", 2, 0) != 0) {
      ADD_FAILURE() << "user attributes unsupported here (" << strerror(errno) << ")";
      continue;
    }
    // system.posix_acl_access: version 2, then (tag, permissions, id) entries.
    const uint8_t acl[] = {2,    0, 0, 0,                          // version
                           1,    0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // owner rw
                           2,    0, 6, 0, 0xFE, 0xFF, 0,    0,     // nobody rw
                           4,    0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // group r
                           0x10, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // mask rw
                           0x20, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF}; // others r
    if (c.acl && setxattr(saved.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) != 0) {
      ADD_FAILURE() << "ACLs unsupported here (" << strerror(errno) << ")";
      continue;
    }
    ASSERT_EQ(chown(sub.c_str(), c.dirOwner, c.dirOwner), 0);
    ASSERT_EQ(chmod(sub.c_str(), c.dirMode), 0);
    struct stat before;
    ASSERT_EQ(stat(saved.c_str(), &before), 0);

    const std::string errFile = Path("err.txt");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || dup2(err, 2) < 0)
        _exit(10);
      if (c.asNobody && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
        _exit(11);
      FileWriteError_T error{};
      _exit(Store(saved, &error) ? 0 : (strcmp(error.operation, "open") == 0 ? 1 : 12));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    Bytes errBytes = ReadFile(errFile);
    const std::string err(errBytes.begin(), errBytes.end());
    struct stat after;
    ASSERT_EQ(stat(saved.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (c.outcome == kRefused) {
      EXPECT_EQ(WEXITSTATUS(status), 1) << "refused as opening for writing would be";
      EXPECT_EQ(ReadFile(saved), old);
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(saved), bmc.devices[0]);
    if (c.outcome == kInPlace) {
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_NE(err.find(c.note), std::string::npos) << err;
      EXPECT_NE(err.find("this save was not atomic"), std::string::npos) << err;
      if (c.hardLink) {
        EXPECT_EQ(ReadFile(sub + "/other.bin"), bmc.devices[0]);
      }
    } else {
      EXPECT_NE(after.st_ino, before.st_ino);
      EXPECT_EQ(err, "");
    }
    if (c.xattr) {
      char value[8] = {};
      EXPECT_EQ(getxattr(saved.c_str(), c.xattr, value, sizeof value), 2);
      EXPECT_STREQ(value, "v1");
    }
    if (c.acl) {
      uint8_t kept[64];
      ssize_t n = getxattr(saved.c_str(), "system.posix_acl_access", kept, sizeof kept);
      ASSERT_EQ(n, static_cast<ssize_t>(sizeof acl));
      EXPECT_EQ(memcmp(kept, acl, sizeof acl), 0);
    }
  }
  chmod(sub.c_str(), 0755);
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

// A store that had to write in place says so once the run is done, for the
// backup of -o and for the simulated area that --sim stores back alike.
TEST_F(BackupTarget, AStoreWrittenInPlaceSaysSoInEveryRun) {
  const std::string file = Path("file.bin"), image = Path("image.bin");
  WriteFile(image, Pattern(512, 9));
  const std::vector<std::vector<std::string>> runs = {{"-o", file}, {"--sim", file, "-i", image}};
  for (const auto &args : runs) {
    SCOPED_TRACE(args[0]);
    std::filesystem::remove(Path("other.bin"));
    WriteFile(file, Pattern(512, 3));
    ASSERT_EQ(link(file.c_str(), Path("other.bin").c_str()), 0);
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("vudarido: the new contents were written into the file itself (it has 2 "
                         "links, which a new file would split): this save was not atomic\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(Path("other.bin")), ReadFile(file)) << "written in place: both names";
  }
}

} // namespace
