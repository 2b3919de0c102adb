// The backup target under hostile conditions: streams and links to them,
// dangling links, owners, unwritable directories, long names and signals.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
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

  // Store() into path in a child process, as nobody when asNobody: its exit
  // status (0 stored, 1 refused by the open, else another failure, -1 when
  // it did not exit), and its standard error into *pErr.
  int StoreInChild(const std::string &path, bool asNobody, std::string *pErr) {
    const uid_t nobody = 65534;
    const std::string errFile = Path("err.txt");
    pid_t child = fork();
    if (child < 0)
      return -1;
    if (child == 0) {
      int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || dup2(err, 2) < 0)
        _exit(10);
      if (asNobody && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
        _exit(11);
      FileWriteError_T error{};
      _exit(Store(path, &error) ? 0 : (strcmp(error.operation, "open") == 0 ? 1 : 12));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
      return -1;
    Bytes err = ReadFile(errFile);
    pErr->assign(err.begin(), err.end());
    return WEXITSTATUS(status);
  }

  // A run of the tool (args after its name) in a child process, its output
  // thrown away, the writes of its file going through `write`; without
  // attributes, as on a file system that takes none to mark the temporary
  // file with. The child's process id (-1 when it cannot be made).
  pid_t ChildRun(const std::vector<std::string> &args, ssize_t (*write)(int, const void *, size_t),
                 bool withoutAttributes = false) {
    pid_t child = fork();
    if (child != 0)
      return child;
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
      _exit(10);
    g_FileOps.write = write;
    if (withoutAttributes)
      g_FileOps.fsetxattr = [](int fd, const char *name, const void *value, size_t size,
                               int flags) {
        if (strncmp(name, "user.vudarido", 13) != 0)
          return ::fsetxattr(fd, name, value, size, flags);
        errno = ENOTSUP;
        return -1;
      };
    _exit(Main(args));
  }

  // The same run killed with SIGKILL half-way through writing its temporary
  // file, as the OOM killer or a power loss stops it: no handler runs, the
  // temporary file stays.
  void KilledRun(const std::vector<std::string> &args, bool withoutAttributes = false) {
    pid_t child = ChildRun(
        args,
        [](int fd, const void *buf, size_t n) -> ssize_t {
          if (::write(fd, buf, n / 2) < 0)
            _exit(11);
          kill(getpid(), SIGKILL);
          return -1;
        },
        withoutAttributes);
    ASSERT_GE(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  }

  // Whether the test directory's file system takes user attributes (the
  // temporary files' mark; without them the name says whose it is).
  bool AttributesHere() const {
    const std::string probe = Path("probe");
    WriteFile(probe, Bytes(1, 0));
    bool taken = setxattr(probe.c_str(), "user.vudarido.probe", "1", 1, 0) == 0;
    std::filesystem::remove(probe);
    return taken;
  }

  // The temporary files in the test directory, sorted.
  std::vector<std::string> Temps() const {
    std::vector<std::string> temps;
    for (const std::string &name : Entries())
      if (name.compare(0, 10, ".vudarido-") == 0)
        temps.push_back(name);
    return temps;
  }

  // The note of a run that deleted the temporary file `temp` of a save of
  // `file` (as the command line named it).
  std::string DeletedNote(const std::string &temp, const std::string &file) const {
    return "vudarido: " + (std::filesystem::canonical(dir_) / temp).string() +
           " was left by a save of " + file +
           " that was stopped before it was done (killed, or the power lost), and no run "
           "holds it; it is deleted\n";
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

    std::string err;
    const int status = StoreInChild(saved, c.asNobody, &err);
    ASSERT_GE(status, 0);
    struct stat after;
    ASSERT_EQ(stat(saved.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (c.outcome == kRefused) {
      EXPECT_EQ(status, 1) << "refused as opening for writing would be";
      EXPECT_EQ(ReadFile(saved), old);
      continue;
    }
    EXPECT_EQ(status, 0);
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

// A save killed before its rename leaves its temporary file; the next save
// of the same file names it on standard error and deletes it, for -o and
// for --file alike.
TEST_F(BackupTarget, AKilledSavesTemporaryFileIsDeletedByTheNextSave) {
  const std::string saved = Path("saved.bin");
  WriteFile(saved, Bytes(10, 1));
  KilledRun({"-o", saved});
  EXPECT_EQ(ReadFile(saved), Bytes(10, 1)) << "the kill kept the old backup";
  const std::vector<std::string> left = Temps();
  ASSERT_EQ(left.size(), 1u) << "the kill left its temporary file";
  RunResult r = Run({"-o", saved});
  EXPECT_EQ(r.out, kBanner + kSaved);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, DeletedNote(left[0], saved));
  EXPECT_EQ(Entries(), std::vector<std::string>{"saved.bin"});
  EXPECT_EQ(ReadFile(saved), bmc.devices[0]);

  // Two killed edits of an area file: the second deleted what the first
  // left before it was killed in turn; the next edit deletes what the
  // second left, and is stored.
  const std::string area = Path("area.bin");
  const Bytes sample = ReadFile(VUDARIDO_SOURCE_DIR "/samples/sample-fru.bin");
  WriteFile(area, sample);
  KilledRun({"--file", area, "--set", "board.serial=KILLED1"});
  const std::vector<std::string> first = Temps();
  ASSERT_EQ(first.size(), 1u);
  KilledRun({"--file", area, "--set", "board.serial=KILLED2"});
  EXPECT_EQ(ReadFile(area), sample);
  const std::vector<std::string> edits = Temps();
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_NE(edits, first);
  RunResult e = Run({"--file", area, "--set", "board.serial=SN2"});
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.err, DeletedNote(edits[0], area));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"area.bin", "saved.bin"}));
  EXPECT_NE(Run({"--file", area, "--print"}).out.find(": SN2\n"), std::string::npos);
}

