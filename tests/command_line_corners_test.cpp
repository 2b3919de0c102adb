// Corners of the command line: signed values, one port named twice, file
// names with control characters, and the lines that cost data (warned of).
#include <sys/stat.h>
#include <unistd.h>

#include "builds.h"
#include "frontend/switches.h"
#include "run_fixture.h"

using namespace vtest;

namespace {

class CommandLineCorners : public SimRun {};

std::string Misuse(const std::string &name) { return kBanner + MisuseLine(name) + kUsage; }

size_t Lines(const std::string &text) { return std::count(text.begin(), text.end(), '\n'); }

// Refused like a value without a hexadecimal digit: misuse line, usage text,
// status 2, no port touched.
TEST_F(CommandLineCorners, SignsAndOnePortNamedTwiceAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char *blamed;
    const char *reason;
  };
  const std::vector<Case> cases = {
      {{"-p1", "-FFFFFFFFFFFFF35E", "-o", "saved.bin"}, "-p1", "a sign is not taken"},
      {{"-p2", " +CA3"}, "-p2", "a sign is not taken"},
      {{"-d", "-1"}, "-d", "a sign is not taken"},
      {{"-p1", "CA3"}, "-p1", "would be the same port"},
      {{"-p2", "0xca2", "-o", "saved.bin"}, "-p2", "would be the same port"},
      {{"-p1", "CA4", "-p2", "ca4h"}, "-p2", "would be the same port"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    bmc.ClearLog();
    RunResult r = Run(c.args);
    EXPECT_EQ(r.out, Misuse(c.blamed));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_TRUE(bmc.Log().empty()) << "the refused line touched a port";
  }

  // Swapped ports are two ports: accepted (no BMC answers there).
  FreshBmc();
  RunResult swapped = Run({"-p1", "CA3", "-p2", "CA2"});
  EXPECT_EQ(swapped.status, 1);
  EXPECT_FALSE(bmc.Log().empty());
}

TEST_F(CommandLineCorners, ControlCharactersInANameKeepAReasonOnOneLine) {
  const std::string name = Path("new\nline\t\x01\\.bin");
  RunResult r = Run({"-i", name});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find("new\\nline\\t\\x01\\\\.bin"), std::string::npos) << r.err;
}

// The defined behaviour and standard output stay; standard error warns
// before the first request.
TEST_F(CommandLineCorners, LinesThatCostDataAreWarnedOf) {
  const Bytes area = bmc.devices[0];
  WriteFile(Path("F.BIN"), Pattern(100, 4));
  std::filesystem::create_symlink(Path("F.BIN"), Path("link.bin"));
  struct Case {
    std::vector<std::string> args;
    std::string out;
    const char *warning; // null: none
  };
  const std::vector<Case> cases = {
      {{"-i", Path("F.BIN"), "-o", Path("F.BIN")},
       kSaved + kUpdated,
       "warning: -i and -o name the same file"},
      {{"-o", Path("link.bin"), "-i", Path("F.BIN")},
       kSaved + kUpdated,
       "warning: -i and -o name the same file"},
      {{"-i", Path("F.BIN"), "-o", ""}, kUpdated, "warning: -o with an empty name"},
      {{"-o", "", "-i", Path("F.BIN"), "-o", Path("other.bin")}, kSaved + kUpdated, nullptr},
      {{"-o", ""}, "", nullptr},
  };
  for (const auto &c : cases) {
    std::string line;
    for (const auto &a : c.args)
      line += a + " ";
    SCOPED_TRACE(line);
    FreshBmc(0);
    bmc.devices[0] = area;
    long errBeforeFirstRequest = -1;
    bmc.onServed = [&](int command) {
      struct stat st;
      if (command == 0 && fstat(STDERR_FILENO, &st) == 0)
        errBeforeFirstRequest = static_cast<long>(st.st_size);
    };
    RunResult r = Run(c.args);
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.status, 0);
    if (c.warning == nullptr) {
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
      continue;
    }
    EXPECT_EQ(r.err.rfind(std::string("vudarido: ") + c.warning, 0), 0u) << r.err;
    EXPECT_EQ(errBeforeFirstRequest, static_cast<long>(r.err.find('\n') + 1))
        << "the warning must come before anything is sent";
  }
}

// A build lists the transports it can serve; an option whose transport the
// build lacks is refused as such, before anything is opened or sent.
TEST_F(CommandLineCorners, AnOptionTheBuildDoesNotServeIsRefused) {
  struct Case {
    BYTE build;
    std::vector<std::string> args;
    const char *blamed;
    std::string reason;
  } cases[] = {
      {BUILD_UEFI,
       {"--sim", "area.bin", "-o", "saved.bin"},
       "--sim",
       "vudarido: --sim is not available in the UEFI build\n"},
      {BUILD_UEFI,
       {"-o", "saved.bin", "--kernel"},
       "--kernel",
       "vudarido: --kernel is not available in the UEFI build\n"},
      {BUILD_DOS,
       {"--kernel"},
       "--kernel",
       "vudarido: --kernel is not available in the DOS build\n"},
      {BUILD_DOS,
       {"-o", "saved.bin", "--json"},
       "--json",
       "vudarido: --json is not available in the DOS build\n"},
      {BUILD_DOS,
       {"--trace", "-o", "saved.bin"},
       "--trace",
       "vudarido: --trace is not available in the DOS build\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason);
    SwitchesBuildUse(c.build);
    bmc.ClearLog();
    RunResult r = Run(c.args);
    SwitchesBuildUse(0);
    EXPECT_EQ(r.out, Misuse(c.blamed));
    EXPECT_EQ(r.err, c.reason);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(bmc.Log().empty());
    EXPECT_FALSE(std::filesystem::exists("saved.bin"));
  }
  // The build's own table serves both.
  WriteFile(Path("area.bin"), Pattern(100, 3));
  RunResult r = Run({"--sim", Path("area.bin"), "-o", Path("saved.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("saved.bin")), Pattern(100, 3));
}

} // namespace

// The parse counts its arguments past 16 bits: 32767 of them are parsed as
// any other line (the last switch's value at argv[32767]), one more is refused
// with the usage text before anything is sent.
TEST_F(CommandLineCorners, ArgumentCountIsBoundedAndParsedWithoutWrapping) {
  struct Case {
    size_t checks; // --check arguments before "-d 0"
    int status;
  } cases[] = {{32765, 0}, {32766, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.checks);
    bmc.ClearLog();
    std::vector<std::string> args(c.checks, "--check");
    args.insert(args.end(), {"-d", "0"});
    RunResult r = Run(args);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 2) {
      EXPECT_EQ(r.out, kBanner + kUsage);
      EXPECT_EQ(r.err, "vudarido: more than 32767 arguments; a command line takes at most 32767\n");
      EXPECT_EQ(bmc.PortWrites(), 0u);
    } else {
      EXPECT_EQ(r.out, kBanner);
      EXPECT_EQ(bmc.Commands().size(), 1u) << "the query alone";
    }
  }
}
