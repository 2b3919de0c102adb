// The pre-OS builds' replacement of a whole file over a fake file system
// that cannot rename onto an existing name (as FAT cannot): each failure
// point, leftovers of an interrupted save, and at every step a complete file
// under a name the tool knows.
#include <signal.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/preos/preos_replace.h"
#include "platform/signals.h"
#include "reports/reasons.h"

namespace {

using Bytes = std::vector<BYTE>;

// Runs ReplaceWholeFile on an in-memory disk and compares its result, the files left and the notes
// on stderr with a table of cases. The five functions in kOps stand in for the platform's file
// operations and all work on the disk that g_disk points to, so it must be set before each call.
// Failures are chosen by operation name. After each successful change the disk checks itself and
// records any moment without a complete file, which the test reads at the end.
const Bytes kOld = {'o', 'l', 'd'};
// Differs from kOld in bytes and length, and neither is empty, so a comparison tells old, new and
// absent contents apart.
const Bytes kNew = {'n', 'e', 'w', '!'};

struct FakeDisk {
  std::map<std::string, Bytes> files;
  std::string failOp;  // "write", "rename-aside", "rename-new", "rename-back", "delete-old"
  std::string failOp2; // a second failure
  bool ctrlCInWrite = false;
  bool hadFile = true;             // an old file to keep; without one, no file is complete too
  std::vector<std::string> broken; // moments with no complete file under a known name