// A temporary file that a live run is writing is held by that run: the
// next run (a second -o of the same file, which takes no lock of its own)
// neither deletes nor names it, and the live run's rename still works.
TEST_F(BackupTarget, ALiveRunsTemporaryFileIsLeftAlone) {
  const std::string saved = Path("saved.bin");
  WriteFile(saved, Bytes(10, 1));
  static int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  // Half of the area, then a pause until the parent is done.
  pid_t child = ChildRun({"-o", saved}, [](int fd, const void *buf, size_t n) -> ssize_t {
    static bool paused;
    if (paused)
      return ::write(fd, buf, n);
    paused = true;
    ssize_t half = ::write(fd, buf, n / 2);
    char byte = 0;
    if (::write(toParent[1], "w", 1) != 1 || read(toChild[0], &byte, 1) != 1)
      _exit(11);
    return half;
  });
  ASSERT_GE(child, 0);
  close(toParent[1]);
  close(toChild[0]);
  char byte = 0;
  ASSERT_EQ(read(toParent[0], &byte, 1), 1) << "the child stopped before its write";
  const std::vector<std::string> live = Temps();
  ASSERT_EQ(live.size(), 1u);

  // Held, so no one may take it.
  int probe = open(Path(live[0]).c_str(), O_RDONLY);
  ASSERT_GE(probe, 0);
  EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), -1) << "a live run's temporary file is not held";
  EXPECT_EQ(errno, EWOULDBLOCK);
  close(probe);

  RunResult r = Run({"-o", saved});
  EXPECT_EQ(r.out, kBanner + kSaved);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Temps(), live);

  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(toParent[0]);
  close(toChild[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the live run's save failed";
  EXPECT_EQ(Entries(), std::vector<std::string>{"saved.bin"});
  EXPECT_EQ(ReadFile(saved), bmc.devices[0]);
}

// What a killed save of another file in the same directory left is that
// file's: a save of this one leaves it alone and says nothing of it; the
// next save of that file deletes it. A file system without attributes has
// the temporary file's name say whose it is.
TEST_F(BackupTarget, AnotherFilesTemporaryFileIsLeftAlone) {
  const std::string saved = Path("saved.bin"), other = Path("other.bin"), plain = Path("plain.bin");
  KilledRun({"-o", other});
  const std::vector<std::string> others = Temps();
  ASSERT_EQ(others.size(), 1u);
  if (AttributesHere()) {
    EXPECT_EQ(others[0].size(), 16u) << "the short name, marked by an attribute";
  }
  KilledRun({"-o", plain}, true);
  std::vector<std::string> plains;
  for (const std::string &name : Temps())
    if (name != others[0])
      plains.push_back(name);
  ASSERT_EQ(plains.size(), 1u);
  EXPECT_EQ(plains[0].size(), 16u + strlen(".plain.bin")) << plains[0];
  EXPECT_EQ(plains[0].substr(16), ".plain.bin") << "named for its file";

  RunResult r = Run({"-o", saved});
  EXPECT_EQ(r.out, kBanner + kSaved);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Temps().size(), 2u);

  RunResult o = Run({"-o", other});
  EXPECT_EQ(o.out, kBanner + kSaved);
  EXPECT_EQ(o.err, DeletedNote(others[0], other));
  EXPECT_EQ(Temps(), plains);

  RunResult p = Run({"-o", plain});
  EXPECT_EQ(p.out, kBanner + kSaved);
  EXPECT_EQ(p.err, DeletedNote(plains[0], plain));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"other.bin", "plain.bin", "saved.bin"}));
}

