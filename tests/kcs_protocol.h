// What the tests know of the KCS interface, spelled out from IPMI 2.0 rather
// than taken from the tool or the simulator, so that a wrong constant in
// either shows; and the fixture of the module tests.
#ifndef VUDARIDO_TESTS_KCS_PROTOCOL_H
#define VUDARIDO_TESTS_KCS_PROTOCOL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "fresh_run.h"
#include "sim_faults.h"
#include "transports/FRU.h"
#include "transports/kcs/KCS.h"

namespace kcs_protocol {

inline constexpr uint16_t kDataPort = 0xCA2;
inline constexpr uint16_t kCmdPort = 0xCA3;

inline constexpr uint8_t kObf = 0x01;
inline constexpr uint8_t kIbf = 0x02;
inline constexpr uint8_t kStateMask = 0xC0;
inline constexpr uint8_t kIdle = 0x00;
inline constexpr uint8_t kReadState = 0x40;
inline constexpr uint8_t kWriteState = 0x80;
inline constexpr uint8_t kErrorState = 0xC0;
inline constexpr uint8_t kGetStatusAbort = 0x60;
inline constexpr uint8_t kWriteStart = 0x61;
inline constexpr uint8_t kWriteEnd = 0x62;
inline constexpr uint8_t kRead = 0x68;

// The FRU storage commands and their network function.
inline constexpr uint8_t kNetFnStorage = 0x0A;
inline constexpr uint8_t kNetFnStorageResponse = 0x0B;
inline constexpr uint8_t kGetFruAreaInfo = 0x10;
inline constexpr uint8_t kReadFruData = 0x11;
inline constexpr uint8_t kWriteFruData = 0x12;

// Answer faults of the simulated BMC, one change each, for the command the
// BMC serves as number `command` (0 = the first).

// Refuses the command: it is not carried out, and the answer is this
// completion code and no data.
inline sim::AnswerFault Code(int command, int code) {
  sim::AnswerFault f;
  f.command = command;
  f.completionCode = code;
  return f;
}
// Cuts the answer frame to n bytes, header included.
inline sim::AnswerFault Cut(int command, int n) {
  sim::AnswerFault f;
  f.command = command;
  f.truncateTo = n;
  return f;
}
// Appends bytes to the answer frame.
inline sim::AnswerFault Extra(int command, std::vector<uint8_t> extra) {
  sim::AnswerFault f;
  f.command = command;
  f.extra = std::move(extra);
  return f;
}
// Replaces the count byte of a Read or Write FRU Data answer.
inline sim::AnswerFault Count(int command, int count) {
  sim::AnswerFault f;
  f.command = command;
  f.countField = count;
  return f;
}

// The KCS and FRU modules against a simulated BMC, from a fresh run.
class ModuleTest : public testing::Test {
protected:
  void SetUp() override { sim::UseSimBmc(bmc); }
  // A BMC and a run in their start-up state for the next case of a table.
  void Renew() {
    bmc = sim::SimBmc();
    vtest::FreshRun::Renew();
  }
  sim::SimBmc bmc;
  vtest::FreshRun run; // gone first: the BMC is no longer the back end when it goes
};

} // namespace kcs_protocol

#endif
