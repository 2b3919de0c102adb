// The update step (-i): loading the image, its division into pieces, and the
// failures that must leave the area as the user expects.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "run_fixture.h"
#include "steps/FRUFILE.h"

using namespace vtest;

namespace {

class UpdateStep : public SimRun {};

std::vector<Piece> Expected(std::initializer_list<Piece> head, unsigned fullFrom, unsigned fullTo,
                            Piece tail) {
  std::vector<Piece> pieces(head);
  for (unsigned off = fullFrom; off <= fullTo; off += 64)
    pieces.push_back({off, 64});
  if (tail.count)
    pieces.push_back(tail);
  return pieces;
}

TEST_F(UpdateStep, ImageIsCutIntoPiecesOfAtMost64Bytes) {
  struct Case {
    unsigned size;
    std::vector<Piece> writes;
  };
  const std::vector<Case> cases = {
      {1, {{0, 1}}},
      {63, {{0, 63}}},
      {64, {{0, 64}}},
      {65, {{0, 64}, {64, 1}}},
      {128, {{0, 64}, {64, 64}}},
      {129, {{0, 64}, {64, 64}, {128, 1}}},
      {200, {{0, 64}, {64, 64}, {128, 64}, {192, 8}}},
      {1000, Expected({}, 0, 896, {960, 40})},
      {65535, Expected({}, 0, 65408, {65472, 63})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    bmc.devices[0] = Bytes(65535, 0xEE);
    bmc.logPorts = false;
    bmc.ClearLog();
    Bytes image = Pattern(c.size, 9);
    WriteFile(Path("image.bin"), image);
    RunResult r = Run({"-i", Path("image.bin")});
    EXPECT_EQ(r.out, kBanner + kUpdated);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Pieces(kWriteFruData), c.writes);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bmc.devices[0].begin()));
    if (c.size < 65535) {
      EXPECT_EQ(bmc.devices[0][c.size], 0xEE);
    }
  }
}

TEST_F(UpdateStep, ImageAsLargeAsTheAreaIsWrittenOneByteMoreIsRefused) {
  bmc.devices[0] = Bytes(300, 0x00);
  WriteFile(Path("exact.bin"), Pattern(300, 1));
  RunResult ok = Run({"-i", Path("exact.bin")});
  EXPECT_EQ(ok.out, kBanner + kUpdated);
  EXPECT_EQ(bmc.devices[0], Pattern(300, 1));

  bmc.ClearLog();
  WriteFile(Path("over.bin"), Pattern(301, 2));
  RunResult over = Run({"-i", Path("over.bin")});
  EXPECT_EQ(over.out, kBanner + kTooLarge + kUpdateFailed);
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(CommandCount(kWriteFruData), 0u);
  EXPECT_NE(over.err.find("301 bytes"), std::string::npos) << over.err;
}

