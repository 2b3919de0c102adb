// --write-size for BMCs that take smaller writes, and --verify of the backup.
#include <functional>

#include "run_fixture.h"

using namespace vtest;

namespace {

const std::string kMisuse = MisuseLine("--write-size");

class WriteSize : public SimRun {};

// 200 bytes make 25 full pieces of 8, or ten of 19 and a tail of 10, while 32 and 64 both leave a
// tail of 8. An odd size such as 19 shows that a piece need not be a power of two.
TEST_F(WriteSize, ImageIsWrittenInPiecesOfTheSizeAsked) {
  const Bytes image = Pattern(200, 3);
  WriteFile(Path("image.bin"), image);
  struct Case {
    std::vector<std::string> sizeArgs; // empty: the option not given
    unsigned piece;
  };
  const Case cases[] = {{{"--write-size", "8"}, 8},
                        {{"--write-size", "19"}, 19},
                        {{"--write-size", "32"}, 32},
                        {{"--write-size", "64"}, 64},
                        {{}, 64}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.piece);
    // A fresh area for each case keeps the bytes written by one case from making the next one
    // pass.
    FreshBmc(512);
    std::vector<std::string> args = {"-i", Path("image.bin")};
    args.insert(args.end(), c.sizeArgs.begin(), c.sizeArgs.end());
    RunResult r = Run(args);
    EXPECT_EQ(r.out, kBanner + kUpdated);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Pieces(kWriteFruData), Division(200, c.piece));
    // The image covers bytes 0 to 199, so the 312 bytes after it must still hold the fill,
    // whatever the length of the tail.
    Bytes expected(512, 0xEE);
    std::copy(image.begin(), image.end(), expected.begin());
    EXPECT_EQ(bmc.devices[0], expected);
  }
}

TEST_F(WriteSize, SkipUnchangedUsesTheSameDivision) {
  Bytes image = bmc.devices[0];
  // Cut to 100 bytes, the image is the start of the area itself, so before the flip below no piece
  // differs. Pieces of 19 start at 0, 19, 38, 57, 76 and 95, which gives the 6 pieces of the
  // message, the last of them 5 bytes long.
  image.resize(100);
  image[40] ^= 0xFF; // inside the piece 38..56 of 19-byte pieces
  WriteFile(Path("image.bin"), image);
  RunResult r = Run({"-i", Path("image.bin"), "--skip-unchanged", "--write-size", "19"});
  EXPECT_EQ(r.out, kBanner + kUpdated);
  EXPECT_EQ(Pieces(kWriteFruData), (std::vector<Piece>{{38, 19}}));
  EXPECT_NE(r.err.find("1 of 6 pieces written"), std::string::npos) << r.err;
}

// The advice is half the size just tried, not the limit of the BMC: 64 gives 32 even where 63
// would be taken. Half of 12 is 6, which is raised to the minimum of 8; after a refused 8 no
// smaller size is left to suggest.
TEST_F(WriteSize, RefusedPieceSizeSuggestsHalfOfIt) {
  WriteFile(Path("image.bin"), Pattern(200, 4));
  struct Case {
    std::vector<std::string> sizeArgs;
    // Largest write the simulated BMC accepts in the case; a longer one is answered with the code
    // below.
    int maxTaken;
    uint8_t code;
    std::string advice;
  };
  const Case cases[] = {
      {{}, 32, 0xC7, "try --write-size 32"},
      {{"--write-size", "32"}, 19, 0xC8, "try --write-size 16"},
      {{}, 63, 0xCA, "try --write-size 32"},
      {{"--write-size", "8"}, 4, 0xC7, "refuses even the smallest piece"},
      {{"--write-size", "12"}, 10, 0xC7, "try --write-size 8"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.advice);
    FreshBmc(512);
    const Bytes before = bmc.devices[0];
    bmc.faults.maxWriteCount = c.maxTaken;
    bmc.faults.writeRefusalCode = c.code;
    std::vector<std::string> args = {"-i", Path("image.bin")};
    args.insert(args.end(), c.sizeArgs.begin(), c.sizeArgs.end());
    RunResult r = Run(args);
    EXPECT_EQ(r.out, kBanner + kUpdateFailed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(CommandCount(kWriteFruData), 1u); // no retry, no further piece
    EXPECT_EQ(bmc.devices[0], before);
    EXPECT_NE(r.err.find(c.advice), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing from offset 0x0000 on was written"), std::string::npos) << r.err;
  }
}

TEST_F(WriteSize, PiecesBeforeARefusalStayWritten) {
  // The BMC takes 64 bytes but refuses the first piece past offset 128 with
  // a size code: that piece's offset is named.
  const Bytes image = Pattern(300, 5);
  WriteFile(Path("image.bin"), image);
  bmc.faults.answers.push_back(Code(3, 0xC7)); // query, 2 writes, then refused
  RunResult r = Run({"-i", Path("image.bin")});
  EXPECT_EQ(r.out, kBanner + kUpdateFailed);
  EXPECT_NE(r.err.find("at offset 0x0080 (64 bytes)"), std::string::npos) << r.err;
  // The advice is still half of 64, although two pieces of that size were taken before the
  // refusal.
  EXPECT_NE(r.err.find("try --write-size 32"), std::string::npos) << r.err;
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 128, bmc.devices[0].begin()));
}

