// Tests of the KCS transport against the simulated BMC: the order of port
// accesses in both phases, every failure the transport reports and what it
// leaves behind, the waits on the virtual clock, the answer-length limit and
// the unpacking of answers.
#include "transports/kcs/KCS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <vector>

#include "kcs_protocol.h"
#include "platform/backend.h"
#include "sim_faults.h"
#include "transports/FRU.h"

namespace {

using Bytes = std::vector<uint8_t>;
using sim::Access;
using namespace kcs_protocol;

constexpr uint8_t kClosingByte = 0x00; // what the simulated BMC sends with IDLE

constexpr uint64_t kSecondUs = 1000000;

struct Ev {
  Access kind;
  uint16_t port;
  uint8_t value;
  bool operator==(const Ev &o) const {
    return kind == o.kind && port == o.port && value == o.value;
  }
};

std::ostream &operator<<(std::ostream &os, const Ev &e) {
  static const char *const kNames[] = {"status->", "cmd<-",   "data->",
                                       "data<-",   "other->", "other<-"};
  char text[32];
  snprintf(text, sizeof text, "%s%02X@%X", kNames[static_cast<int>(e.kind)], e.value, e.port);
  return os << text;
}

std::vector<Ev> Accesses(const sim::SimBmc &bmc) {
  std::vector<Ev> out;
  for (const auto &e : bmc.Log())
    out.push_back({e.kind, e.port, e.value});
  return out;
}

std::vector<Ev> Writes(const sim::SimBmc &bmc) {
  std::vector<Ev> out;
  for (const auto &e : bmc.Log())
    if (e.kind == Access::CommandWrite || e.kind == Access::DataWrite)
      out.push_back({e.kind, e.port, e.value});
  return out;
}

Ev Cmd(uint8_t code) { return {Access::CommandWrite, kCmdPort, code}; }
Ev Out(uint8_t byte) { return {Access::DataWrite, kDataPort, byte}; }

size_t CountReadAcks(const sim::SimBmc &bmc) {
  size_t n = 0;
  for (const Ev &e : Writes(bmc))
    n += e == Out(kRead);
  return n;
}

// The accesses a correct host makes against a BMC that never holds IBF,
// built from the steps of the KCS write and read transfers.
class Script {
public:
  std::vector<Ev> ev;
  int waits = 0; // each costs one clock reading when its condition holds at once

  void Status(uint8_t s) { ev.push_back({Access::StatusRead, kCmdPort, s}); }
  void Command(uint8_t c) { ev.push_back(Cmd(c)); }
  void DataOut(uint8_t b) { ev.push_back(Out(b)); }
  void DataIn(uint8_t b) { ev.push_back({Access::DataRead, kDataPort, b}); }

