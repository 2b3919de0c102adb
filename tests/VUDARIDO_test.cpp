// Whole runs: the command line, the run sequence and the exit statuses.
#include <sys/socket.h>

#include <functional>
#include <optional>

#include "reports/result_lines.h"
#include "run_fixture.h"
#include "tool_process.h"
#include "transports/kcs/KCS.h"
#include "transports/kcs/transport_kcs.h"

using namespace vtest;

namespace {

class CommandLine : public SimRun {};

// A row holds just what differs between cases. The loop puts the banner before out, and puts the
// program's prefix before reason and a newline after it, so neither belongs in a row.
struct LineCase {
  std::vector<std::string> args;
  std::string out;    // after the banner
  std::string reason; // the one line on standard error, after "vudarido: "
};

// Standard output is the defined one, byte for byte; standard error says in one
// line what was wrong, and nothing reaches the BMC.
TEST_F(CommandLine, RefusedLinesPrintUsageAndTheirReason) {
  const std::string misuseI = MisuseLine("-i") + kUsage;
  const std::string misuseO = MisuseLine("-o") + kUsage;
  const std::string misuseP1 = MisuseLine("-p1") + kUsage;
  const std::string misuseP2 = MisuseLine("-p2") + kUsage;
  const std::string misuseD = MisuseLine("-d") + kUsage;
  const std::string misuseSim = MisuseLine("--sim") + kUsage;
  const std::string misuseWs = MisuseLine("--write-size") + kUsage;
  const std::string longName(256, 'n');
  const std::string longWord = "--" + std::string(70, 'x');
  const std::vector<LineCase> cases = {
      {{}, kUsage, "no switch given; -o FILE saves the FRU area, -i FILE writes an image into it"},
      // Missing values name the switch and what it takes.
      {{"-i"}, misuseI, "-i needs a file name after it"},
      {{"/I"}, misuseI, "-i needs a file name after it"},
      {{"-o"}, misuseO, "-o needs a file name after it"},
      {{"-p1"}, misuseP1, "-p1 needs an I/O port number in hexadecimal after it"},
      {{"-p2"}, misuseP2, "-p2 needs an I/O port number in hexadecimal after it"},
      {{"-o", "x", "-d"}, misuseD, "-d needs a FRU device number in hexadecimal after it"},
      {{"--sim"}, misuseSim, "--sim needs a file name after it"},
      // Text glued to a switch.
      {{"-iIMAGE.BIN"},
       misuseI,
       "-iIMAGE.BIN: text after the switch -i; its value goes in the next argument"},
      {{"-p2x", "CA3"},
       misuseP2,
       "-p2x: text after the switch -p2; its value goes in the next argument"},
      {{"-P1X", "CA2"},
       misuseP1,
       "-P1X: text after the switch -p1; its value goes in the next argument"},
      // Values the tool must not act on.
      {{"-p1", "12345"}, misuseP1, "-p1 12345: above FFFF, the highest I/O port number"},
      {{"-p2", "10000"}, misuseP2, "-p2 10000: above FFFF, the highest I/O port number"},
      {{"-p2", "XYZ"}, misuseP2, "-p2 XYZ: the value has no hexadecimal digit"},
      {{"-d", "1FF"}, misuseD, "-d 1FF: above FF, the highest FRU device number"},
      {{"-d", "zz"}, misuseD, "-d zz: the value has no hexadecimal digit"},
      {{"-p1", "-q"}, misuseP1, "-p1 -q: the value has no hexadecimal digit"},
      {{"-i", longName}, misuseI, "-i: the file name is longer than 255 characters"},
      {{"-o", longName}, misuseO, "-o: the file name is longer than 255 characters"},
      {{"--sim", longName}, misuseSim, "--sim: the file name is longer than 255 characters"},
      {{"-p1", std::string(32, '0')}, misuseP1, "-p1: the value is longer than 31 characters"},
      {{"--sim", ""}, misuseSim, "--sim: the file name is empty"},
      {{"--write-size"},
       misuseWs,
       "--write-size needs a number of bytes (8 to 64) or auto after it"},
      {{"--write-size", "65"}, misuseWs, "--write-size 65: outside 8 to 64 (or auto)"},
      {{"--write-size", "7"}, misuseWs, "--write-size 7: outside 8 to 64 (or auto)"},
      {{"--write-size", "0x20"}, misuseWs, "--write-size 0x20: not a decimal number"},
      {{"--write-size", "-32"}, misuseWs, "--write-size -32: not a decimal number"},
      {{"--write-size", ""}, misuseWs, "--write-size: the value is empty"},
      // Arguments that name no switch.
      {{"-p"}, kUsage, "-p: unknown switch"},
      {{"-p3", "1"}, kUsage, "-p3: unknown switch"},
      {{"-z", "1"}, kUsage, "-z: unknown switch"},
      {{"/x"}, kUsage, "/x: unknown switch"},
      {{"-"}, kUsage, "-: unknown switch"},
      {{"IMAGE.BIN"}, kUsage, "IMAGE.BIN: not a switch (a switch begins with - or /)"},
      {{"-d", "1", "JUNK"}, kUsage, "JUNK: not a switch (a switch begins with - or /)"},
      {{"-o", "x", ""}, kUsage, "an empty argument is not a switch"},
      {{"-o", "x", "-z"}, kUsage, "-z: unknown switch"},
      {{"--bogus"}, kUsage, "--bogus: unknown option; --help lists the options"},
      {{"--Check"},
       kUsage,
       "--Check: unknown option; did you mean --check? --help lists the options"},
      {{"--"}, kUsage, "--: unknown option; --help lists the options"},
      {{longWord},
       kUsage,
       longWord.substr(0, 64) + "...: unknown option; --help lists the options"},
  };
  for (const auto &c : cases) {
    std::string line;
    for (const auto &a : c.args)
      line += "[" + a.substr(0, 20) + "] ";
    SCOPED_TRACE(line);
    bmc.ClearLog();
    RunResult r = Run(c.args);
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.err, "vudarido: " + c.reason + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(bmc.Log().empty()) << "the refused line touched a port";
    EXPECT_EQ(bmc.acquireCalls, 0);
  }
}

// A run that only asks says what it learnt on standard error; standard
// output stays the banner alone.
TEST_F(CommandLine, QueryAloneSaysTheAreaSize) {
  struct Case {
    std::vector<std::string> args;
    uint8_t device;
    size_t size;
    uint8_t accessMethod;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{"-d", "0"}, 0, 1024, 0x00, "FRU device 0x00: 1024 bytes, byte access"},
      {{"-p1", "CA2"}, 0, 65535, 0x01, "FRU device 0x00: 65535 bytes, word access"},
      {{"-d", "1F"}, 0x1F, 64, 0x02, "FRU device 0x1F: 64 bytes, byte access"},
      {{"-d", "10"}, 0x10, 64, 0x00, "FRU device 0x10: 64 bytes, byte access"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reason);
    FreshBmc();
    bmc.devices[c.device] = Bytes(c.size, 0x5A);
    bmc.accessMethod = c.accessMethod;
    RunResult r = Run(c.args);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, "vudarido: " + c.reason + "\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(bmc.Commands().size(), 1u);
    EXPECT_EQ(bmc.Commands()[0].cmd, kGetFruAreaInfo);
  }
  // A run with a step says nothing of the size.
  FreshBmc(64);
  RunResult save = Run({"-o", Path("a.bin")});
  EXPECT_EQ(save.err, "");
}