// --write-size auto: a size the BMC refuses, by its completion code or by
// writing fewer bytes than sent, is sent again smaller (32, 16, 8) from the
// refused piece on, said once; the rest goes in the size that worked.
TEST_F(WriteSize, AutoShrinksARefusedSizeAndSaysWhichWorked) {
  const Bytes image = Pattern(200, 7);
  WriteFile(Path("image.bin"), image);
  struct Case {
    const char *name;
    std::function<void(sim::SimBmc &)> fault;
    std::vector<Piece> sent; // every Write FRU Data served, the refused ones included
    std::string says;        // its one line on standard error ("" when it fails)
  };
  const std::string c7 = "(completion code 0xC7, request data length invalid)";
  const Case cases[] = {
      {"takes 32",
       [](sim::SimBmc &b) { b.faults.maxWriteCount = 32; },
       {{0, 64}, {0, 32}, {32, 32}, {64, 32}, {96, 32}, {128, 32}, {160, 32}, {192, 8}},
       "the BMC refused Write FRU Data of 64 bytes " + c7 + "; it takes 32 bytes per request"},
      {"takes 19",
       [](sim::SimBmc &b) {
         b.faults.maxWriteCount = 19;
         b.faults.writeRefusalCode = 0xC8;
       },
       [] {
         std::vector<Piece> p = {{0, 64}, {0, 32}};
         for (Piece q : Division(200, 16))
           p.push_back(q);
         return p;
       }(),
       "the BMC refused Write FRU Data of 32 bytes (completion code 0xC8, request data field "
       "length limit exceeded); it takes 16 bytes per request"},
      {"refused past offset 128",
       [](sim::SimBmc &b) { b.faults.answers.push_back(Code(3, 0xCA)); },
       {{0, 64}, {64, 64}, {128, 64}, {128, 32}, {160, 32}, {192, 8}},
       "the BMC refused Write FRU Data of 64 bytes (completion code 0xCA, cannot return number "
       "of requested data bytes); it takes 32 bytes per request"},
      {"a shorter count written",
       [](sim::SimBmc &b) {
         sim::AnswerFault shortCount;
         shortCount.command = 1; // the first write, after the query
         shortCount.countField = 32;
         b.faults.answers.push_back(shortCount);
       },
       {{0, 64}, {0, 32}, {32, 32}, {64, 32}, {96, 32}, {128, 32}, {160, 32}, {192, 8}},
       "the BMC wrote 32 of the 64 bytes of a Write FRU Data; it takes 32 bytes per request"},
      {"takes none",
       [](sim::SimBmc &b) { b.faults.maxWriteCount = 4; },
       {{0, 64}, {0, 32}, {0, 16}, {0, 8}},
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FreshBmc(512);
    const Bytes before = bmc.devices[0];
    c.fault(bmc);
    RunResult r = Run({"-i", Path("image.bin"), "--write-size", "auto", "--verify"});
    EXPECT_EQ(Pieces(kWriteFruData), c.sent);
    if (c.says.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, kBanner + kUpdateFailed);
      EXPECT_NE(r.err.find("refuses even the smallest piece"), std::string::npos) << r.err;
      EXPECT_EQ(bmc.devices[0], before);
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kBanner + kUpdated + kVerified);
    EXPECT_EQ(r.err, "vudarido: " + c.says + "\n");
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bmc.devices[0].begin()));
  }
}

