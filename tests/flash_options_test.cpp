// --verify, --skip-unchanged and --check around the update step.
#include "fru_image_builder.h"
#include "run_fixture.h"

using namespace vtest;

namespace {

class FlashOptions : public SimRun {};

// The 300-byte image is handled in 64-byte pieces: four full ones and a last one of 300 - 256 = 44
// bytes.
TEST_F(FlashOptions, VerifyCatchesABmcThatStoresSomethingElse) {
  WriteFile(Path("image.bin"), Pattern(300, 1));
  RunResult good = Run({"-i", Path("image.bin"), "--verify"});
  EXPECT_EQ(good.out, kBanner + kUpdated + kVerified);
  EXPECT_EQ(good.status, 0);
  // The read-back covers the image's range and no more.
  EXPECT_EQ(Pieces(kReadFruData),
            (std::vector<Piece>{{0, 64}, {64, 64}, {128, 64}, {192, 64}, {256, 44}}));

  FreshBmc();
  // 0x9A is 154, inside the image and in the piece that starts at 128, so one byte comes back
  // different and the error must name that exact offset.
  bmc.faults.corruptOffset = 0x9A;
  RunResult bad = Run({"-i", Path("image.bin"), "--verify"});
  EXPECT_EQ(bad.out, kBanner + kUpdated + kVerifyFailed);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("offset 0x009A"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("1 of 300 bytes differ"), std::string::npos) << bad.err;

  // A read-back that fails is a failed verification, with its reason.
  FreshBmc();
  // Commands: query, 5 writes, then the read-back: its second read fails.
  bmc.faults.answers.push_back(Code(7, 0xC0));
  RunResult failed = Run({"-i", Path("image.bin"), "--verify"});
  // Standard output is the same for a mismatch and for a failed read; the two are told apart by
  // the error text.
  EXPECT_EQ(failed.out, kBanner + kUpdated + kVerifyFailed);
  EXPECT_EQ(failed.status, 1);
  // 0x0040 is 64, the start of the second piece, so the message names the read that failed and not
  // the start of the image.
  EXPECT_NE(failed.err.find("Read FRU Data at offset 0x0040"), std::string::npos) << failed.err;
}

// Only the pieces that differ are written; the pieces are those of the plain
// division whatever is skipped.
TEST_F(FlashOptions, SkipUnchangedWritesExactlyTheDifferingPieces) {
  // The area is longer than the 300-byte image, which leaves bytes 300 to 511 to show that nothing
  // past the image is touched.
  const Bytes area = Pattern(512, 2);
  struct Case {
    const char *name;
    // Offsets 130 and 191 both lie in the piece from 128 to 191, so two changed bytes there still
    // make one write.
    std::vector<unsigned> changed; // image offsets changed from the area
    std::vector<Piece> writes;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"first", {0}, {{0, 64}}},
      {"last, shorter piece", {299}, {{256, 44}}},
      {"a middle one", {130, 191}, {{128, 64}}},
      {"all", {1, 70, 150, 200, 260}, {{0, 64}, {64, 64}, {128, 64}, {192, 64}, {256, 44}}},
  };
  for (bool backupFirst : {false, true}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (backupFirst ? " with -o" : ""));
      FreshBmc(0);
      bmc.devices[0] = area;
      Bytes image(area.begin(), area.begin() + 300);
      // The image starts as a copy of the area, and XOR with a nonzero value is certain to change
      // a byte, so the listed offsets are exactly the differences.
      for (unsigned off : c.changed)
        image[off] ^= 0x5A;
      WriteFile(Path("image.bin"), image);
      std::vector<std::string> args = {"-i", Path("image.bin"), "--skip-unchanged"};
      if (backupFirst)
        args.insert(args.end(), {"-o", Path("backup.bin")});
      RunResult r = Run(args);
      // With nothing to write the run still reports an update and succeeds.
      EXPECT_EQ(r.out, kBanner + (backupFirst ? kSaved : "") + kUpdated);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(Pieces(kWriteFruData), c.writes);
      // The expected device is the old area with the image laid over its start; the tail keeps its
      // old bytes.
      Bytes expected = area;
      std::copy(image.begin(), image.end(), expected.begin());
      EXPECT_EQ(bmc.devices[0], expected);
      // The area is read once: by the save step when there is one, else
      // only over the image's range.
      unsigned readBytes = 0;
      for (const auto &p : Pieces(kReadFruData))
        readBytes += p.count;
      // Reading the image's range again after the backup would give 512 + 300 = 812 bytes here.
      EXPECT_EQ(readBytes, backupFirst ? 512u : 300u);
      // The total stays 5 whatever is skipped, so the case without changes expects "0 of 5 pieces
      // written".
      EXPECT_NE(r.err.find(std::to_string(c.writes.size()) + " of 5 pieces written"),
                std::string::npos)
          << r.err;
    }
  }
}

TEST_F(FlashOptions, CheckRefusesDamagedImagesBeforeAnyWrite) {
  fru_test::FruImage good = fru_test::FruImageBuilder().Board().Product().PadTo(256).Build();
  WriteFile(Path("good.bin"), good.bytes);
  RunResult ok = Run({"-i", Path("good.bin"), "--check"});
  EXPECT_EQ(ok.out, kBanner + kChecked + kUpdated);
  EXPECT_EQ(ok.status, 0);

  Bytes bad = good.bytes;
  bad[good.board.last()] ^= 0x01; // the board area's checksum byte
  WriteFile(Path("bad.bin"), bad);
  struct Case {
    const char *name;
    std::string file;
    const char *reason;
  };
  const std::vector<Case> cases = {
      {"board checksum", Path("bad.bin"), "board"},
      {"erased", Path("erased.bin"), "erased"},
  };
  // The table holds just the path, so the file can be written after it as long as it exists before
  // the loop.
  WriteFile(Path("erased.bin"), Bytes(256, 0xFF));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FreshBmc();
    RunResult r = Run({"-i", c.file, "--check"});
    EXPECT_EQ(r.out, kBanner + kCheckFailed + kUpdateFailed);
    EXPECT_EQ(r.status, 1);
    // The printed lines alone would not show a write sent before the refusal, so the commands are
    // counted too.
    EXPECT_EQ(CommandCount(kWriteFruData), 0u);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

TEST_F(FlashOptions, AllTogetherKeepTheBackupSafe) {
  fru_test::FruImage good = fru_test::FruImageBuilder().Chassis().Board().PadTo(200).Build();
  WriteFile(Path("good.bin"), good.bytes);
  // Copied before the run, because the update changes the device that the backup is compared with.
  const Bytes before = bmc.devices[0];
  RunResult r = Run({"-o", Path("backup.bin"), "-i", Path("good.bin"), "--check",
                     "--skip-unchanged", "--verify"});
  EXPECT_EQ(r.out, kBanner + kSaved + kChecked + kUpdated + kVerified);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(Path("backup.bin")), before);

  // A failing check stops the run after the backup.
  FreshBmc();
  const Bytes untouched = bmc.devices[0];
  WriteFile(Path("bad.bin"), Bytes(200, 0x00));
  // A second backup name keeps the first run's file from satisfying the comparison below.
  RunResult f = Run({"-o", Path("backup2.bin"), "-i", Path("bad.bin"), "--check",
                     "--skip-unchanged", "--verify"});
  EXPECT_EQ(f.out, kBanner + kSaved + kCheckFailed + kUpdateFailed);
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(ReadFile(Path("backup2.bin")), untouched);
  EXPECT_EQ(bmc.devices[0], untouched);
}

} // namespace