TEST_F(CommandLine, HelpAndVersion) {
  RunResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // The usage line names every option too; the switch list is the usage text's.
  const std::string usageLine =
      "  Usage: VUDARIDO [-i INFILE] [-o OUTFILE] [-p1 BASE_PORT] [-p2 CMD_PORT] [-d FRU_DEVICE]\n";
  // The switch list is cut out by length, not by searching, so usageLine must stay as long as the
  // usage line inside kUsage. If the two drift apart the cut lands in the wrong place, and if
  // kUsage became shorter than the offset, substr would throw.
  const std::string switchList = kUsage.substr(usageLine.size() + 1);
  ASSERT_EQ(help.out.rfind(kBanner + usageLine, 0), 0u) << help.out;
  // Takes everything up to the first blank line after the banner, so an option mentioned only in
  // the explanations further down does not count. The search starts behind the banner so that a
  // blank line within the banner cannot end it. With no blank line at all, find gives npos and the
  // whole output is taken.
  const std::string usage = help.out.substr(0, help.out.find("\n\n", kBanner.size()));
  for (const char *option :
       {"[--check]", "[--skip-unchanged]", "[--verify]", "[--sim FILE]", "[--help]", "[--version]"})
    EXPECT_NE(usage.find(option), std::string::npos) << option << " not in " << usage;
  EXPECT_NE(help.out.find(switchList), std::string::npos);
  EXPECT_NE(help.out.find("stored back into FILE"), std::string::npos);
  EXPECT_TRUE(bmc.Commands().empty());

  RunResult version = Run({"--version"});
  EXPECT_EQ(version.out, "VUDARIDO FRU Inventory Area Utility, Version 1.0\n");
  EXPECT_EQ(version.status, 0);
}