// 7 and 65 lie just outside the range of 8 to 64, and the last value does not fit in 32 bits.
// Signs, a hex prefix and trailing letters are refused too, even where the digits alone would be
// in range.
TEST_F(WriteSize, RefusedValues) {
  for (const char *value :
       {"7", "65", "0", "", "x", "32x", "-32", "+32", "0x20", "1000000000000"}) {
    SCOPED_TRACE(value);
    bmc.ClearLog();
    // The test creates no image, and a missing image would end with status 1, so status 2 shows
    // that the value is judged before the file is loaded.
    RunResult r = Run({"-i", Path("image.bin"), "--write-size", value});
    EXPECT_EQ(r.out, kBanner + kMisuse + kUsage);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(bmc.Log().empty());
  }
  RunResult missing = Run({"--write-size"});
  EXPECT_EQ(missing.out, kBanner + kMisuse + kUsage);
}

class BackupVerify : public SimRun {};

TEST_F(BackupVerify, AFlakyReadKeepsTheOldBackupAndStopsTheUpdate) {
  const Bytes oldBackup = Pattern(77, 9);
  WriteFile(Path("backup.bin"), oldBackup);
  WriteFile(Path("image.bin"), Pattern(100, 6));
  const Bytes area = bmc.devices[0];
  // Offset 0x123 lies inside the 64-byte piece read at 0x100, so the message must name the
  // differing byte and not the start of its piece.
  bmc.faults.flakyOffset = 0x123;
  bmc.faults.flakyRead = 2; // the second read of that offset answers a changed byte
  RunResult r = Run({"-o", Path("backup.bin"), "-i", Path("image.bin"), "--verify"});
  // Only the save step reports a failure: the update needs a good backup first, so it never starts
  // and prints nothing.
  EXPECT_EQ(r.out, kBanner + kSaveFailed);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(Path("backup.bin")), oldBackup);
  EXPECT_EQ(CommandCount(kWriteFruData), 0u);
  EXPECT_EQ(bmc.devices[0], area);
  EXPECT_NE(r.err.find("offset 0x0123"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1 of 512 bytes differ"), std::string::npos) << r.err;
}

TEST_F(BackupVerify, TwoEqualReadsSaveTheArea) {
  RunResult r = Run({"-o", Path("backup.bin"), "--verify"});
  EXPECT_EQ(r.out, kBanner + kSaved);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(Path("backup.bin")), bmc.devices[0]);
  // The whole area read twice.
  std::vector<Piece> twice = Division(512, 64);
  // The copy is needed because a vector must not be given a range of its own elements to insert.
  // The second pass starts after the first has ended, so the expected order is 0 to 448 and then 0
  // to 448 again, 16 reads in all.
  std::vector<Piece> again = twice;
  twice.insert(twice.end(), again.begin(), again.end());
  EXPECT_EQ(Pieces(kReadFruData), twice);

  // A flaky first read is caught the same way, and the backup just made stays.
  const Bytes saved = bmc.devices[0];
  FreshBmc(512);
  bmc.faults.flakyOffset = 0;
  // Reads of the offset count from 1, so here the first pass gets the changed byte and the second
  // the true one.
  bmc.faults.flakyRead = 1;
  RunResult bad = Run({"-o", Path("backup.bin"), "--verify"});
  EXPECT_EQ(bad.out, kBanner + kSaveFailed);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(ReadFile(Path("backup.bin")), saved);
}

} // namespace