// Only what is provably a stale temporary file of this file's is deleted:
// not a link (nor what it leads to), a second name of a file, a FIFO, a
// directory, another user's file or a name that only looks like one. A
// temporary file that does not say whose it is (left by an earlier version)
// is named and kept.
TEST_F(BackupTarget, WhatIsNotProvablyAStaleTemporaryFileIsLeftAlone) {
  if (!AttributesHere())
    GTEST_SKIP() << "the test directory's file system takes no user attributes";
  const std::string saved = Path("saved.bin");
  WriteFile(saved, Bytes(10, 1));
  auto mark = [&](const std::string &name) {
    const char kSaved[] = "saved.bin";
    ASSERT_EQ(setxattr(Path(name).c_str(), "user.vudarido.target", kSaved, strlen(kSaved), 0), 0)
        << strerror(errno);
  };
  WriteFile(Path("victim.bin"), Bytes(5, 7));
  mark("victim.bin");
  std::filesystem::create_symlink("victim.bin", Path(".vudarido-Link01"));
  ASSERT_EQ(link(Path("victim.bin").c_str(), Path(".vudarido-Hard01").c_str()), 0);
  ASSERT_EQ(mkfifo(Path(".vudarido-Fifo01").c_str(), 0600), 0);
  std::filesystem::create_directory(Path(".vudarido-Dir001"));
  WriteFile(Path(".vudarido-Short"), Bytes(5, 7));
  mark(".vudarido-Short");
  WriteFile(Path(".vudarido-Long001"), Bytes(5, 7));
  mark(".vudarido-Long001");
  WriteFile(Path(".vudarido-Mix_01"), Bytes(5, 7));
  mark(".vudarido-Mix_01");
  WriteFile(Path(".vudarido-Unmrk1"), Bytes(5, 7));
  std::vector<std::string> expected = {".vudarido-Dir001", ".vudarido-Fifo01",  ".vudarido-Hard01",
                                       ".vudarido-Link01", ".vudarido-Long001", ".vudarido-Mix_01",
                                       ".vudarido-Short",  ".vudarido-Unmrk1"};
  if (geteuid() == 0) {
    WriteFile(Path(".vudarido-Nobdy1"), Bytes(5, 7));
    mark(".vudarido-Nobdy1");
    ASSERT_EQ(chown(Path(".vudarido-Nobdy1").c_str(), 65534, 65534), 0);
    expected.push_back(".vudarido-Nobdy1");
    std::sort(expected.begin(), expected.end());
  }

  RunResult r = Run({"-o", saved});
  EXPECT_EQ(r.out, kBanner + kSaved);
  const std::string dir = std::filesystem::canonical(dir_).string() + "/";
  EXPECT_EQ(r.err, "vudarido: " + dir +
                       ".vudarido-Unmrk1 may have been left by a save that was stopped before it "
                       "was done, but it does not say of which file, so it is kept: delete it if "
                       "no run is saving into " +
                       dir + "\n");
  EXPECT_EQ(Temps(), expected);
  EXPECT_EQ(ReadFile(Path("victim.bin")), Bytes(5, 7));
  EXPECT_TRUE(std::filesystem::is_symlink(Path(".vudarido-Link01")));
}