// The ports the user names are the ports the tool talks to; "%x" keeps its
// grammar (0x prefix, trailing text ignored).
TEST_F(CommandLine, PortAndDeviceSettings) {
  struct Case {
    std::vector<std::string> args;
    uint16_t data, cmd;
    uint8_t device;
  };
  // The two ports are set independently: moving the data port to CA4 leaves the command port at
  // its default CA3. Parsing skips leading blanks and stops at the first character that is no
  // hexadecimal digit, so CA4H gives CA4.
  const std::vector<Case> cases = {
      {{"-p1", "CA4"}, 0xCA4, 0xCA3, 0},
      {{"-p1", "0xca4"}, 0xCA4, 0xCA3, 0},
      {{"-p1", "CA4H"}, 0xCA4, 0xCA3, 0},
      {{"-P2", "  ca5"}, 0xCA2, 0xCA5, 0},
      {{"/p1", "62", "/P2", "66"}, 0x62, 0x66, 0},
      {{"-d", "5"}, 0xCA2, 0xCA3, 5},
      {{"-D", "0XfF"}, 0xCA2, 0xCA3, 0xFF},
      {{"-p1", ""}, 0xCA2, 0xCA3, 0}, // an empty value counts as not given
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    bmc.ClearLog();
    // Lets the simulated BMC take over whatever ports the run asks for. Otherwise it would stay at
    // the default ports, and the rows that name others would fail like the run in
    // OtherPortFindsNoBmc.
    bmc.bindPortsOnAcquire = true;
    bmc.devices[c.device] = Pattern(512);
    RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(bmc.DataPort(), c.data);
    EXPECT_EQ(bmc.CmdPort(), c.cmd);
    ASSERT_FALSE(bmc.Commands().empty());
    // The first data byte of a request is the device number. The last command is looked at, so
    // commands recorded during earlier rows do not matter.
    EXPECT_EQ(bmc.Commands().back().request.at(0), c.device);
    for (const auto &e : bmc.Log())
      EXPECT_TRUE(e.port == c.data || e.port == c.cmd) << "port " << e.port;
  }
}

// Without rebinding, a BMC at the default ports never hears a run aimed at
// 0xCA4: the query fails and the port log shows where the tool looked.
TEST_F(CommandLine, OtherPortFindsNoBmc) {
  RunResult r = Run({"-p1", "CA4"});
  EXPECT_EQ(r.out, kBanner + kQueryFailed);
  EXPECT_EQ(r.status, 1);
  bool sawCA4 = false;
  for (const auto &e : bmc.Log())
    sawCA4 |= e.port == 0xCA4;
  EXPECT_TRUE(sawCA4);
  EXPECT_TRUE(bmc.Commands().empty());
}

TEST_F(CommandLine, RepeatedSwitchAndSwitchAsValue) {
  WriteFile(Path("A.BIN"), Pattern(10, 1));
  WriteFile(Path("B.BIN"), Pattern(20, 2));
  RunResult r = Run({"-i", Path("A.BIN"), "-i", Path("B.BIN")});
  EXPECT_EQ(r.status, 0);
  // The images have different lengths to tell them apart: a single piece of 20 bytes at offset 0
  // means that the last -i won, while A.BIN would have shown up as 10 bytes.
  EXPECT_EQ(Pieces(kWriteFruData), (std::vector<Piece>{{0, 20}}));

  // "-i -o" makes "-o" the image's name: there is no save step.
  RunResult s = Run({"-i", "-o"});
  EXPECT_EQ(s.out, kBanner + kUpdateFailed);
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(CommandCount(kReadFruData), 0u);
}

