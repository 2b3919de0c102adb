// --trace through the simulator: each request and each answer once, with the
// bytes the BMC saw and sent, and nothing else of the run changed.
#include <regex>
#include <sstream>

#include "run_fixture.h"

using namespace vtest;

namespace {

class Trace : public SimRun {};

std::vector<std::string> Lines(const std::string &text, const std::string &prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0)
      lines.push_back(line);
  return lines;
}

std::string Hex(const std::vector<uint8_t> &bytes) {
  std::string text;
  char b[4];
  for (uint8_t v : bytes) {
    snprintf(b, sizeof b, " %02X", v);
    text += b;
  }
  return text;
}

// What a run prints apart from the trace lines.
std::string WithoutTrace(const std::string &err) {
  std::string rest;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("trace: ", 0) != 0)
      rest += line + "\n";
  return rest;
}

// Every request the BMC served appears once, in order, with its bytes, and
// its answer after it; standard output and the rest of standard error are
// those of the same run without --trace.
TEST_F(Trace, EachRequestAndAnswerOnceAndNothingElseChanges) {
  const std::string image = Path("image.bin");
  WriteFile(image, Pattern(200, 4));
  const std::vector<std::vector<std::string>> runs = {
      {"-o", Path("b.bin"), "-i", image, "--skip-unchanged", "--verify", "--print"},
      {"-o", Path("b.bin"), "--json"},
  };
  for (const auto &args : runs) {
    SCOPED_TRACE(args.back());
    FreshBmc(512, 0x11);
    RunResult plain = Run(args);
    std::vector<std::string> traced = args;
    traced.push_back("--trace");
    FreshBmc(512, 0x11);
    RunResult r = Run(traced);
    EXPECT_EQ(r.status, plain.status);
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(WithoutTrace(r.err), plain.err);

    const auto requests = Lines(r.err, "trace: kcs -> ");
    const auto answers = Lines(r.err, "trace: kcs <- ");
    const auto &served = bmc.Commands();
    ASSERT_EQ(requests.size(), served.size());
    ASSERT_EQ(answers.size(), served.size());
    EXPECT_EQ(Lines(r.err, "trace: ").size(), 2 * served.size()); // nothing else
    const std::regex answer(
        "trace: kcs <- cmd 0x[0-9A-F]{2} completion code 0x00 \\(ok\\):(( [0-9A-F]{2})*) in "
        "[0-9]+\\.[0-9]{3} ms, [0-9]+ status polls");
    for (size_t k = 0; k < served.size(); k++) {
      char head[64];
      snprintf(head, sizeof head, "trace: kcs -> NetFn 0x0A LUN 0 cmd 0x%02X ", served[k].cmd);
      EXPECT_EQ(requests[k].rfind(head, 0), 0u) << requests[k];
      EXPECT_EQ(requests[k].substr(requests[k].find(':', 12) + 1), Hex(served[k].request))
          << requests[k];
      std::smatch m;
      ASSERT_TRUE(std::regex_match(answers[k], m, answer)) << answers[k];
      EXPECT_EQ(m[1].str(), Hex(served[k].response));
    }
    // The trace stands between the lines it belongs to: the request lines
    // come before the first result line on standard error with --json.
    if (args.back() == "--json") {
      EXPECT_LT(r.err.find("trace: "), r.err.find(kSaved));
    }
  }
}

// A refusal shows its completion code and meaning; a failed exchange says
// why no answer came, as the reason does.
TEST_F(Trace, FailuresAndTheirWords) {
  bmc.faults.answers.push_back(Code(0, 0xC1));
  RunResult r = Run({"--trace"});
  EXPECT_EQ(r.status, 1);
  const auto answers = Lines(r.err, "trace: kcs <- ");
  ASSERT_EQ(answers.size(), 1u) << r.err;
  EXPECT_EQ(
      answers[0].rfind("trace: kcs <- cmd 0x10 completion code 0xC1 (invalid command): in ", 0), 0u)
      << answers[0];

  FreshBmc();
  bmc.faults.ibfStuck = true;
  r = Run({"--trace"});
  EXPECT_EQ(r.status, 1);
  const auto failed = Lines(r.err, "trace: kcs <- no answer: the BMC stayed busy (IBF set)");
  ASSERT_EQ(failed.size(), 1u) << r.err;
}

// The polls are the status reads of the waits: each read for which the BMC
// keeps IBF set after a host write is one more.
TEST_F(Trace, StatusPollsCountTheWaitsReads) {
  auto Polls = [&](int busyReads) {
    FreshBmc(64);
    bmc.faults.ibfBusyReads = busyReads;
    RunResult r = Run({"--trace"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto answers = Lines(r.err, "trace: kcs <- ");
    EXPECT_EQ(answers.size(), 1u);
    std::smatch m;
    std::regex polls(", ([0-9]+) status polls$");
    EXPECT_TRUE(std::regex_search(answers[0], m, polls)) << answers[0];
    return std::stoul(m[1].str());
  };
  unsigned long quick = Polls(0);
  unsigned long busy = Polls(3);
  EXPECT_GT(quick, 0u);
  EXPECT_EQ(busy - quick, 3 * bmc.PortWrites());
}

} // namespace