  // A wait whose condition already holds: one status read.
  void Wait(uint8_t s) {
    Status(s);
    ++waits;
  }
  void ClearObf(uint8_t s, uint8_t pending = 0) {
    Status(s);
    if (s & kObf)
      DataIn(pending);
  }
  // After each write of the write phase: wait for IBF, state test, clear OBF.
  void Settle() {
    Wait(kWriteState);
    Status(kWriteState);
    ClearObf(kWriteState);
  }
  void WritePhase(const Bytes &frame, std::optional<uint8_t> pending = {}) {
    const uint8_t first = pending ? kObf : kIdle;
    Wait(first);
    ClearObf(first, pending.value_or(0));
    Command(kWriteStart);
    Settle();
    for (size_t i = 0; i + 1 < frame.size(); ++i) {
      DataOut(frame[i]);
      Settle();
    }
    Command(kWriteEnd);
    Settle();
    DataOut(frame.back());
  }
  // Each answer byte: wait IBF, state READ, wait OBF, take it, READ. Then
  // IDLE: wait IBF, state test, wait OBF, drop the closing byte.
  void ReadPhase(const Bytes &answer) {
    const uint8_t reading = kReadState | kObf;
    for (uint8_t b : answer) {
      Wait(reading);
      Status(reading);
      Wait(reading);
      DataIn(b);
      DataOut(kRead);
    }
    CloseAnswer(kClosingByte);
  }
  void CloseAnswer(uint8_t dropped) {
    const uint8_t idle = kIdle | kObf;
    Wait(idle);
    Status(idle);
    Wait(idle);
    DataIn(dropped);
  }
};

class KcsFixture : public ModuleTest {
protected:
  // Get FRU Inventory Area Info for device 0: frame 28 10 00. With an area
  // of 0x0203 bytes the answer is 2C 10 00 03 02 00.
  DWORD SendInfoRequest() {
    BYTE device = 0;
    return SendMessage(kNetFnStorage, 0, kGetFruAreaInfo, &device, 1);
  }
  void LoadInfoDevice() { bmc.devices[0] = Bytes(0x0203, 0xA5); }
};

const Bytes kInfoFrame = {0x28, 0x10, 0x00};
const Bytes kInfoAnswer = {0x2C, 0x10, 0x00, 0x03, 0x02, 0x00};

// ---------------------------------------------------------------------------

class KcsWritePhase : public KcsFixture {};

TEST_F(KcsWritePhase, ShortFramesPutNothingAfterTheLastByte) {
  struct Case {
    BYTE netFn, lun, cmd;
    Bytes frame;
  };
  const Case cases[] = {
      {0x06, 0, 0x01, {0x18, 0x01}},
      {0x0A, 0, 0x10, {0x28, 0x10}},
      {0x0A, 3, 0x10, {0x2B, 0x10}},
      {0x3F, 0, 0xFF, {0xFC, 0xFF}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "NetFn " << int(c.netFn) << " LUN " << int(c.lun));
    Renew();
    EXPECT_EQ(SendMessage(c.netFn, c.lun, c.cmd, nullptr, 0), DWORD(KCS_OK));
    Script s;
    s.WritePhase(c.frame);
    EXPECT_EQ(Accesses(bmc), s.ev);
  }

  // A frame of one byte: nothing between WRITE_START and WRITE_END.
  Renew();
  BYTE single = 0x5C;
  EXPECT_EQ(KCSSendMessage(&single, 1), DWORD(KCS_OK));
  Script s;
  s.WritePhase({single});
  EXPECT_EQ(Accesses(bmc), s.ev);
}

TEST_F(KcsWritePhase, PendingOutputByteIsDroppedBeforeWriteStart) {
  LoadInfoDevice();
  bmc.faults.pendingOutput = 0x5A;
  ASSERT_EQ(SendInfoRequest(), DWORD(KCS_OK));
  Script s;
  s.WritePhase(kInfoFrame, 0x5A);
  EXPECT_EQ(Accesses(bmc), s.ev);
  ASSERT_EQ(bmc.Commands().size(), 1u);
}

// WriteFruData of d0 d1 d2 at 0x0010 on device 0, access by access.
TEST_F(KcsWritePhase, WorkedWriteFruDataExample) {
  bmc.devices[0] = Bytes(512, 0xFF);
  BYTE d[3] = {0xD0, 0xD1, 0xD2};
  EXPECT_EQ(WriteFruData(d, 0x0010, 3), 1);

  Script s;
  s.WritePhase({0x28, 0x12, 0x00, 0x10, 0x00, 0xD0, 0xD1, 0xD2});
  s.ReadPhase({0x2C, 0x12, 0x00, 0x03});
  EXPECT_EQ(Accesses(bmc), s.ev);
  EXPECT_EQ(bmc.clockReads, uint64_t(s.waits)) << "one clock reading per wait";
  EXPECT_EQ(Bytes(bmc.devices[0].begin() + 0x10, bmc.devices[0].begin() + 0x13), Bytes(d, d + 3));
}

// ---------------------------------------------------------------------------

class KcsFailures : public KcsFixture {};

TEST_F(KcsFailures, WritePhaseStopsAtTheFailingStep) {
  struct Case {
    const char *name;
    bool ibfStuck;
    int stallStep; // host write after which IBF is held past the limit
    int stateStep; // host write after which the state changes
    uint8_t state;
    DWORD code;
    uint8_t kind;
    uint8_t step;
    DWORD index;
    std::vector<Ev> writes; // everything written, in order
  };
  const Case cases[] = {
      {"IBF stuck", true, -1, -1, 0, KCS_BUSY, KCS_FAIL_IBF_WAIT, KCS_STEP_BEFORE_START, 0, {}},
      {"IBF held after WRITE_START",
       false,
       0,
       -1,
       0,
       KCS_TIMED_OUT,
       KCS_FAIL_IBF_WAIT,
       KCS_STEP_AFTER_START,
       0,
       {Cmd(kWriteStart)}},
      {"IBF held after byte 0",
       false,
       1,
       -1,
       0,
       KCS_TIMED_OUT,
       KCS_FAIL_IBF_WAIT,
       KCS_STEP_AFTER_DATA,
       0,
       {Cmd(kWriteStart), Out(0x28)}},
      {"IBF held after byte 1",
       false,
       2,
       -1,
       0,
       KCS_TIMED_OUT,
       KCS_FAIL_IBF_WAIT,
       KCS_STEP_AFTER_DATA,
       1,
       {Cmd(kWriteStart), Out(0x28), Out(0x10)}},
      {"IBF held after WRITE_END",
       false,
       3,
       -1,
       0,
       KCS_TIMED_OUT,
       KCS_FAIL_IBF_WAIT,
       KCS_STEP_AFTER_END,
       0,
       {Cmd(kWriteStart), Out(0x28), Out(0x10), Cmd(kWriteEnd)}},
      {"ERROR after WRITE_START",
       false,
       -1,
       0,
       kErrorState,
       KCS_ERROR,
       KCS_FAIL_STATE,
       KCS_STEP_AFTER_START,
       0,
       {Cmd(kWriteStart)}},
      {"IDLE after byte 1",
       false,
       -1,
       2,
       kIdle,
       KCS_ERROR,
       KCS_FAIL_STATE,
       KCS_STEP_AFTER_DATA,
       1,
       {Cmd(kWriteStart), Out(0x28), Out(0x10)}},
      {"READ after WRITE_END",
       false,
       -1,
       3,
       kReadState,
       KCS_ERROR,
       KCS_FAIL_STATE,
       KCS_STEP_AFTER_END,
       0,
       {Cmd(kWriteStart), Out(0x28), Out(0x10), Cmd(kWriteEnd)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    LoadInfoDevice();
    bmc.faults.ibfStuck = c.ibfStuck;
    if (c.stallStep >= 0)
      bmc.faults.stalls.push_back({0, c.stallStep, 6 * kSecondUs});
    if (c.stateStep >= 0)
      bmc.faults.states.push_back({0, sim::Phase::Write, c.stateStep, c.state});

    EXPECT_EQ(SendInfoRequest(), c.code);
    EXPECT_EQ(Writes(bmc), c.writes);
    ASSERT_FALSE(bmc.Log().empty());
    EXPECT_EQ(bmc.Log().back().kind, Access::StatusRead) << "an access after the failed test";
    EXPECT_TRUE(bmc.Commands().empty());

    EXPECT_EQ(KcsRecordInUse()->LastFailure.Code, c.code);
    EXPECT_EQ(KcsRecordInUse()->LastFailure.Kind, c.kind);
    EXPECT_EQ(KcsRecordInUse()->LastFailure.Step, c.step);
    EXPECT_EQ(KcsRecordInUse()->LastFailure.Index, c.index);
    EXPECT_EQ(KcsRecordInUse()->LastFailure.StatusRead, 1);
    if (c.kind == KCS_FAIL_STATE) {
      EXPECT_EQ(KcsRecordInUse()->LastFailure.LastStatus & kStateMask, c.state);
    } else {
      EXPECT_TRUE(KcsRecordInUse()->LastFailure.LastStatus & kIbf);
    }
  }
}

TEST_F(KcsFailures, ReadPhaseKeepsTheBytesStoredSoFar) {
  // Writes of the frame 28 10 00: 0 WRITE_START, 1-2 bytes, 3 WRITE_END,
  // 4 the last byte; from 5 on the READ acknowledgements.
  struct Case {
    const char *name;
    int stallStep;
    int stateStep; // READ acknowledgements after which the state changes
    uint8_t state;
    DWORD code;
    uint8_t kind;
    DWORD numRead;
  };
  const Case cases[] = {
      {"IBF held after the last request byte", 4, -1, 0, KCS_TIMED_OUT, KCS_FAIL_IBF_WAIT, 0},
      {"IBF held after the second READ", 6, -1, 0, KCS_TIMED_OUT, KCS_FAIL_IBF_WAIT, 2},
      // READ shown after the whole answer: the closing byte is taken as data,
      // the BMC then puts nothing more in the output register.
      {"OBF never set in READ_STATE", -1, 6, kReadState, KCS_TIMED_OUT, KCS_FAIL_OBF_WAIT, 7},
      {"WRITE_STATE before byte 2", -1, 2, kWriteState, KCS_ERROR, KCS_FAIL_STATE, 2},
      {"ERROR_STATE before byte 0", -1, 0, kErrorState, KCS_ERROR, KCS_FAIL_STATE, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    LoadInfoDevice();
    if (c.stallStep >= 0)
      bmc.faults.stalls.push_back({0, c.stallStep, 6 * kSecondUs});
    if (c.stateStep >= 0)
      bmc.faults.states.push_back({0, sim::Phase::Read, c.stateStep, c.state});
    ASSERT_EQ(SendInfoRequest(), DWORD(KCS_OK));

    BYTE buf[16];
    memset(buf, 0xEE, sizeof buf);
    DWORD numRead = 12345;
    EXPECT_EQ(KCSReadBMCData(buf, sizeof buf, &numRead), c.code);
    EXPECT_EQ(numRead, c.numRead);
    const size_t answerPart = std::min<size_t>(numRead, kInfoAnswer.size());
    EXPECT_EQ(Bytes(buf, buf + answerPart),
              Bytes(kInfoAnswer.begin(), kInfoAnswer.begin() + answerPart));
    EXPECT_EQ(CountReadAcks(bmc), size_t(c.numRead));
    EXPECT_EQ(KcsRecordInUse()->LastFailure.Code, c.code);
    EXPECT_EQ(KcsRecordInUse()->LastFailure.Kind, c.kind);
    EXPECT_EQ(KcsRecordInUse()->LastFailure.Step, KCS_STEP_READ_BYTE);
    EXPECT_EQ(KcsRecordInUse()->LastFailure.Index, c.numRead);
    if (c.kind == KCS_FAIL_STATE) {
      EXPECT_EQ(KcsRecordInUse()->LastFailure.LastStatus & kStateMask, c.state);
    }
  }
}

TEST_F(KcsFailures, RefusedPortsAreNeverTouched) {
  bmc.acquireError.result = PORT_ACCESS_DENIED;
  bmc.acquireError.sysErrno = 1;
  EXPECT_EQ(SendInfoRequest(), DWORD(KCS_ERROR));
  EXPECT_TRUE(bmc.Log().empty());
  EXPECT_EQ(bmc.acquireCalls, 1);
  EXPECT_EQ(KcsRecordInUse()->LastFailure.Kind, KCS_FAIL_NO_PORT_ACCESS);
  EXPECT_EQ(KcsRecordInUse()->LastFailure.Access.result, PORT_ACCESS_DENIED);
  EXPECT_EQ(KcsRecordInUse()->LastFailure.Access.sysErrno, 1);
}

// The failure row "SendMessage or GetMessage cannot obtain its frame buffer"
// is not tested: the frame buffers come straight from calloc, with no seam
// to make it fail.

// ---------------------------------------------------------------------------

class KcsWaits : public KcsFixture {};

// The goal is the current whole second plus 5: a wait that begins just after
// a second starts runs almost 5 seconds, one that begins just before it ends
// a little over 4.
TEST_F(KcsWaits, GiveUpAfterMoreThanFourAndAtMostFiveSeconds) {
  struct Case {
    const char *name;
    bool ibf; // WaitWhileIbf through SendMessage, else WaitTilObf
    uint64_t startUs;
    uint64_t minUs, maxUs; // elapsed, exclusive / inclusive
  };
  const Case cases[] = {
      {"IBF, just after a second", true, 10000001, 4990000, 5000000},
      {"IBF, just before a second", true, 10999999, 4000000, 4010000},
      {"OBF, just after a second", false, 10000001, 4990000, 5000000},
      {"OBF, just before a second", false, 10999999, 4000000, 4010000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    bmc.nowUs = c.startUs;
    if (c.ibf) {
      bmc.faults.ibfStuck = true;
      EXPECT_EQ(SendInfoRequest(), DWORD(KCS_BUSY));
    } else {
      EXPECT_EQ(WaitTilObf(5), 1u);
    }
    ASSERT_FALSE(bmc.Log().empty());
    size_t statusReads = 0;
    for (const auto &e : bmc.Log())
      statusReads += e.kind == Access::StatusRead && e.port == kCmdPort;
    EXPECT_EQ(statusReads, bmc.Log().size()) << "only status reads";
    EXPECT_EQ(bmc.PortWrites(), 0u);
    // The last pass reads the status and then the clock that ends the wait.
    const uint64_t elapsed = bmc.Log().back().timeUs - c.startUs;
    EXPECT_GT(elapsed, c.minUs);
    EXPECT_LE(elapsed, c.maxUs);
    // One clock reading for the goal, then one per pass that found the
    // condition not met.
    EXPECT_EQ(bmc.clockReads, statusReads + 1);
  }
}

TEST_F(KcsWaits, ConditionThatHoldsIsTestedBeforeTheClock) {
  struct Case {
    int busyReads; // status reads for which IBF stays set after a host write
    size_t statusReads;
    uint64_t clockReads;
  };
  const Case cases[] = {{0, 1, 1}, {3, 4, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.busyReads << " busy reads");
    Renew();
    bmc.faults.ibfBusyReads = c.busyReads;
    PortWrite8(kCmdPort, kWriteStart); // latches IBF
    bmc.ClearLog();
    EXPECT_EQ(WaitWhileIbf(5), 0u);
    EXPECT_EQ(bmc.Log().size(), c.statusReads);
    EXPECT_EQ(bmc.clockReads, c.clockReads);
  }

  Renew();
  bmc.faults.pendingOutput = 0x33;
  EXPECT_EQ(WaitTilObf(5), 0u);
  EXPECT_EQ(bmc.Log().size(), 1u);
  EXPECT_EQ(bmc.clockReads, 1u);
}

// ---------------------------------------------------------------------------

class KcsReadPhase : public KcsFixture {};

TEST_F(KcsReadPhase, LongestAnswerIsOneLessThanTheBuffer) {
  struct Case {
    DWORD bufSize;
    DWORD code;
    DWORD numRead;
  };
  // The answer has 6 bytes.
  const Case cases[] = {{7, KCS_OK, 6}, {6, KCS_BUFFER_FULL, 6}, {5, KCS_BUFFER_FULL, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "BufSize " << c.bufSize);
    Renew();
    LoadInfoDevice();
    ASSERT_EQ(SendInfoRequest(), DWORD(KCS_OK));
    BYTE buf[16];
    memset(buf, 0xEE, sizeof buf);
    DWORD numRead = 0;
    EXPECT_EQ(KCSReadBMCData(buf, c.bufSize, &numRead), c.code);
    EXPECT_EQ(numRead, c.numRead);
    EXPECT_EQ(Bytes(buf, buf + numRead), Bytes(kInfoAnswer.begin(), kInfoAnswer.begin() + numRead));
    EXPECT_EQ(Bytes(buf + c.bufSize, buf + sizeof buf), Bytes(sizeof buf - c.bufSize, 0xEE))
        << "stored past BufSize";
    EXPECT_EQ(CountReadAcks(bmc), size_t(c.numRead)) << "each stored byte acknowledged";
    if (c.code == KCS_OK) {
      EXPECT_EQ(bmc.Log().back().kind, Access::DataRead) << "the closing byte is read";
    } else {
      EXPECT_EQ(Accesses(bmc).back(), Out(kRead)) << "nothing after the last READ";
      EXPECT_EQ(KcsRecordInUse()->LastFailure.Kind, KCS_FAIL_BUFFER_FULL);
      EXPECT_EQ(KcsRecordInUse()->LastFailure.Index, c.numRead);
    }
  }
}

TEST_F(KcsReadPhase, IdleAtTheFirstStateTestEndsAnEmptyAnswer) {
  LoadInfoDevice();
  bmc.faults.states.push_back({0, sim::Phase::Read, 0, kIdle});
  ASSERT_EQ(SendInfoRequest(), DWORD(KCS_OK));
  BYTE buf[8];
  memset(buf, 0xEE, sizeof buf);
  DWORD numRead = 99;
  EXPECT_EQ(KCSReadBMCData(buf, sizeof buf, &numRead), DWORD(KCS_OK));
  EXPECT_EQ(numRead, 0u);
  EXPECT_EQ(Bytes(buf, buf + sizeof buf), Bytes(sizeof buf, 0xEE));

  Script s;
  s.WritePhase(kInfoFrame);
  s.CloseAnswer(kInfoAnswer[0]); // the byte in the output register is dropped
  EXPECT_EQ(Accesses(bmc), s.ev);
}

// ---------------------------------------------------------------------------

class KcsGetMessage : public KcsFixture {};

TEST_F(KcsGetMessage, UnpacksTheAnswerOrWritesNothing) {
  constexpr BYTE kUnset = 0xEE;
  struct Case {
    const char *name;
    BYTE lun;
    std::vector<sim::AnswerFault> faults;
    DWORD code;
    uint8_t kind; // KcsRecordInUse()->LastFailure.Kind when code is not 0
    Bytes header; // NetFn, LUN, Cmd, CompletionCode when code is 0
    Bytes data;
    int firstByte; // the answer's first byte as read, -1 unchecked
  };
  // Device 0 holds 0x0234 bytes: the answer is 2C 10 00 34 02 00.
  const Case cases[] = {
      {"answer 2C 10 00 s0 s1 s2", 0, {}, KCS_OK, 0, {0x0B, 0, 0x10, 0}, {0x34, 0x02, 0x00}, 0x2C},
      {"a fourth data byte",
       0,
       {Extra(0, {0x99})},
       KCS_BUFFER_FULL,
       KCS_FAIL_BUFFER_FULL,
       {},
       {},
       -1},
      {"first byte 2F", 3, {}, KCS_OK, 0, {0x0B, 3, 0x10, 0}, {0x34, 0x02, 0x00}, 0x2F},
      {"completion code C9", 0, {Code(0, 0xC9)}, KCS_OK, 0, {0x0B, 0, 0x10, 0xC9}, {}, -1},
      {"header only", 0, {Cut(0, 3)}, KCS_OK, 0, {0x0B, 0, 0x10, 0}, {}, -1},
      {"two bytes", 0, {Cut(0, 2)}, KCS_ERROR, KCS_FAIL_SHORT_ANSWER, {}, {}, -1},
      {"one byte", 0, {Cut(0, 1)}, KCS_ERROR, KCS_FAIL_SHORT_ANSWER, {}, {}, -1},
      {"empty answer", 0, {Cut(0, 0)}, KCS_ERROR, KCS_FAIL_SHORT_ANSWER, {}, {}, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    bmc.devices[0] = Bytes(0x0234, 0);
    bmc.faults.answers = c.faults;
    BYTE device = 0;
    ASSERT_EQ(SendMessage(kNetFnStorage, c.lun, kGetFruAreaInfo, &device, 1), DWORD(KCS_OK));

    BYTE netFn = kUnset, lun = kUnset, cmd = kUnset, cc = kUnset;
    BYTE data[8];
    memset(data, kUnset, sizeof data);
    DWORD dataLen = 4;
    EXPECT_EQ(GetMessage(&netFn, &lun, &cmd, &cc, data, &dataLen), c.code);
    if (c.code == KCS_OK) {
      EXPECT_EQ((Bytes{netFn, lun, cmd, cc}), c.header);
      EXPECT_EQ(dataLen, c.data.size());
      EXPECT_EQ(Bytes(data, data + c.data.size()), c.data);
    } else {
      EXPECT_EQ((Bytes{netFn, lun, cmd, cc}), Bytes(4, kUnset));
      EXPECT_EQ(dataLen, 4u);
      EXPECT_EQ(KcsRecordInUse()->LastFailure.Code, c.code);
      EXPECT_EQ(KcsRecordInUse()->LastFailure.Kind, c.kind);
    }
    EXPECT_EQ(Bytes(data + c.data.size(), data + sizeof data),
              Bytes(sizeof data - c.data.size(), kUnset));
    if (c.firstByte >= 0) {
      for (const auto &e : bmc.Log())
        if (e.kind == Access::DataRead) {
          EXPECT_EQ(e.value, c.firstByte);
          break;
        }
    }
  }
}

} // namespace