// An image of 64 KiB or more never fits, and learning that must not depend on
// reading it: a sparse file of 5 GiB gets the size message at once. The
// reason names the size, up to the largest a DWORD holds; only beyond that
// does it say "4 GiB or more".
TEST_F(UpdateStep, HugeImagesGetTheSizeMessage) {
  struct Case {
    off_t size;
    const char *reason;
  } cases[] = {
      {off_t(65536), "holds 65536 bytes, the FRU area 512\n"},
      {off_t(65537), "holds 65537 bytes, the FRU area 512\n"},
      {off_t(0xFFFFFFFF), "holds 4294967295 bytes, the FRU area 512\n"},
      {off_t(1) << 32, "holds 4 GiB or more, the FRU area 512 bytes\n"},
      {off_t(5) << 30, "holds 4 GiB or more, the FRU area 512 bytes\n"},
  };
  for (const Case &c : cases) {
    const off_t size = c.size;
    SCOPED_TRACE(size);
    bmc.ClearLog();
    int fd = open(Path("huge.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
    RunResult r = Run({"-i", Path("huge.bin")});
    EXPECT_EQ(r.out, kBanner + kTooLarge + kUpdateFailed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(CommandCount(kWriteFruData), 0u);
    EXPECT_EQ(r.err, "vudarido: " + Path("huge.bin") + " " + c.reason);
  }
}

TEST_F(UpdateStep, FailedWriteKeepsEarlierPiecesAndSendsNoMore) {
  bmc.devices[0] = Bytes(512, 0xEE);
  // Commands served: 0 = the query, 1..5 = the five writes; the third fails.
  bmc.faults.answers.push_back(Code(3, 0xFF));
  Bytes image = Pattern(320, 5);
  WriteFile(Path("image.bin"), image);
  RunResult r = Run({"-i", Path("image.bin")});
  EXPECT_EQ(r.out, kBanner + kUpdateFailed);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Pieces(kWriteFruData), (std::vector<Piece>{{0, 64}, {64, 64}, {128, 64}}));
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 128, bmc.devices[0].begin()));
  EXPECT_EQ(bmc.devices[0][128], 0xEE);
  EXPECT_NE(r.err.find("Write FRU Data at offset 0x0080 (64 bytes)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("0xFF (unspecified error)"), std::string::npos) << r.err;
}

// A piece the BMC answers "FRU device busy" is sent again once the clock has
// ticked, up to five times within five seconds; then the run fails as for
// any completion code, with what the tries were. Reads are tried again alike.
TEST_F(UpdateStep, BusyAnswersAreTriedAgainWithinFiveSeconds) {
  const std::vector<Piece> whole = Division(320, 64);
  std::vector<Piece> retried = whole; // the piece at 0x40 four more times
  retried.insert(retried.begin() + 1, 4, Piece{64, 64});
  std::vector<Piece> failed(whole.begin(), whole.begin() + 1);
  failed.insert(failed.end(), 5, Piece{64, 64});
  struct Case {
    const char *name;
    uint8_t cmd;
    int times;
    const char *sw; // the step's switch, with a file of the test directory
    std::string out;
    std::vector<Piece> pieces; // of cmd
    const char *reason;        // "": none
  } cases[] = {
      {"write busy once", kWriteFruData, 1, "-i", kUpdated, {}, ""},
      {"write busy four times", kWriteFruData, 4, "-i", kUpdated, retried, ""},
      {"write busy five times", kWriteFruData, 5, "-i", kUpdateFailed, failed,
       "Write FRU Data at offset 0x0040 (64 bytes): the BMC answered completion code 0x81 (FRU "
       "device busy) to each of 5 tries within 5 seconds\n"},
      {"read busy four times", kReadFruData, 4, "-o", kSaved, retried, ""},
      {"read busy for good", kReadFruData, 100, "-o", kSaveFailed, failed,
       "Read FRU Data at offset 0x0040 (64 bytes): the BMC answered completion code 0x81 (FRU "
       "device busy) to each of 5 tries within 5 seconds\n"},
  };
  WriteFile(Path("image.bin"), Pattern(320, 5));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FreshBmc(320);
    if (c.cmd == kReadFruData)
      bmc.devices[0] = Pattern(320, 5);
    bmc.faults.busyCmd = c.cmd;
    bmc.faults.busyOffset = 64;
    bmc.faults.busyTimes = c.times;
    std::vector<uint64_t> servedUs; // virtual time of each command served
    bmc.onServed = [&](int) { servedUs.push_back(bmc.nowUs); };
    RunResult r = Run({c.sw, Path(c.sw == std::string("-i") ? "image.bin" : "saved.bin")});
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.status, c.reason[0] == 0 ? 0 : 1);
    EXPECT_EQ(r.err, c.reason[0] == 0 ? "" : std::string("vudarido: ") + c.reason);
    if (!c.pieces.empty()) {
      EXPECT_EQ(Pieces(c.cmd), c.pieces);
    }
    if (c.reason[0] == 0) { // all of it arrived, whatever the tries
      EXPECT_EQ(c.cmd == kWriteFruData ? bmc.devices[0] : ReadFile(Path("saved.bin")),
                Pattern(320, 5));
    }
    // Each try waits for a tick of the seconds clock, and all of them lie
    // within five seconds of the first busy answer (command 2, after the
    // query and the piece at 0).
    constexpr uint64_t kSecondUs = 1000000;
    const size_t tries = static_cast<size_t>(std::min(c.times + 1, 5));
    ASSERT_GE(servedUs.size(), 2 + tries);
    const uint64_t spread = servedUs[1 + tries] - servedUs[2];
    EXPECT_GT(spread, (tries - 2) * kSecondUs);
    EXPECT_LT(spread, 5 * kSecondUs);
  }
}