// The same through the built tool: an area file edited after a killed edit
// of it, and the notes go into --json's run.notes too.
TEST_F(BackupTarget, TheToolDeletesWhatAKilledEditOfItsAreaFileLeft) {
  const std::string area = Path("area.bin");
  const Bytes sample = ReadFile(VUDARIDO_SOURCE_DIR "/samples/sample-fru.bin");
  WriteFile(area, sample);
  KilledRun({"--file", area, "--set", "board.serial=KILLED"});
  const std::vector<std::string> left = Temps();
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(Shell("\"$V\" --file \"$T/area.bin\" --set board.serial=SN2 >/dev/null "
                  "2>\"$T/err.txt\""),
            0);
  Bytes err = ReadFile(Path("err.txt"));
  EXPECT_EQ(std::string(err.begin(), err.end()), DeletedNote(left[0], dir_.string() + "/area.bin"));
  EXPECT_EQ(Temps(), std::vector<std::string>{});
  EXPECT_NE(Run({"--file", area, "--print"}).out.find(": SN2\n"), std::string::npos);

  KilledRun({"--file", area, "--set", "board.serial=KILLED"});
  ASSERT_EQ(Temps().size(), 1u);
  ASSERT_EQ(Shell("\"$V\" --file \"$T/area.bin\" --set board.serial=SN3 --json >\"$T/out.json\" "
                  "2>/dev/null"),
            0);
  Bytes json = ReadFile(Path("out.json"));
  EXPECT_NE(std::string(json.begin(), json.end()).find("that was stopped before it was done"),
            std::string::npos);
  EXPECT_EQ(Temps(), std::vector<std::string>{});
}

// One store names and deletes at most eight; the rest wait for the next.
TEST_F(BackupTarget, AStoreDeletesAtMostEightAndTheNextTheRest) {
  if (!AttributesHere())
    GTEST_SKIP() << "the test directory's file system takes no user attributes";
  const std::string saved = Path("saved.bin");
  const char kFor[] = "saved.bin";
  std::vector<std::string> stale;
  for (int i = 0; i < 10; i++) {
    stale.push_back(".vudarido-Stale" + std::to_string(i));
    WriteFile(Path(stale.back()), Bytes(5, 7));
    ASSERT_EQ(setxattr(Path(stale.back()).c_str(), "user.vudarido.target", kFor, strlen(kFor), 0),
              0);
  }
  RunResult r = Run({"-o", saved});
  EXPECT_EQ(r.out, kBanner + kSaved);
  std::string notes;
  for (int i = 0; i < 8; i++)
    notes += DeletedNote(stale[i], saved);
  EXPECT_EQ(r.err, notes);
  EXPECT_EQ(Temps(), (std::vector<std::string>{stale[8], stale[9]}));
  RunResult n = Run({"-o", saved});
  EXPECT_EQ(n.err, DeletedNote(stale[8], saved) + DeletedNote(stale[9], saved));
  EXPECT_EQ(Entries(), std::vector<std::string>{"saved.bin"});
}

// A stale temporary file that cannot be deleted (its directory takes no
// new file for this user, who saves in place there) is named all the same.
TEST_F(BackupTarget, AStaleTemporaryFileThatCannotBeDeletedIsNamed) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to set up a directory of another user and to run as nobody";
  if (!AttributesHere())
    GTEST_SKIP() << "the test directory's file system takes no user attributes";
  const uid_t nobody = 65534;
  const std::string sub = Path("sub"), saved = Path("sub/saved.bin");
  const std::string temp = sub + "/.vudarido-Stuck1";
  std::filesystem::create_directory(sub);
  WriteFile(saved, Bytes(10, 1));
  WriteFile(temp, Bytes(5, 7));
  ASSERT_EQ(setxattr(temp.c_str(), "user.vudarido.target", "saved.bin", 9, 0), 0);
  for (const std::string &name : {sub, saved, temp})
    ASSERT_EQ(chown(name.c_str(), nobody, nobody), 0);
  ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
  std::string err;
  const int status = StoreInChild(saved, true, &err);
  chmod(sub.c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err.substr(0, err.find('\n') + 1),
            "vudarido: " + (std::filesystem::canonical(dir_) / "sub/.vudarido-Stuck1").string() +
                " was left by a save of " + saved +
                " that was stopped before it was done (killed, or the power lost), and no run "
                "holds it; it could not be deleted: Permission denied\n");
  EXPECT_NE(err.find("its directory takes no new file"), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::exists(temp));
  EXPECT_EQ(ReadFile(saved), bmc.devices[0]);
}

} // namespace
