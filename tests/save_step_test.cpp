// The save step (-o): reading the whole area and storing it without ever
// losing the old backup.
#include <errno.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/file_replace.h"
#include "run_fixture.h"

using namespace vtest;

namespace {

// Runs the whole tool with -o against the simulated BMC and checks the printed result, the saved
// file and the commands the BMC served. A test sets up the area, the faults or the file operations
// first, then calls Run, then inspects what is left. Faults are addressed by command number, with
// the query as 0 and the reads from 1, so FreshBmc is called where numbering and logs must start
// again. StrayFiles shows whether a save left a temporary file beside its target.
class SaveStep : public SimRun {
protected:
  // Files in the test directory other than the ones named.
  std::vector<std::string> StrayFiles(std::initializer_list<std::string> known) {
    std::vector<std::string> stray;
    for (const auto &entry : std::filesystem::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      if (std::find(known.begin(), known.end(), name) == known.end())
        stray.push_back(name);
    }
    return stray;
  }
};

TEST_F(SaveStep, FileHoldsExactlyTheArea) {
  // Sizes around the 64-byte request: 64 takes one read, 65 takes two (64 and 1), 1000 takes
  // sixteen with 40 bytes in the last, and 65535 takes 1024 with 63 in the last.
  for (unsigned size : {1u, 64u, 65u, 1000u, 65535u}) {
    SCOPED_TRACE(size);
    FreshBmc(0);
    bmc.devices[0] = Pattern(size, 3);
    // The checks below need only the command log, which Pieces reads.
    bmc.logPorts = false;
    RunResult r = Run({"-o", Path("saved.bin")});
    EXPECT_EQ(r.out, kBanner + kSaved);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(Path("saved.bin")), Pattern(size, 3));
    EXPECT_EQ(Pieces(kReadFruData), Division(size, 64));
  }
}