TEST_F(CommandLine, QueryFailures) {
  struct Case {
    const char *name;
    std::function<void(sim::SimBmc &)> setup;
    std::string out;
    const char *reason;
    // True for the rows that fail before WRITE_START can be sent: the input buffer never frees up,
    // no BMC is there, or the ports are refused. In the other rows the BMC receives the request
    // and the fault lies in its answer.
    bool writesNothing; // no port is ever written
  };
  const std::string failed = kQueryFailed;
  // The intact answer has 6 bytes, 3 of header and 3 of data. Cut to 5 it has a full header but
  // only two data bytes, and cut to 2 even the header is incomplete, hence the two different
  // reasons. A zero size arrives in a well-formed answer, so it has its own result line, yet the
  // status is still 1.
  const std::vector<Case> cases = {
      {"zero size", [](sim::SimBmc &b) { b.devices[0].clear(); }, kZeroSize, "", false},
      {"IBF never clears", [](sim::SimBmc &b) { b.faults.ibfStuck = true; }, failed,
       "nothing was written to either port", true},
      {"no BMC", [](sim::SimBmc &b) { b.faults.absent = true; }, failed, "no BMC answers", true},
      {"completion code", [](sim::SimBmc &b) { b.faults.answers.push_back(Code(0, 0xD5)); }, failed,
       "completion code 0xD5 (command not supported in present state)", false},
      {"unknown device", [](sim::SimBmc &b) { b.devices.erase(0); }, failed,
       "completion code 0xCC (invalid data field in request)", false},
      {"short answer data", [](sim::SimBmc &b) { b.faults.answers.push_back(Cut(0, 5)); }, failed,
       "fewer data bytes", false},
      {"no header", [](sim::SimBmc &b) { b.faults.answers.push_back(Cut(0, 2)); }, failed,
       "before its 3-byte header", false},
      {"port access refused",
       [](sim::SimBmc &b) {
         b.acquireError.result = PORT_ACCESS_CLAIMED;
         b.acquireError.port = 0xCA2;
         snprintf(b.acquireError.owner, sizeof b.acquireError.owner, "ipmi_si");
         snprintf(b.acquireError.region, sizeof b.acquireError.region, "0ca2-0ca3");
       },
       failed, "belongs to the kernel driver 'ipmi_si'", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimBmc fresh;
    fresh.devices[0] = Pattern(512);
    // Runs after device 0 has been filled, because some rows empty or erase that device.
    c.setup(fresh);
    RunResult r = Run({"-d", "0"}, fresh);
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    if (c.writesNothing) {
      EXPECT_EQ(fresh.PortWrites(), 0u);
    }
    // The row's BMC is destroyed at the end of this pass, so the platform layer must let go of it
    // first. The checks above are EXPECTs, which carry on after a failure; an ASSERT would return
    // and skip this call.
    PlatformSelect(nullptr);
  }
}

// An answer one byte longer than its request allows names the true limit:
// the data bytes allowed (a count byte and 64 data bytes for Read FRU Data).
TEST_F(CommandLine, OverlongAnswersNameTheLimitTheyPassed) {
  struct Case {
    const char *sw;   // the switch of the step
    const char *file; // its file in the test directory, or null: -d 0
    std::string out;
    const char *reason;
  } cases[] = {
      {"-d", nullptr, kQueryFailed,
       "Get FRU Inventory Area Info for FRU device 0x00: the answer was longer than the 3 data "
       "bytes "
       "this request allows\n"},
      {"-o", "saved.bin", kSaveFailed,
       "Read FRU Data at offset 0x0000 (64 bytes): the answer was longer than the 65 data bytes "
       "this request allows\n"},
      {"-i", "image.bin", kUpdateFailed,
       "Write FRU Data at offset 0x0000 (64 bytes): the answer was longer than the 1 data byte "
       "this request allows\n"},
  };
  WriteFile(Path("image.bin"), Pattern(100, 4));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason);
    FreshBmc();
    // The query is command 0; the first read or write is command 1.
    bmc.faults.answers.push_back(Extra(c.file == nullptr ? 0 : 1, {0x00}));
    RunResult r = Run({c.sw, c.file == nullptr ? std::string("0") : Path(c.file)});
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

// The frame buffer that fails after the request went in is the answer's:
// the BMC has carried the request out, and the reason says so.
TEST(KcsWords, OutOfMemoryAfterTheWritePhaseIsNotCalledNothingSent) {
  struct Case {
    BYTE step;
    const char *says;
    bool nothingSent;
  } cases[] = {
      {KCS_STEP_BEFORE_START, "out of memory for the KCS frame buffer; nothing was sent", true},
      {KCS_STEP_READ_BYTE,
       "out of memory for the KCS answer buffer; the request was delivered and the BMC carried it "
       "out, but its answer was not read",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.says);
    FreshRun::Renew(); // the kcs entry's state, its record the one in use
    KcsRecordInUse()->LastFailure.Kind = KCS_FAIL_NO_MEMORY;
    KcsRecordInUse()->LastFailure.Step = c.step;
    char text[256];
    KCS_TRANSPORT.describeFailure(g_Session.pState, text, sizeof text);
    EXPECT_EQ(std::string(text), c.says);
    EXPECT_EQ(std::string(text).find("nothing was sent") != std::string::npos, c.nothingSent);
  }
  FreshRun::Renew();
}

// Standard output that cannot be written (a full device, a pipe whose
// reader has gone, a closed descriptor) fails the run in every mode, with a
// reason on standard error; a refused command line keeps its status 2.
TEST_F(CommandLine, StandardOutputThatCannotBeWrittenFailsTheRun) {
  const std::string area = Path("area.bin");
  WriteFile(area, ReadFile(VUDARIDO_SOURCE_DIR "/samples/sample-fru.bin"));
  int noReader[2];
  ASSERT_EQ(pipe(noReader), 0);
  close(noReader[0]);
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  struct Case {
    const char *name;
    std::vector<std::string> args;
    int outFd;
    int status;
    const char *cause; // what the OS said at the first failed flush
  } cases[] = {
      {"--version to /dev/full", {"--version"}, full, 1, ": No space left on device"},
      {"--help to /dev/full", {"--help"}, full, 1, ": No space left on device"},
      {"--json to /dev/full", {"--file", area, "--json"}, full, 1, ": No space left on device"},
      {"a save to /dev/full",
       {"--sim", area, "-o", Path("saved.bin")},
       full,
       1,
       ": No space left on device"},
      {"--print to a pipe without reader",
       {"--file", area, "--print"},
       noReader[1],
       1,
       ": Broken pipe"},
      {"closed standard output", {"--version"}, kOutClosed, 1, ": Bad file descriptor"},
      {"a refused line to /dev/full", {"bogus"}, full, 2, ": No space left on device"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ToolResult r = RunTool(c.args, c.outFd, "", Path("err.txt"));
    EXPECT_EQ(r.status, c.status);
    const std::string reason = "vudarido: standard output could not be written";
    ASSERT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.find(reason) + reason.size()),
              std::string(c.cause) + "; the lines the run printed there are lost\n");
  }
  close(full);
  close(noReader[1]);
  // Written whole, the same runs succeed.
  ToolResult ok = RunTool({"--file", area, "--json"}, -1, Path("out.txt"), Path("err.txt"));
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.err, kBanner); // with --json the banner goes to standard error
  EXPECT_NE(ok.out.find("\"valid\": true"), std::string::npos);
}