TEST_F(UpdateStep, WriteFailuresOfEveryKindEndTheStep) {
  struct Case {
    const char *name;
    sim::AnswerFault fault;
    const char *reason;
  };
  const std::vector<Case> cases = {
      {"count written differs", Count(1, 63), "63 bytes written of 64 sent"},
      {"no count in the answer", Cut(1, 3), "fewer data bytes"},
      {"last, shorter piece fails", Code(2, 0xC0), "node busy"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FreshBmc();
    bmc.faults.answers = {c.fault};
    WriteFile(Path("image.bin"), Pattern(100, 6));
    RunResult r = Run({"-i", Path("image.bin")});
    EXPECT_EQ(r.out, kBanner + kUpdateFailed);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

// --undo-on-failure: a write that failed after it changed the area puts the
// old bytes (of the run's first read) back and reads them back; the result
// line stays the update's failure line, standard error says whether the area
// is back to what it was.
TEST_F(UpdateStep, UndoOnFailurePutsTheOldBytesBack) {
  const Bytes image = Pattern(300, 5);
  WriteFile(Path("image.bin"), image);
  const Bytes sample = ReadFile(VUDARIDO_SOURCE_DIR "/samples/sample-fru.bin");
  // The number of the edit's first Write FRU Data, after however many reads.
  int editWrite = -1;
  FreshBmc();
  bmc.devices[0] = sample;
  ASSERT_EQ(Run({"--set", "product.asset=RACK7"}).status, 0);
  for (size_t k = 0; k < bmc.Commands().size() && editWrite < 0; k++)
    if (bmc.Commands()[k].cmd == kWriteFruData)
      editWrite = static_cast<int>(k);
  struct Case {
    const char *name;
    std::vector<std::string> args;
    Bytes area;
    std::function<void(sim::SimBmc &)> fault;
    bool back;       // the area is as it was after the run
    std::string err; // a line standard error holds ("" for no undo line)
  };
  const Case cases[] = {
      // The query, 5 reads of the first read, two pieces, then a refusal.
      {"a refusal after two pieces",
       {"-i", Path("image.bin")},
       Pattern(512, 1),
       [](sim::SimBmc &b) { b.faults.answers.push_back(Code(8, 0xFF)); },
       true,
       "vudarido: undone: 3 pieces written back; offsets 0x0000 to 0x00BF read back as they were "
       "before the write, so the area is back to what it was\n"},
      // The one piece of an edit is stored but its answer is lost: it may
      // have landed, so it is undone too.
      {"an edit whose only piece lost its answer",
       {"--set", "product.asset=RACK7"},
       sample,
       [editWrite](sim::SimBmc &b) { b.faults.answers.push_back(Cut(editWrite, 2)); },
       true,
       "vudarido: undone: 1 piece written back; offsets 0x0000 to 0x00BF read back as they were "
       "before the write, so the area is back to what it was\n"},
      // The BMC is gone after the third piece was stored: nothing can be put back.
      {"a BMC gone",
       {"-i", Path("image.bin")},
       Pattern(512, 1),
       [](sim::SimBmc &b) {
         b.onServed = [&b](int command) {
           if (command == 8)
             b.faults.absent = true;
         };
       },
       false,
       "vudarido: the undo failed: offsets 0x0000 to 0x00BF may still hold parts of the new "
       "image; the area is not back to what it was\n"},
      // Refused before anything was written: nothing to undo.
      {"the first piece refused",
       {"-i", Path("image.bin")},
       Pattern(512, 1),
       [](sim::SimBmc &b) { b.faults.answers.push_back(Code(6, 0xC7)); },
       true,
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FreshBmc();
    bmc.devices[0] = c.area;
    c.fault(bmc);
    std::vector<std::string> args = c.args;
    args.push_back("--undo-on-failure");
    RunResult r = Run(args);
    bmc.onServed = nullptr;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(r.out.size() - kUpdateFailed.size()), kUpdateFailed) << r.out;
    EXPECT_EQ(bmc.devices[0] == c.area, c.back);
    if (c.err.empty())
      EXPECT_EQ(r.err.find("undo"), std::string::npos) << r.err;
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }

  // Without the option the pieces written stay, as they always did.
  FreshBmc();
  bmc.devices[0] = Pattern(512, 1);
  bmc.faults.answers.push_back(Code(3, 0xFF));
  RunResult r = Run({"-i", Path("image.bin")});
  EXPECT_EQ(r.out, kBanner + kUpdateFailed);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 128, bmc.devices[0].begin()));
}

TEST_F(UpdateStep, ShortImageChangesOnlyItsOwnRange) {
  const Bytes old = Pattern(256, 7);
  const std::string area = Path("area.bin");
  WriteFile(area, old);
  Bytes image = {0x0D, 0x0A, 0x1A, 0x00, 0xFF, 0x0A, 0x0D};
  image.resize(100, 0x1A);
  WriteFile(Path("image.bin"), image);
  RunResult r = Run({"--sim", area, "-i", Path("image.bin")});
  EXPECT_EQ(r.out, kBanner + kUpdated);
  EXPECT_EQ(r.status, 0);
  Bytes expected = old;
  std::copy(image.begin(), image.end(), expected.begin());
  EXPECT_EQ(ReadFile(area), expected);
}

TEST_F(UpdateStep, ImagesThatCannotBeLoaded) {
  WriteFile(Path("empty.bin"), {});
  struct Case {
    std::string file;
    std::string out;
    const char *reason;
  };
  const std::vector<Case> cases = {
      {Path("missing.bin"), kUpdateFailed, "cannot open"},
      {Path("empty.bin"), "  ERROR: filesize is calculated as zero!\n" + kUpdateFailed, "empty"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    bmc.ClearLog();
    RunResult r = Run({"-i", c.file});
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(CommandCount(kWriteFruData), 0u);
  }
}

// A FIFO, socket or device cannot be measured: refused at once, never waited
// for in the open; a directory is named as one.
TEST_F(UpdateStep, SpecialFilesAreRefusedAtOnce) {
  const std::string fifo = Path("fifo"), sock = Path("sock");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int sockFd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  ASSERT_EQ(bind(sockFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  const std::string kCannotSeek = "  ERROR: unable to adjust file pointer!\n";
  struct Case {
    std::string option;
    std::string file;
    std::string out;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"-i", fifo, kCannotSeek + kUpdateFailed, "is a FIFO; the image must be a regular file"},
      {"-i", sock, kCannotSeek + kUpdateFailed, "is a socket; the image must be a regular file"},
      {"-i", "/dev/zero", kCannotSeek + kUpdateFailed, "is a character device"},
      // The null device measures as empty, as an empty file does.
      {"-i", "/dev/null", ResultLine("FILE_EMPTY") + kUpdateFailed, "/dev/null is empty"},
      {"--sim", "/dev/null", kQueryFailed, "--sim /dev/null: the simulated FRU area must hold"},
      {"-i", dir_.string(), kUpdateFailed, dir_.string() + " is a directory"},
      {"--sim", fifo, kQueryFailed, "is a FIFO; the simulated FRU area must be a regular file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.option + " " + c.file);
    // Should the open wait for a writer after all, this one ends the wait
    // and the case fails instead of hanging.
    std::atomic<bool> done{false}, rescued{false};
    std::thread rescuer([&] {
      for (int i = 0; i < 200 && !done; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done) {
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        rescued = fd >= 0;
        if (fd >= 0)
          close(fd);
      }
    });
    RunResult r = Run({c.option, c.file});
    done = true;
    rescuer.join();
    EXPECT_FALSE(rescued) << "the open waited for a writer";
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(CommandCount(kWriteFruData), 0u);
  }
  close(sockFd);
}

// A file that measures longer than it reads (sysfs files measure a page and
// deliver a few bytes) is a failed load, never a shorter image.
TEST_F(UpdateStep, ShortReadIsAFailedLoad) {
  const char *file = "/sys/devices/system/cpu/online";
  FILE *f = fopen(file, "rb");
  if (f == nullptr)
    GTEST_SKIP() << file << " is not readable here";
  fseek(f, 0, SEEK_END);
  long measured = ftell(f);
  fclose(f);
  if (measured <= 0 || measured > 65535 || ReadFile(file).size() >= static_cast<size_t>(measured))
    GTEST_SKIP() << file << " does not read short here";
  bmc.devices[0] = Bytes(65535, 0xEE);
  RunResult r = Run({"-i", file});
  EXPECT_EQ(r.out, kBanner + "  ERROR: unable to read the whole file!\n" + kUpdateFailed);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(CommandCount(kWriteFruData), 0u);
}

TEST(FruFile, LoadMeasuresAndReleases) {
  FreshRun run;
  EXPECT_EQ(GetFruFileSize(), 0u);
  const std::string path =
      (std::filesystem::temp_directory_path() / "vudarido-frufile.bin").string();
  Bytes image = {0x0D, 0x0A, 0x1A, 0x00};
  WriteFile(path, image);
  LPBYTE data = OpenReadFruFile(path.c_str(), 65535);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(GetFruFileSize(), 4u);
  EXPECT_EQ(Bytes(data, data + 4), image);
  CloseFruFile();
  EXPECT_EQ(GetFruFileSize(), 0u);

  // Over the caller's limit: nothing read, the length still known.
  WriteFile(path, Bytes(70000, 1));
  EXPECT_EQ(OpenReadFruFile(path.c_str(), 65535), nullptr);
  EXPECT_EQ(GetFruFileStatus(), FRUFILE_TOO_LARGE);
  EXPECT_EQ(GetFruFileSize(), 70000u);
  CloseFruFile();
  std::filesystem::remove(path);
}

} // namespace
