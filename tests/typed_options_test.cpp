// Options as people type them: --opt=value, a hint for -h and a mistyped
// long option, and an empty -i or -o (an empty shell variable) beside an
// option that acts, which is refused.
#include "run_fixture.h"

using namespace vtest;

namespace {

class TypedOptions : public SimRun {};

// --opt=value is the same as --opt value for every long option that takes a
// value; a glued value is judged as a separate one would be.
TEST_F(TypedOptions, GluedValuesOfLongOptions) {
  const std::string image = Path("image.bin"), area = Path("area.bin");
  WriteFile(image, Pattern(100, 3));
  RunResult r = Run({"-i", image, "--write-size=16"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Pieces(kWriteFruData), Division(100, 16));

  WriteFile(area, ReadFile(VUDARIDO_SOURCE_DIR "/samples/sample-fru.bin"));
  r = Run({"--file=" + area, "--set=board.serial=SN=9"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = Run({"--file", area, "--print"});
  EXPECT_NE(r.out.find("Serial number     : SN=9\n"), std::string::npos) << r.out;

  WriteFile(area, Pattern(64, 1));
  r = Run({"--sim=" + area, "-o", Path("saved.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("saved.bin")), Pattern(64, 1));

  struct Case {
    std::string arg;
    const char *misused;
    std::string reason;
  };
  const std::vector<Case> refused = {
      {"--write-size=7", "--write-size", "--write-size 7: outside 8 to 64 (or auto)"},
      {"--write-size=", "--write-size", "--write-size: the value is empty"},
      {"--sim=", "--sim", "--sim: the file name is empty"},
      {"--set=board.serial", "--set", "--set board.serial: give FIELD=VALUE, as board.serial=SN1"},
      {"--check=yes", "--check", "--check=yes: --check takes no value"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.arg);
    bmc.ClearLog();
    r = Run({"-o", Path("x.bin"), c.arg});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kBanner + MisuseLine(c.misused) + kUsage);
    EXPECT_EQ(r.err, "vudarido: " + c.reason + "\n");
    EXPECT_TRUE(bmc.Log().empty());
  }
  // Short switches keep their grammar: the value is the next argument.
  r = Run({"-d=1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, kBanner + MisuseLine("-d") + kUsage);
}

// -h and unknown long options name the option they most likely meant and
// --help; the usage text stays as defined.
TEST_F(TypedOptions, UnknownOptionsGetAHint) {
  struct Case {
    const char *arg;
    const char *reason;
  };
  const std::vector<Case> cases = {
      {"-h", "-h: unknown switch; did you mean --help?"},
      {"/?", "/?: unknown switch; did you mean --help?"},
      {"--chek", "--chek: unknown option; did you mean --check? --help lists the options"},
      {"--dryrun", "--dryrun: unknown option; did you mean --dry-run? --help lists the options"},
      {"--veirfy", "--veirfy: unknown option; did you mean --verify? --help lists the options"},
      {"--skip", "--skip: unknown option; did you mean --skip-unchanged? --help lists the options"},
      {"--writesize=16",
       "--writesize=16: unknown option; did you mean --write-size? --help lists the options"},
      {"--frobnicate", "--frobnicate: unknown option; --help lists the options"},
      {"-x", "-x: unknown switch"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.arg);
    RunResult r = Run({c.arg});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kBanner + kUsage);
    EXPECT_EQ(r.err, std::string("vudarido: ") + c.reason + "\n");
  }
}

// An empty -i or -o counts as not given; beside an option that acts it is
// refused before anything is sent. Alone, or beside a plain -i, it keeps the
// design's meaning.
TEST_F(TypedOptions, EmptyNamesBesideAnOptionThatActs) {
  const std::string image = Path("image.bin");
  WriteFile(image, Pattern(64, 2));
  struct Case {
    std::vector<std::string> args;
    const char *blamed;
    const char *acting;
  };
  const std::vector<Case> refused = {
      {{"-i", "", "--set", "board.serial=SN9"}, "-i", "--set"},
      {{"-o", "", "--set", "board.serial=SN9"}, "-o", "--set"},
      {{"-i", "", "--print"}, "-i", "--print"},
      {{"-i", "", "--json"}, "-i", "--json"},
      {{"-o", "", "-i", image, "--verify"}, "-o", "--verify"},
      {{"-i", "", "--skip-unchanged"}, "-i", "--skip-unchanged"},
      {{"-o", "", "-i", image, "--check"}, "-o", "--check"},
      {{"-i", "", "--dry-run"}, "-i", "--dry-run"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(std::string(c.blamed) + " with " + c.acting);
    bmc.ClearLog();
    RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kBanner + MisuseLine(c.blamed) + kUsage);
    EXPECT_EQ(r.err, std::string("vudarido: ") + c.blamed +
                         " \"\": an empty file name counts as not given, so " + c.acting +
                         " would act without it; give the name, or leave " + c.blamed + " out\n");
    EXPECT_TRUE(bmc.Log().empty());
  }
  // Alone an empty name is not given: the run only asks.
  RunResult r = Run({"-i", "", "-o", ""});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner);
  // Beside a plain -i the empty -o is warned of, as before.
  r = Run({"-o", "", "-i", image});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + kUpdated);
  EXPECT_NE(r.err.find("warning: -o with an empty name"), std::string::npos);
}

} // namespace