TEST_F(SaveStep, ExistingLongerFileIsReplacedWholeAndKeepsItsMode) {
  const std::string saved = Path("saved.bin");
  // Longer than the 512-byte area: overwriting in place without truncating would leave 3488 old
  // bytes at the end.
  WriteFile(saved, Bytes(4000, 0x55));
  ASSERT_EQ(chmod(saved.c_str(), 0640), 0);
  RunResult r = Run({"-o", saved});
  EXPECT_EQ(r.out, kBanner + kSaved);
  EXPECT_EQ(ReadFile(saved), bmc.devices[0]);
  struct stat st;
  ASSERT_EQ(stat(saved.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(StrayFiles({"saved.bin"}).empty());

  // A new file gets what a plain create under the umask gives.
  mode_t old = umask(027);
  // With umask 027 a plain create gives 0666 & ~027 = 0640. The tool runs inside this process, so
  // the umask applies to it and is restored before any check can leave the test.
  RunResult n = Run({"-o", Path("new.bin")});
  umask(old);
  ASSERT_EQ(stat(Path("new.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SaveStep, ReadFailurePartWayKeepsTheOldBackup) {
  const std::string saved = Path("saved.bin");
  const Bytes old = Pattern(77, 8);
  WriteFile(saved, old);
  // Commands: 0 = query, 1..8 = the reads; the fifth fails.
  bmc.faults.answers.push_back(Code(5, 0xFF));
  RunResult r = Run({"-o", saved});
  EXPECT_EQ(r.out, kBanner + kSaveFailed);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(saved), old);
  EXPECT_TRUE(StrayFiles({"saved.bin"}).empty());
  // The fifth read starts after four full ones: 4 * 64 = 256 = 0x0100.
  EXPECT_NE(r.err.find("Read FRU Data at offset 0x0100 (64 bytes)"), std::string::npos) << r.err;

  // And no file at all where there was none.
  FreshBmc(512);
  // The second read fails, so part of the area had already arrived when the save was given up.
  bmc.faults.answers.push_back(Code(2, 0xFF));
  RunResult n = Run({"-o", Path("none.bin")});
  EXPECT_EQ(n.status, 1);
  EXPECT_FALSE(std::filesystem::exists(Path("none.bin")));
}

// A full disk, a failed flush and a failed close: the old file stays as it
// was and the temporary file is gone.
TEST_F(SaveStep, FileFailuresKeepTheOldBackup) {
  struct Case {
    const char *name;
    FileOps_T ops;
    const char *reason;
  };
  // Static so that the lambda can use it without a capture, as a lambda with captures does not
  // convert to a function pointer.
  static int written;
  const std::vector<Case> cases = {
      {"disk full",
       {[](int fd, const void *buf, size_t n) -> ssize_t {
          // The disk takes 100 bytes in all. A write of 512 is first cut to 100, and only the next
          // call fails, so the tool has to go on after a short write to meet the error.
          if (written >= 100) {
            errno = ENOSPC;
            return -1;
          }
          size_t part = std::min<size_t>(n, 100 - written);
          written += static_cast<int>(part);
          return ::write(fd, buf, part);
        },
        ::fsync, ::close, ::fchown, ::mkstemp, ::fsetxattr},
       "write failed: No space left on device"},
      {"flush fails",
       {::write,
        [](int) {
          errno = EIO;
          return -1;
        },
        ::close, ::fchown, ::mkstemp, ::fsetxattr},
       "flush failed: Input/output error"},
      {"close fails",
       {::write, ::fsync,
        [](int fd) {
          ::close(fd);
          // The descriptor is really closed before the error is reported, so the case leaks none.
          errno = EDQUOT;
          return -1;
        },
        ::fchown, ::mkstemp, ::fsetxattr},
       "close failed"},
  };
  const std::string saved = Path("saved.bin");
  const Bytes old = Pattern(33, 9);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets the full 100 bytes again.
    written = 0;
    WriteFile(saved, old);
    g_FileOps = c.ops;
    RunResult r = Run({"-o", saved});
    // The operations are global to the process; they are put back before the checks so that later
    // runs use the real ones.
    FileOpsReset();
    const std::string &out = r.out, &err = r.err;
    int status = r.status;
    EXPECT_EQ(out, kBanner + kSaveFailed);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(ReadFile(saved), old);
    EXPECT_TRUE(StrayFiles({"saved.bin"}).empty());
  }
}

TEST_F(SaveStep, DevicesAreWrittenDirectly) {
  // Renaming a temporary file over the name would replace the device node with a regular file; the
  // S_ISCHR check below would show that.
  RunResult r = Run({"-o", "/dev/null"});
  EXPECT_EQ(r.out, kBanner + kSaved);
  EXPECT_EQ(r.status, 0);
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(SaveStep, SymlinkedBackupReplacesItsTarget) {
  WriteFile(Path("real.bin"), Bytes(3, 1));
  std::filesystem::create_symlink(Path("real.bin"), Path("link.bin"));
  RunResult r = Run({"-o", Path("link.bin")});
  EXPECT_EQ(r.status, 0);
  // A rename onto the link's own name would have replaced the link and left real.bin with its
  // three old bytes.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.bin")));
  EXPECT_EQ(ReadFile(Path("real.bin")), bmc.devices[0]);
}

// BMCs that answer fewer bytes than asked, or refuse large reads.
TEST_F(SaveStep, SmallAnswersStillGiveTheWholeArea) {
  struct Case {
    const char *name;
    int shortBy;
    int maxRead;
    const char *note;
  };
  // With answers short by 5, a request for 64 brings 59 bytes and the next must start at offset
  // 59, or a gap remains. With a limit of 34 the tool settles on 32, not on the exact limit.
  const std::vector<Case> cases = {
      {"answers short by 5", 5, 64, nullptr},
      {"serves at most 34", 0, 34, "takes 32 bytes per request"},
      {"serves at most 8", 0, 8, "takes 8 bytes per request"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FreshBmc(0);
    bmc.devices[0] = Pattern(1000, 4);
    bmc.faults.shortReadBy = c.shortBy;
    bmc.faults.maxReadCount = c.maxRead;
    RunResult r = Run({"-o", Path("saved.bin")});
    EXPECT_EQ(r.out, kBanner + kSaved);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(Path("saved.bin")), Pattern(1000, 4));
    if (c.note) {
      EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    }
    // However the pieces fall, no request may reach past the end of the area: at 32 bytes each, 31
    // reads cover 992 and the last may ask for only 8.
    for (const auto &p : Pieces(kReadFruData)) {
      EXPECT_LE(p.offset + p.count, 1000u);
    }
  }

  // Below 8 bytes the tool stops shrinking and fails.
  FreshBmc(100);
  bmc.faults.maxReadCount = 4;
  RunResult r = Run({"-o", Path("small.bin")});
  EXPECT_EQ(r.out, kBanner + kSaveFailed);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("0xC8"), std::string::npos);
}

TEST_F(SaveStep, ZeroCountAnswerFailsInsteadOfSpinning) {
  // The first read succeeds but carries no bytes, so the offset would stay at 0 and a loop that
  // just continued would repeat the same request.
  bmc.faults.answers.push_back(Count(1, 0));
  RunResult r = Run({"-o", Path("saved.bin")});
  EXPECT_EQ(r.out, kBanner + kSaveFailed);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(CommandCount(kReadFruData), 1u);
}

TEST_F(SaveStep, SaveRunsBeforeUpdateWhateverTheOrder) {
  const Bytes before = bmc.devices[0];
  WriteFile(Path("A.BIN"), Pattern(200, 5));
  // The input comes first on the command line, yet the output must show the save first and B.BIN
  // must hold the bytes from before the update.
  RunResult r = Run({"-i", Path("A.BIN"), "-o", Path("B.BIN")});
  EXPECT_EQ(r.out, kBanner + kSaved + kUpdated);
  EXPECT_EQ(ReadFile(Path("B.BIN")), before);
  // The image is shorter than the area: its 200 bytes replace the start, and the other 312 must
  // stay as they were.
  Bytes after = before;
  Bytes image = Pattern(200, 5);
  std::copy(image.begin(), image.end(), after.begin());
  EXPECT_EQ(bmc.devices[0], after);

  // A failed save leaves the area untouched.
  FreshBmc(512);
  const Bytes untouched = bmc.devices[0];
  // The third read fails, so the run must end before the first write command.
  bmc.faults.answers.push_back(Code(3, 0xC3));
  RunResult f = Run({"-i", Path("A.BIN"), "-o", Path("C.BIN")});
  EXPECT_EQ(f.out, kBanner + kSaveFailed);
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(CommandCount(kWriteFruData), 0u);
  EXPECT_EQ(bmc.devices[0], untouched);
}

TEST_F(SaveStep, SavedFileWritesBackTheSameBytes) {
  const Bytes area = bmc.devices[0];
  // F.BIN does not exist when the run starts, so this works only if the input is opened after the
  // save has finished.
  RunResult same = Run({"-o", Path("F.BIN"), "-i", Path("F.BIN")});
  EXPECT_EQ(same.out, kBanner + kSaved + kUpdated);
  EXPECT_EQ(bmc.devices[0], area);
  // All eight pieces are written although the area already holds the same bytes.
  EXPECT_EQ(Pieces(kWriteFruData), Division(512, 64));

  // A backup taken once restores the area after another image went in.
  WriteFile(Path("other.bin"), Pattern(512, 6));
  Run({"-i", Path("other.bin")});
  // Makes sure the other image really changed the area; otherwise the restore below would prove
  // nothing.
  EXPECT_NE(bmc.devices[0], area);
  RunResult back = Run({"-i", Path("F.BIN")});
  EXPECT_EQ(back.out, kBanner + kUpdated);
  EXPECT_EQ(bmc.devices[0], area);
}

} // namespace