// What the tool writes to standard output and standard error, each write()
// one record: both streams into one SOCK_SEQPACKET socket, as a terminal
// would show them.
std::vector<std::string> WritesOf(const std::vector<std::string> &args) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0)
    return {};
  std::vector<std::string> storage{VUDARIDO_BINARY};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : storage)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, VUDARIDO_BINARY, &actions, nullptr, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  std::vector<std::string> writes; // read as they come: the socket holds few records
  char buf[65536];
  ssize_t n;
  while (pid > 0 && (n = recv(pair[0], buf, sizeof buf, 0)) > 0)
    writes.emplace_back(buf, static_cast<size_t>(n));
  close(pair[0]);
  WaitTool(pid);
  return writes;
}

// Standard error goes out a line per write (not a byte per write), after what
// standard output held before it, so the two stay in the order they were
// printed.
TEST_F(CommandLine, StandardErrorIsWrittenALineAtATime) {
  const std::string area = Path("area.bin");
  WriteFile(area, ReadFile(VUDARIDO_SOURCE_DIR "/samples/sample-fru.bin"));
  struct Case {
    std::vector<std::string> args;
    size_t errorLines; // at least
  } cases[] = {
      {{"--bogus-option"}, 1},
      {{"--sim", area, "-o", Path("saved.bin"), "--trace"}, 4},
      {{"--file", area, "--set", "board.serial=X", "--dry-run"}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> writes = WritesOf(c.args);
    ASSERT_FALSE(writes.empty());
    size_t errorLines = 0;
    for (const std::string &w : writes) {
      bool reason = w.rfind("vudarido: ", 0) == 0 || w.rfind("trace: ", 0) == 0;
      if (!reason)
        continue;
      errorLines++;
      EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
      EXPECT_EQ(w.back(), '\n') << w;
    }
    EXPECT_GE(errorLines, c.errorLines);
  }
  // A refused line: the banner, misuse line and usage text, then the reason.
  std::vector<std::string> writes = WritesOf({"--bogus-option"});
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back(), "vudarido: --bogus-option: unknown option; --help lists the options\n");
  std::string out;
  for (size_t i = 0; i + 1 < writes.size(); i++)
    out += writes[i];
  EXPECT_EQ(out, kBanner + kUsage);
}

