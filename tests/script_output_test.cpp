// Whole runs for scripts and rehearsals: --json's one document on standard
// output (the defined lines on standard error), and --dry-run, which reads
// and checks but writes nothing.
#include <functional>
#include <sstream>

#include "run_fixture.h"

using namespace vtest;

namespace {

Bytes Sample() { return ReadFile(std::string(VUDARIDO_SOURCE_DIR) + "/samples/sample-fru.bin"); }

// The reason lines of standard error without "vudarido: ", as the document
// quotes them (none of these needs escaping).
std::vector<std::string> Reasons(const std::string &err) {
  std::vector<std::string> reasons;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("vudarido: ", 0) == 0)
      reasons.push_back(line.substr(10));
  return reasons;
}

// A list member of the document's "run", one element a line.
std::string List(const std::string &key, const std::vector<std::string> &items) {
  std::string text = "    \"" + key + "\": [";
  for (size_t i = 0; i < items.size(); i++)
    text += (i == 0 ? "\n      " : ",\n      ") + items[i];
  return text + (items.empty() ? "]" : "\n    ]");
}
std::vector<std::string> Quoted(const std::vector<std::string> &texts) {
  std::vector<std::string> quoted;
  for (const auto &t : texts)
    quoted.push_back("\"" + t + "\"");
  return quoted;
}
// Result lines as the document holds them: without the leading spaces and newline.
std::string Bare(const std::string &line) { return line.substr(2, line.size() - 3); }
std::string PieceJson(unsigned offset, unsigned length) {
  return "{\"offset\": " + std::to_string(offset) + ", \"length\": " + std::to_string(length) + "}";
}

class ScriptOutput : public SimRun {
protected:
  void SetUp() override {
    SimRun::SetUp();
    sample = Sample();
    bmc.devices[0] = sample;
  }
  Bytes sample;
};

// Whatever happens after the command line was accepted, standard output is
// the one document, ending the run; the banner and result lines are on
// standard error, and the document repeats them with the reasons.
TEST_F(ScriptOutput, JsonIsTheOnlyOutputOnEveryPath) {
  const std::string image = Path("image.bin");
  Bytes changed = sample;
  changed[300] ^= 0xFF; // one piece, 256 to 319, differs
  WriteFile(image, changed);
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::function<void(sim::SimBmc &)> fault;
    int status;
    std::vector<std::string> lines; // the defined lines after the banner
    bool fruKeys;                   // the document decodes an image
    std::vector<std::string> pieces;
    // The kind (and code or errno) of each failure; the other reasons on
    // standard error are notes.
    std::vector<std::string> kinds;
  };
  std::vector<std::string> all;
  for (unsigned offset = 0; offset < 512; offset += 64)
    all.push_back(PieceJson(offset, 64));
  const std::vector<Case> cases = {
      {"the query fails",
       {"-o", Path("b.bin")},
       [](sim::SimBmc &b) { b.faults.answers.push_back(Code(0, 0xC1)); },
       1,
       {kQueryFailed},
       false,
       {},
       {"\"kind\": \"bmc.completion_code\", \"code\": 193"}},
      {"a save and an update, verified",
       {"-o", Path("b.bin"), "-i", image, "--verify"},
       nullptr,
       0,
       {kSaved, kUpdated, kVerified},
       true,
       all,
       {}},
      {"only the changed piece",
       {"-i", image, "--skip-unchanged"},
       nullptr,
       0,
       {kUpdated},
       true,
       {PieceJson(256, 64)},
       {}},
      {"an update refused half way: the pieces written before it",
       {"-i", image},
       [](sim::SimBmc &b) { b.faults.answers.push_back(Code(3, 0xD5)); },
       1,
       {kUpdateFailed},
       true,
       {PieceJson(0, 64), PieceJson(64, 64)},
       {"\"kind\": \"bmc.completion_code\", \"code\": 213"}},
      {"a --set refused before anything is sent",
       {"--set", "board.nothing=1"},
       nullptr,
       1,
       {kEditRefused},
       false,
       {},
       {"\"kind\": \"edit.refused\""}},
      {"an image file that is missing",
       {"-i", Path("missing.bin")},
       nullptr,
       1,
       {kUpdateFailed},
       false,
       {},
       {"\"kind\": \"file.open\", \"errno\": 2"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FreshBmc();
    bmc.devices[0] = sample;
    if (c.fault)
      c.fault(bmc);
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    RunResult r = Run(args);
    EXPECT_EQ(r.status, c.status);
    std::string lines = kBanner;
    std::vector<std::string> results;
    for (const auto &l : c.lines) {
      lines += l;
      results.push_back(Bare(l));
    }
    // Standard error: the defined lines in their order, the reasons among them.
    std::string defined;
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("vudarido: ", 0) != 0)
        defined += line + "\n";
    EXPECT_EQ(defined, lines);
    EXPECT_EQ(r.out.rfind(c.fruKeys ? "{\n  \"size\": 512," : "{\n  \"run\": {", 0), 0u) << r.out;
    std::vector<std::string> said = Reasons(r.err), failures, notes;
    ASSERT_GE(said.size(), c.kinds.size()) << r.err;
    for (size_t k = 0; k < said.size(); k++) {
      if (k < c.kinds.size())
        failures.push_back("{" + c.kinds[k] + ", \"text\": " + Quoted({said[k]})[0] + "}");
      else
        notes.push_back(said[k]);
    }
    const std::string run = "  \"run\": {\n    \"exit_status\": " + std::to_string(c.status) +
                            ",\n" + List("results", Quoted(results)) + ",\n" +
                            List("reasons", failures) + ",\n" + List("notes", Quoted(notes)) +
                            ",\n    \"dry_run\": false,\n" + List("pieces", c.pieces) + ",\n" +
                            List("changes", {}) + "\n  }\n}\n";
    ASSERT_GE(r.out.size(), run.size());
    EXPECT_EQ(r.out.substr(r.out.size() - run.size()), run);
    EXPECT_EQ(r.out.find("\"run\""), r.out.rfind("\"run\"")); // one document
  }
}

