// Whole runs of the tool against a simulated BMC: arguments in; standard
// output, standard error, exit status and the BMC's logs out.
#ifndef VUDARIDO_TESTS_RUN_FIXTURE_H
#define VUDARIDO_TESTS_RUN_FIXTURE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fake_ipmi_dev.h"
#include "fresh_run.h"
#include "frontend/VUDARIDO.h"
#include "kcs_protocol.h"
#include "platform/backend.h"
#include "platform/file_replace.h"
#include "sim_faults.h"
#include "tool_argv.h"

namespace vtest {

// The protocol's constants and the BMC's answer faults, as in the module tests.
using namespace kcs_protocol;

inline const std::string kBanner = "VUDARIDO FRU Inventory Area Utility, Version 1.0\n"
                                   "Copyright (c) 2026 The VUDARIDO Authors\n"
                                   "\n";

inline const std::string kUsage =
    "  Usage: VUDARIDO [-i INFILE] [-o OUTFILE] [-p1 BASE_PORT] [-p2 CMD_PORT] [-d FRU_DEVICE]\n\n"
    "    INFILE     -  Binary input file containing FRU data to flash\n"
    "    OUTFILE    -  Binary output file to save the FRU data to\n"
    "    BASE_PORT  -  KCS base port in hexadecimal (example: CA2)\n"
    "    CMD_PORT   -  KCS cmd/status port in hexadecimal (example: CA3)\n"
    "    FRU_DEVICE -  FRU storage device number in hexadecimal (example: 0)\n";

// The result lines the tool prints, as tests/result_lines.txt holds them
// (NAME, a tab, the line without its newline), with the newline.
inline std::string ResultLine(const std::string &name) {
  static const std::map<std::string, std::string> lines = [] {
    std::map<std::string, std::string> read;
    std::ifstream in(VUDARIDO_SOURCE_DIR "/tests/result_lines.txt");
    std::string line;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#' && line.find('\t') != std::string::npos)
        read[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
    return read;
  }();
  auto it = lines.find(name);
  if (it == lines.end()) {
    ADD_FAILURE() << "no result line " << name << " in tests/result_lines.txt";
    return "";
  }
  return it->second + "\n";
}
// The misuse line of a refused switch and the blank line after it.
inline std::string MisuseLine(const std::string &name) {
  std::string format = ResultLine("MISUSE");
  return format.replace(format.find("%s"), 2, name) + "\n";
}

inline const std::string kUpdated = ResultLine("UPDATED");
inline const std::string kSaved = ResultLine("SAVED");
inline const std::string kSaveFailed = ResultLine("SAVE_FAILED");
inline const std::string kUpdateFailed = ResultLine("UPDATE_FAILED");
inline const std::string kVerified = ResultLine("VERIFIED");
inline const std::string kChecked = ResultLine("CHECKED");
inline const std::string kCheckFailed = ResultLine("CHECK_FAILED");
inline const std::string kEditRefused = ResultLine("EDIT_REFUSED");
inline const std::string kVerifyFailed = ResultLine("VERIFY_FAILED");
inline const std::string kTooLarge = ResultLine("TOO_LARGE");
inline const std::string kQueryFailed = ResultLine("QUERY_FAILED");
inline const std::string kZeroSize = ResultLine("ZERO_SIZE");

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
};

using Bytes = std::vector<uint8_t>;

// A pattern that differs from offset to offset and from one seed to another.
inline Bytes Pattern(size_t size, uint8_t seed = 0) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; i++)
    bytes[i] = static_cast<uint8_t>((i * 7 + (i >> 8) * 13 + seed * 31 + 1) & 0xFF);
  return bytes;
}

inline void WriteFile(const std::string &path, const Bytes &bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Served commands of one command code, as (offset, count) of Read/Write FRU Data.
struct Piece {
  unsigned offset;
  unsigned count;
  bool operator==(const Piece &o) const { return offset == o.offset && count == o.count; }
};
inline std::ostream &operator<<(std::ostream &os, const Piece &p) {
  return os << p.offset << ":" << p.count;
}

// The pieces of a transfer: `piece` bytes each from offset 0 upward, the
// last one shorter.
inline std::vector<Piece> Division(unsigned size, unsigned piece) {
  std::vector<Piece> pieces;
  for (unsigned offset = 0; offset < size; offset += piece)
    pieces.push_back({offset, std::min(piece, size - offset)});
  return pieces;
}

// The tool's entry point, given `args` after the program's name; the standard
// streams stay as they are.
inline int Main(const std::vector<std::string> &args) { return CallMain(args); }

// A whole run against `bmc`, which stays the back end until the next one is
// chosen (a run with --sim chooses its own).
inline RunResult Run(const std::vector<std::string> &args, sim::SimBmc &bmc) {
  sim::UseSimBmc(bmc);
  RunResult r;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  r.status = Main(args);
  fflush(stdout);
  fflush(stderr);
  r.err = ::testing::internal::GetCapturedStderr();
  r.out = ::testing::internal::GetCapturedStdout();
  return r;
}

class SimRun : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vudarido-test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    bmc.devices[0] = Pattern(512);
    sim::UseSimBmc(bmc);
    // No run may reach a real IPMI device: this one has none unless a test
    // gives it a name (and a responder).
    ipmiDev.present.clear();
    ipmiDev.Use();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A new BMC (fresh logs, command numbers and faults) with an area of `size` bytes.
  void FreshBmc(size_t size = 512, uint8_t fill = 0xEE) {
    bmc = sim::SimBmc{};
    bmc.devices[0] = Bytes(size, fill);
    sim::UseSimBmc(bmc);
  }

  std::string Path(const std::string &name) const { return (dir_ / name).string(); }

  // The names in the test directory, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A whole run against the fixture's BMC, or against another one.
  RunResult Run(std::initializer_list<std::string> args) {
    return vtest::Run(std::vector<std::string>(args), bmc);
  }
  RunResult Run(const std::vector<std::string> &args) { return vtest::Run(args, bmc); }
  RunResult Run(const std::vector<std::string> &args, sim::SimBmc &other) {
    return vtest::Run(args, other);
  }

  std::vector<Piece> Pieces(uint8_t cmd) const {
    std::vector<Piece> pieces;
    for (const auto &c : bmc.Commands()) {
      if (c.cmd != cmd || c.request.size() < 3)
        continue;
      unsigned offset = c.request[1] | (c.request[2] << 8);
      unsigned count = cmd == kReadFruData ? (c.request.size() > 3 ? c.request[3] : 0)
                                           : static_cast<unsigned>(c.request.size() - 3);
      pieces.push_back({offset, count});
    }
    return pieces;
  }
  size_t CommandCount(uint8_t cmd) const { return Pieces(cmd).size(); }

  sim::SimBmc bmc;
  fake_ipmi::FakeIpmiDevice ipmiDev;
  std::filesystem::path dir_;
  // Each test starts and ends with the tool in its start-up state; gone
  // first, so that the BMC is no longer the back end when it goes.
  FreshRun run;
};

} // namespace vtest

#endif