TEST_F(CommandLine, SimFileIsLoadedAndStoredBack) {
  const std::string area = Path("area.bin"), image = Path("image.bin");
  WriteFile(area, Pattern(256, 3));
  WriteFile(image, Pattern(100, 4));
  RunResult r = Run({"--sim", area, "-i", image});
  EXPECT_EQ(r.out, kBanner + kUpdated);
  EXPECT_EQ(r.status, 0);
  Bytes expected = Pattern(256, 3);
  Bytes img = Pattern(100, 4);
  std::copy(img.begin(), img.end(), expected.begin());
  EXPECT_EQ(ReadFile(area), expected);
  EXPECT_TRUE(bmc.Commands().empty()) << "the test's own BMC must not have been used";

  // Area files the simulator refuses to load.
  struct BadArea {
    const char *name;
    std::optional<Bytes> contents; // none: the file does not exist
  };
  const BadArea bad[] = {
      {"missing.bin", std::nullopt},
      {"empty.bin", Bytes{}},
      {"huge.bin", Bytes(65536, 0x11)},
  };
  for (const auto &c : bad) {
    SCOPED_TRACE(c.name);
    if (c.contents)
      WriteFile(Path(c.name), *c.contents);
    RunResult f = Run({"--sim", Path(c.name)});
    EXPECT_EQ(f.out, kBanner + kQueryFailed) << "no BMC to ask: the query failed";
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("--sim"), std::string::npos);
  }
}

} // namespace

// tests/result_lines.txt, which the tests and runners read, holds the lines
// the result-line module prints: the same names, texts and order.
TEST(ResultLines, TheGoldenFileHoldsTheLinesTheToolPrints) {
  // The two string literals are joined at compile time, so the macro has to expand to a quoted
  // string.
  std::ifstream in(VUDARIDO_SOURCE_DIR "/tests/result_lines.txt");
  ASSERT_TRUE(in.good());
  std::vector<std::string> golden;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#')
      golden.push_back(line);
  // Must stop the test on a mismatch, since the loop below indexes golden up to RESULT_LINE_COUNT
  // and would run past the end of a shorter list.
  ASSERT_EQ(golden.size(), static_cast<size_t>(RESULT_LINE_COUNT));
  // Lines are paired by position, so swapping two entries in either place fails even when the
  // texts are the same. Key and text are separated by one tab.
  for (int k = 0; k < RESULT_LINE_COUNT; k++)
    EXPECT_EQ(golden[k], std::string(RESULT_LINES[k].Key) + "\t" + RESULT_LINES[k].Text);
  // What the module prints is the line and a newline.
  testing::internal::CaptureStdout();
  PrintResultLine(RESULT_SAVED);
  PrintMisuseLine("-p1");
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kSaved + MisuseLine("-p1"));
}