// A dry run reads the area and checks, lists on standard error what it would
// write, and writes nothing; -o still saves the backup.
TEST_F(ScriptOutput, DryRunWritesNothingAndListsWhatItWould) {
  const std::string image = Path("image.bin"), backup = Path("backup.bin");
  Bytes changed = sample;
  changed[130] = 'X'; // inside the product area: its checksum breaks
  WriteFile(image, changed);
  Bytes good = sample;
  good[300] ^= 0xFF; // past the areas: the image still passes
  WriteFile(Path("good.bin"), good);

  RunResult r = Run({"-o", backup, "-i", Path("good.bin"), "--skip-unchanged", "--check",
                     "--verify", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBanner + kSaved + kChecked +
                       "  FRU Repository Update Dry Run: 1 of 8 pieces would be written\n");
  EXPECT_EQ(r.err, "vudarido: dry run: 64 bytes at offset 0x0100 would be written\n");
  EXPECT_EQ(CommandCount(kWriteFruData), 0u);
  EXPECT_EQ(ReadFile(backup), sample);
  EXPECT_EQ(bmc.devices[0], sample);

  // Without --skip-unchanged every piece would be written; the area is read
  // all the same.
  bmc.ClearLog();
  r = Run({"-i", Path("good.bin"), "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBanner + "  FRU Repository Update Dry Run: 8 of 8 pieces would be written\n");
  EXPECT_EQ(Reasons(r.err).size(), 8u);
  EXPECT_EQ(CommandCount(kReadFruData), 8u);
  EXPECT_EQ(CommandCount(kWriteFruData), 0u);

  // An image the write would refuse fails the dry run the same way.
  bmc.ClearLog();
  r = Run({"-i", image, "--check", "--dry-run"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kCheckFailed + kUpdateFailed);
  EXPECT_EQ(CommandCount(kWriteFruData), 0u);

  // A dry run of nothing says so and goes on.
  r = Run({"--dry-run"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("--dry-run acts only with -i or --set"), std::string::npos) << r.err;
}

// --set in a dry run: each field that would change, old -> new; the edited
// area's pieces; nothing written. With --json the same in run.changes and
// run.pieces, which a real edit fills too.
TEST_F(ScriptOutput, DryRunOfAnEditListsTheChanges) {
  RunResult r = Run({"--set", "product.asset=RACK7", "--set", "board.serial=SN0001", "--set",
                     "chassis.type=1", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBanner + kChecked +
                       "  FRU Repository Update Dry Run: 2 of 8 pieces would be written\n");
  // board.serial keeps its value: no change to list.
  EXPECT_EQ(r.err, "vudarido: dry run: product.asset: \"ASSET-1\" -> \"RACK7\"\n"
                   "vudarido: dry run: chassis.type: \"23\" -> \"1\"\n"
                   "vudarido: dry run: 64 bytes at offset 0x0000 would be written\n"
                   "vudarido: dry run: 64 bytes at offset 0x0080 would be written\n");
  EXPECT_EQ(CommandCount(kWriteFruData), 0u);
  EXPECT_EQ(bmc.devices[0], sample);

  r = Run({"--set", "product.asset=RACK7", "--set", "product.asset=RACK8", "--set",
           "board.custom.add=extra", "--dry-run", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("    \"dry_run\": true,\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(List(
                "changes", {"{\"field\": \"product.asset\", \"old\": \"ASSET-1\", \"new\": "
                            "\"RACK8\"}",
                            "{\"field\": \"board.custom.1\", \"old\": null, \"new\": \"extra\"}"})),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"value\": \"RACK8\""), std::string::npos); // the edited area is shown
  EXPECT_EQ(CommandCount(kWriteFruData), 0u);

  // The real edit: the same changes, and the pieces that were written.
  r = Run({"--set", "product.asset=RACK7", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(List("pieces", {PieceJson(128, 64)}) + ",\n" +
                       List("changes", {"{\"field\": \"product.asset\", \"old\": \"ASSET-1\", "
                                        "\"new\": \"RACK7\"}"})),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Pieces(kWriteFruData), (std::vector<Piece>{{128, 64}}));
}

// --file with --set and --dry-run: the file stays as it is.
TEST_F(ScriptOutput, DryRunOfAnAreaFileStoresNothing) {
  const std::string file = Path("area.bin");
  WriteFile(file, sample);
  RunResult r = Run({"--file", file, "--set", "board.serial=SN9", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBanner + kChecked +
                       "  FRU Repository Update Dry Run: 1 of 8 pieces would be written\n");
  EXPECT_NE(r.err.find("board.serial: \"SN0001\" -> \"SN9\""), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(file), sample);
  EXPECT_TRUE(bmc.Log().empty());
  EXPECT_TRUE(bmc.Commands().empty());
}

} // namespace

namespace {

// -q leaves the notes off standard error but keeps the failures, and the
// document keeps the notes apart from the failures.
TEST_F(ScriptOutput, QuietSaysOnlyFailures) {
  const std::string image = Path("image.bin");
  Bytes changed = sample;
  changed[300] ^= 0xFF;
  WriteFile(image, changed);
  const std::string asks = "vudarido: FRU device 0x00: 512 bytes, byte access\n";
  const std::string wrote = "vudarido: 1 of 8 pieces written, 7 already right\n";
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string err; // standard error past the banner
  } cases[] = {
      {"a run that only asks", {"-d", "0"}, asks},
      {"a run that only asks, quiet", {"-d", "0", "-q"}, ""},
      {"--skip-unchanged", {"-i", image, "--skip-unchanged"}, wrote},
      {"--skip-unchanged, quiet", {"--quiet", "-i", image, "--skip-unchanged"}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FreshBmc();
    bmc.devices[0] = sample;
    RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
  }

  FreshBmc();
  bmc.devices[0] = sample;
  bmc.faults.answers.push_back(Code(0, 0xC1));
  RunResult failed = Run({"-d", "0", "-q"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "vudarido: Get FRU Inventory Area Info for FRU device 0x00: the BMC "
                        "answered completion code 0xC1 (invalid command)\n");

  FreshBmc();
  bmc.devices[0] = sample;
  RunResult doc = Run({"-q", "--json", "-i", image, "--skip-unchanged"});
  EXPECT_EQ(doc.status, 0);
  EXPECT_NE(doc.out.find("    \"reasons\": [],\n    \"notes\": [\n      \"1 of 8 pieces written, "
                         "7 already right\"\n    ],"),
            std::string::npos)
      << doc.out;
}

} // namespace