  bool Fails(const std::string &op) const { return op == failOp || op == failOp2; }
  // Called after a change has succeeded, with the name to record if that change left no complete
  // file.
  void Check(const char *after) {
    const auto at = [&](const char *name) {
      // A missing file reads as empty contents, so the test below needs no separate case for
      // absence.
      auto it = files.find(name);
      return it == files.end() ? Bytes() : it->second;
    };
    const Bytes name = at("SAVE.BIN"), oldCopy = at("SAVE~O.BIN");
    // Complete means old or new bytes in SAVE.BIN, or the old bytes in SAVE~O.BIN. New bytes in
    // SAVE~N.BIN alone do not count: deleting SAVE.BIN before the old copy exists is recorded as
    // broken. Where no file existed at the start, an absent SAVE.BIN is fine, but wrong contents
    // in it are not.
    if (name != kOld && name != kNew && oldCopy != kOld && (hadFile || !name.empty()))
      broken.push_back(after);
  }
};
// The operations are plain functions without a context argument, so they reach the current case's
// disk through this pointer.
FakeDisk *g_disk;

int WriteNew(const char *Path, const BYTE *pData, DWORD Size, const char **pOperation) {
  // The signal arrives in the middle of the save, yet the write itself still succeeds. The code
  // under test has to notice the interrupt afterwards and remove the new copy.
  if (g_disk->ctrlCInWrite)
    raise(SIGINT);
  // Fails before anything is stored, so a failed write leaves no partial file here. The
  // operation's name is set on this path only.
  if (g_disk->Fails("write")) {
    *pOperation = "write";
    return 28; // ENOSPC
  }
  g_disk->files[Path] = Bytes(pData, pData + Size);
  g_disk->Check("write");
  return 0;
}
int Rename(const char *From, const char *To) {
  const std::string from = From, to = To;
  // The step is recognised by its names: SAVE.BIN to SAVE~O.BIN is "rename-aside", SAVE~N.BIN to
  // SAVE.BIN is "rename-new", and SAVE~O.BIN to SAVE.BIN falls through to "rename-back".
  const std::string op = to == "SAVE~O.BIN"     ? "rename-aside"
                         : from == "SAVE~N.BIN" ? "rename-new"
                                                : "rename-back";
  // An existing target is refused even when no failure was asked for, so a leftover SAVE~O.BIN
  // blocks the move aside until it is deleted.
  if (g_disk->Fails(op) || g_disk->files.count(to) || !g_disk->files.count(from))
    return 13; // EACCES
  g_disk->files[to] = g_disk->files[from];
  g_disk->files.erase(from);
  g_disk->Check(op.c_str());
  return 0;
}
int Remove(const char *Path) {
  // Only deleting the old copy can be made to fail; removing SAVE~N.BIN in a clean-up still works.
  if (std::string(Path) == "SAVE~O.BIN" && g_disk->Fails("delete-old"))
    return 13;
  if (!g_disk->files.erase(Path))
    return 2;
  g_disk->Check("delete");
  return 0;
}
int Exists(const char *Path) { return g_disk->files.count(Path) ? 1 : 0; }
// Which is the letter put into the name: 'O' gives SAVE~O.BIN and 'N' gives SAVE~N.BIN, the names
// that Check and Rename look for.
int Derive(const char *Path, char Which, char *pName, size_t Size) {
  EXPECT_STREQ(Path, "SAVE.BIN");
  snprintf(pName, Size, "SAVE~%c.BIN", Which);
  return 0;
}
// Initialised by position, so the order must follow the fields of ReplaceOps_T.
const ReplaceOps_T kOps = {WriteNew, Rename, Remove, Exists, Derive};

TEST(PreOsReplace, KeepsAWholeFileUnderAKnownNameAndSaysWhereTheBytesAre) {
  struct Case {
    const char *name;
    std::map<std::string, Bytes> before;
    // Two failures are needed for one case: "rename-new" fails, then "rename-back" fails too,
    // which leaves the old bytes in SAVE~O.BIN and the new ones in SAVE~N.BIN.
    std::string fail, fail2;
    bool ctrlC;
    INT16 result;
    // Compared only when result is 0, as is detail; the successful rows just fill them in.
    const char *operation;
    INT16 detail;
    std::map<std::string, Bytes> after;
    const char *stderrHas; // "" for nothing on stderr
  };
  const std::vector<Case> cases = {
      {"new file", {}, "", "", false, 1, "", FILE_WRITE_PLAIN, {{"SAVE.BIN", kNew}}, ""},
      {"replaced",
       {{"SAVE.BIN", kOld}},
       "",
       "",
       false,
       1,
       "",
       FILE_WRITE_PLAIN,
       {{"SAVE.BIN", kNew}},
       ""},
      {"write fails",
       {{"SAVE.BIN", kOld}},
       "write",
       "",
       false,
       0,
       "write",
       FILE_WRITE_PLAIN,
       {{"SAVE.BIN", kOld}},
       ""},
      {"Ctrl-C in the write",
       {{"SAVE.BIN", kOld}},
       "",
       "",
       true,
       0,
       "replace",
       FILE_WRITE_INTERRUPTED,
       {{"SAVE.BIN", kOld}},
       ""},
      {"old cannot be moved aside",
       {{"SAVE.BIN", kOld}},
       "rename-aside",
       "",
       false,
       0,
       "rename",
       FILE_WRITE_PLAIN,
       {{"SAVE.BIN", kOld}},
       ""},
      {"new cannot take the name, old put back",
       {{"SAVE.BIN", kOld}},
       "rename-new",
       "",
       false,
       0,
       "rename",
       FILE_WRITE_PLAIN,
       {{"SAVE.BIN", kOld}},
       ""},
      {"new cannot take the name, old cannot go back",
       {{"SAVE.BIN", kOld}},
       "rename-new",
       "rename-back",
       false,
       0,
       "rename",
       FILE_WRITE_APART,
       {{"SAVE~O.BIN", kOld}, {"SAVE~N.BIN", kNew}},
       ""},
      {"old copy cannot be deleted",
       {{"SAVE.BIN", kOld}},
       "delete-old",
       "",
       false,
       1,
       "",
       FILE_WRITE_PLAIN,
       {{"SAVE.BIN", kNew}, {"SAVE~O.BIN", kOld}},
       "the old ones stay in SAVE~O.BIN"},
      {"leftover old copy beside a whole file",
       {{"SAVE.BIN", kOld}, {"SAVE~O.BIN", {'x'}}},
       "",
       "",
       false,
       1,
       "",
       FILE_WRITE_PLAIN,
       {{"SAVE.BIN", kNew}},
       "SAVE~O.BIN holds the old contents of an interrupted save of SAVE.BIN; SAVE.BIN itself is "
       "complete"},
      {"leftover old copy, no file",
       {{"SAVE~O.BIN", kOld}},
       "",
       "",
       false,
       1,
       "",
       FILE_WRITE_PLAIN,
       {{"SAVE.BIN", kNew}, {"SAVE~O.BIN", kOld}},
       "SAVE~O.BIN holds the old contents of an interrupted save of SAVE.BIN; it is kept"},
      {"leftover new copy",
       {{"SAVE.BIN", kOld}, {"SAVE~N.BIN", {'y'}}},
       "",
       "",
       false,
       1,
       "",
       FILE_WRITE_PLAIN,
       {{"SAVE.BIN", kNew}},
       "SAVE~N.BIN holds the new contents of an interrupted save of SAVE.BIN"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisk disk;
    disk.files = c.before;
    disk.failOp = c.fail;
    disk.failOp2 = c.fail2;
    disk.ctrlCInWrite = c.ctrlC;
    // A lone SAVE~O.BIN counts as an old file too, since it may hold the only copy of the old
    // contents.
    disk.hadFile = c.before.count("SAVE.BIN") || c.before.count("SAVE~O.BIN");
    g_disk = &disk;
    // Must come before the save: without the handler, the SIGINT raised in WriteNew would end the
    // test program.
    InterruptInstall();
    FileWriteError_T error;
    testing::internal::CaptureStderr();
    INT16 result = ReplaceWholeFile(&kOps, "SAVE.BIN", kNew.data(), kNew.size(), &error);
    ReportSaveNotes("SAVE.BIN", &error); // the notes in the tool's words
    const std::string err = testing::internal::GetCapturedStderr();
    InterruptRemove();
    EXPECT_EQ(result, c.result);
    if (result == 0) {
      EXPECT_STREQ(error.operation, c.operation);
      EXPECT_EQ(error.detail, c.detail);
    }
    // Only in this outcome do the bytes lie under two other names, so both places must be
    // reported.
    if (c.detail == FILE_WRITE_APART) {
      EXPECT_STREQ(error.place, "SAVE~O.BIN");
      EXPECT_STREQ(error.newPlace, "SAVE~N.BIN");
    }
    EXPECT_EQ(disk.files, c.after);
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // steps that broke the rule.
    EXPECT_EQ(disk.broken, std::vector<std::string>());
    if (*c.stderrHas == 0)
      EXPECT_EQ(err, "");
    else
      EXPECT_NE(err.find(c.stderrHas), std::string::npos) << err;
  }
}

} // namespace
