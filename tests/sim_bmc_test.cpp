// Tests of the simulated BMC, driven through its ports the way a host drives
// a KCS interface.
#include "kcs_protocol.h"
#include "sim_faults.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace kcs_protocol;

// Drives the simulated BMC through its data and command ports with a small KCS host and checks
// answers, device contents, port log and served commands. Host::Transact sends a frame with Send
// and collects the answer with Receive; both poll the status register and give up by the
// simulator's virtual clock, so timeouts cost no real time. Faults are put into bmc.faults before
// the exchange they should hit. Some tests write to the ports directly, to break the protocol in
// ways Host would not. Busy means the wait before WRITE_START failed and nothing was sent;
// TimedOut is a later wait.
enum class HostResult { Ok, Busy, TimedOut, BadState, BufferFull };

// Lets GoogleTest print a result by name. The names are indexed by the enumerator's value, so both
// lists need the same order and length; an enumerator without a name would read past the array.
std::ostream &operator<<(std::ostream &os, HostResult r) {
  static const char *const kNames[] = {"Ok", "Busy", "TimedOut", "BadState", "BufferFull"};
  return os << kNames[static_cast<int>(r)];
}

struct Exchange {
  HostResult result;
  Bytes answer; // the answer bytes received, also when the read phase failed
};

// A host that runs the IPMI KCS write and read transfers, with 5-second
// waits measured on the BMC's virtual clock.
class Host {
public:
  // Other ports can be given to show that the simulator does not answer there.
  explicit Host(sim::SimBmc &bmc, uint16_t dataPort = kDataPort, uint16_t cmdPort = kCmdPort)
      : bmc_(bmc), data_(dataPort), cmd_(cmdPort) {}

  // This is a real port read: it appears in the port log and uses up one of the reads counted by
  // faults.ibfBusyReads.
  uint8_t Status() { return bmc_.Read(cmd_); }

  bool WaitWhileIbf() {
    return Wait([this] { return (Status() & kIbf) == 0; });
  }
  bool WaitTilObf() {
    return Wait([this] { return (Status() & kObf) != 0; });
  }
  // Reading the data register is what clears OBF. A byte left there would later be taken for the
  // first byte of an answer.
  void ClearObf() {
    if (Status() & kObf)
      bmc_.Read(data_);
  }

  // The last byte is held back until after WRITE_END, which tells the BMC that one more byte
  // completes the frame: 28 10 00 goes out as WRITE_START, 28, 10, WRITE_END, 00. The frame must
  // not be empty, because back() is taken from it.
  HostResult Send(const Bytes &frame) {
    if (!WaitWhileIbf())
      return HostResult::Busy;
    ClearObf();
    bmc_.Write(cmd_, kWriteStart);
    // Written as i + 1 < size because size - 1 would wrap around for an empty frame.
    for (size_t i = 0; i + 1 < frame.size(); ++i) {
      // Checks the effect of the previous write before the next one, so a wrong state after
      // WRITE_START is noticed with one write made.
      if (HostResult r = Settle(); r != HostResult::Ok)
        return r;
      bmc_.Write(data_, frame[i]);
    }
    if (HostResult r = Settle(); r != HostResult::Ok)
      return r;
    bmc_.Write(cmd_, kWriteEnd);
    if (HostResult r = Settle(); r != HostResult::Ok)
      return r;
    bmc_.Write(data_, frame.back());
    // There is no Settle here: the BMC leaves the WRITE state after the last byte, and Receive
    // judges the state that follows.
    return HostResult::Ok;
  }

  // Takes one byte per round until the BMC shows IDLE. Bytes received before a failure stay in
  // answer, and an answer that has not ended after bufSize bytes gives BufferFull instead of an
  // endless loop.
  HostResult Receive(Bytes &answer, size_t bufSize = 300) {
    answer.clear();
    while (answer.size() < bufSize) {
      if (!WaitWhileIbf())
        return HostResult::TimedOut;
      // The state is taken before the data byte because it decides what that byte is: part of the
      // answer in READ, the closing dummy in IDLE.
      const uint8_t state = Status() & kStateMask;
      if (state != kReadState && state != kIdle)
        return HostResult::BadState;
      if (!WaitTilObf())
        return HostResult::TimedOut;
      // The byte is read in IDLE as well, so that OBF is clear when the exchange ends.
      const uint8_t byte = bmc_.Read(data_);
      if (state == kIdle)
        return HostResult::Ok; // the dummy byte that closes the answer
      answer.push_back(byte);
      // Each READ acknowledges one byte and asks for the next, so an answer of six bytes takes six
      // READs, the sixth bringing the BMC to IDLE.
      bmc_.Write(data_, kRead);
    }
    return HostResult::BufferFull;
  }

  Exchange Transact(const Bytes &frame) {
    // If the send fails, the answer stays empty and its result is passed on.
    Exchange e{Send(frame), {}};
    if (e.result == HostResult::Ok)
      e.result = Receive(e.answer);
    return e;
  }

private:
  // The condition is tested before the clock, so one that already holds succeeds at once.
  // Seconds() gives whole seconds, so the limit is between 4 and 5 seconds, depending on where in
  // a second the wait starts. Each call also moves the virtual clock on, which is what ends the
  // loop.
  template <typename Cond> bool Wait(Cond cond) {
    const uint32_t goal = bmc_.Seconds() + 5;
    while (!cond()) {
      if (bmc_.Seconds() >= goal)
        return false;
    }
    return true;
  }

  // After each write of the write transfer: IBF clear, state WRITE, OBF drained.
  HostResult Settle() {
    // IBF has to clear first: while it is set the BMC has not taken the byte, and the state bits
    // still show the state before it.
    if (!WaitWhileIbf())
      return HostResult::TimedOut;
    if ((Status() & kStateMask) != kWriteState)
      return HostResult::BadState;
    ClearObf();
    return HostResult::Ok;
  }

  // Held by reference, so the simulator has to outlive its host.
  sim::SimBmc &bmc_;
  uint16_t data_;
  uint16_t cmd_;
};

// Device 0: 32 bytes 0x40..0x5F. Device 1: the largest area, 65535 bytes.
constexpr size_t kArea0Size = 32;
uint8_t Area0Byte(size_t i) { return static_cast<uint8_t>(0x40 + i); }
// The high part of the index is added because i * 7 alone repeats every 256 bytes; bytes 0 and 256
// would both be 0, but here they are 0 and 1. A read that loses the high offset byte is therefore
// noticed.
uint8_t Area1Byte(size_t i) { return static_cast<uint8_t>(i * 7 + (i >> 8)); }

Bytes Area0() {
  Bytes area(kArea0Size);
  for (size_t i = 0; i < area.size(); ++i)
    area[i] = Area0Byte(i);
  return area;
}

// Computed from the formula, not read from a device, and not cut at the area's end; callers keep
// offset + n within 0xFFFF.
Bytes Area1Slice(size_t offset, size_t n) {
  Bytes out;
  for (size_t i = offset; i < offset + n; ++i)
    out.push_back(Area1Byte(i));
  return out;
}

// Takes a by value, so the caller's vector is unchanged. One of the two arguments has to be a real
// vector, since T cannot be deduced from braced lists alone.
template <typename T> std::vector<T> Cat(std::vector<T> a, const std::vector<T> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void LoadDevices(sim::SimBmc &bmc) {
  bmc.devices[0] = Area0();
  // 0xFFFF bytes is the largest size that fits the two size bytes of the area info answer.
  bmc.devices[1] = Area1Slice(0, 0xFFFF);
}

class SimBmcTest : public testing::Test {
protected:
  void SetUp() override { LoadDevices(bmc); }

  // Declared before host, which keeps a reference to it, so that it is also destroyed after host.
  sim::SimBmc bmc;
  Host host{bmc};
};

// The first byte holds the network function in its upper six bits and the LUN in the lower two:
// 0x28 is function 0x0A, LUN 0. The command and the device number follow.
const Bytes kInfoRequest = {0x28, 0x10, 0x00};
// The answer uses the next network function, 0x0B, which makes 0x2C. After the completion code
// comes the size, low byte first; the high byte is written as 0 here, so kArea0Size has to stay
// below 256.
const Bytes kInfoAnswer = {0x2C, 0x10, 0x00, kArea0Size, 0x00, 0x00};

TEST_F(SimBmcTest, GetFruInventoryAreaInfoExchange) {
  const Exchange e = host.Transact(kInfoRequest);
  ASSERT_EQ(HostResult::Ok, e.result);
  EXPECT_EQ(kInfoAnswer, e.answer);
  EXPECT_EQ(kIdle, bmc.StatusRegister()) << "IDLE, dummy byte taken, nothing pending";

  // The host's writes, in order: the frame between WRITE_START and WRITE_END,
  // its last byte after WRITE_END, then one READ per answer byte.
  std::vector<std::pair<sim::Access, uint8_t>> writes;
  // Reads are left out, since the number of status polls is the host's own affair and not part of
  // the frame.
  for (const sim::PortEvent &ev : bmc.Log()) {
    if (ev.kind == sim::Access::CommandWrite || ev.kind == sim::Access::DataWrite)
      writes.emplace_back(ev.kind, ev.value);
  }
  using A = sim::Access;
  std::vector<std::pair<sim::Access, uint8_t>> expected = {{A::CommandWrite, kWriteStart},
                                                           {A::DataWrite, 0x28},
                                                           {A::DataWrite, 0x10},
                                                           {A::CommandWrite, kWriteEnd},
                                                           {A::DataWrite, 0x00}};
  // Five writes for the request and six READs for the answer make the 11 writes that the fault
  // tests below also count on.
  expected.insert(expected.end(), kInfoAnswer.size(), {A::DataWrite, kRead});
  EXPECT_EQ(expected, writes);
  EXPECT_EQ(expected.size(), bmc.PortWrites());

  ASSERT_EQ(1u, bmc.Commands().size());
  const sim::ServedCommand &c = bmc.Commands()[0];
  EXPECT_EQ(kNetFnStorage, c.netFn);
  EXPECT_EQ(0, c.lun);
  EXPECT_EQ(kGetFruAreaInfo, c.cmd);
  // The record leaves out what its other fields hold: request starts after the network function
  // and command bytes, response after the completion code.
  EXPECT_EQ(Bytes{0x00}, c.request);
  EXPECT_EQ(0x00, c.completionCode);
  EXPECT_EQ((Bytes{kArea0Size, 0x00, 0x00}), c.response);

  bmc.ClearLog();
  EXPECT_TRUE(bmc.Log().empty());
  EXPECT_TRUE(bmc.Commands().empty());
}

// Sends one raw request per case to a new simulator and compares the whole answer and all of
// device 0, so a refused write that changed a byte would fail too.
TEST(SimBmcCommands, FruCommands) {
  struct Case {
    const char *name;
    Bytes request;
    Bytes answer;
    size_t patchOffset = 0; // where area 0 is expected to have changed
    // Empty when device 0 is expected to stay as loaded.
    Bytes patch{};
  };
  // Offsets are sent low byte first, so FB FF is 0xFFFB, with 4 bytes left of 65535. Reads are cut
  // at the area's end: 8 bytes from 0x1E (30) of 32 give count 2. Writes are not cut: 2 bytes at
  // 0x1F are refused with 0xCC and neither is stored.
  const Case cases[] = {
      {"info", kInfoRequest, kInfoAnswer},
      {"info of the largest area", {0x28, 0x10, 0x01}, {0x2C, 0x10, 0x00, 0xFF, 0xFF, 0x00}},
      {"info keeps the LUN", {0x2B, 0x10, 0x00}, {0x2F, 0x10, 0x00, kArea0Size, 0x00, 0x00}},
      {"info of an unknown device", {0x28, 0x10, 0x07}, {0x2C, 0x10, 0xCC}},
      {"info without data", {0x28, 0x10}, {0x2C, 0x10, 0xC7}},
      {"read", {0x28, 0x11, 0x00, 0x04, 0x00, 0x03}, {0x2C, 0x11, 0x00, 0x03, 0x44, 0x45, 0x46}},
      {"read past the end gives the rest",
       {0x28, 0x11, 0x00, 0x1E, 0x00, 0x08},
       {0x2C, 0x11, 0x00, 0x02, 0x5E, 0x5F}},
      {"read at the end", {0x28, 0x11, 0x00, kArea0Size, 0x00, 0x01}, {0x2C, 0x11, 0xCC}},
      {"read with a high offset byte",
       {0x28, 0x11, 0x01, 0xFB, 0xFF, 0x08},
       Cat({0x2C, 0x11, 0x00, 0x04}, Area1Slice(0xFFFB, 4))},
      {"read of the most allowed",
       {0x28, 0x11, 0x01, 0x00, 0x01, 0x40},
       Cat({0x2C, 0x11, 0x00, 0x40}, Area1Slice(0x100, 64))},
      {"read of more than allowed", {0x28, 0x11, 0x01, 0x00, 0x00, 0x41}, {0x2C, 0x11, 0xC8}},
      {"read of nothing", {0x28, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x2C, 0x11, 0x00, 0x00}},
      {"read of an unknown device", {0x28, 0x11, 0x07, 0x00, 0x00, 0x01}, {0x2C, 0x11, 0xCC}},
      {"read without count", {0x28, 0x11, 0x00, 0x00, 0x00}, {0x2C, 0x11, 0xC7}},
      {"write",
       {0x28, 0x12, 0x00, 0x1C, 0x00, 0xA1, 0xA2, 0xA3},
       {0x2C, 0x12, 0x00, 0x03},
       0x1C,
       {0xA1, 0xA2, 0xA3}},
      {"write up to the end",
       {0x28, 0x12, 0x00, 0x1E, 0x00, 0xB1, 0xB2},
       {0x2C, 0x12, 0x00, 0x02},
       0x1E,
       {0xB1, 0xB2}},
      {"write past the end changes nothing",
       {0x28, 0x12, 0x00, 0x1F, 0x00, 0xC1, 0xC2},
       {0x2C, 0x12, 0xCC}},
      {"write at the end", {0x28, 0x12, 0x00, kArea0Size, 0x00, 0xC1}, {0x2C, 0x12, 0xCC}},
      {"write to an unknown device", {0x28, 0x12, 0x07, 0x00, 0x00, 0xC1}, {0x2C, 0x12, 0xCC}},
      {"write without offset MSB", {0x28, 0x12, 0x00, 0x00}, {0x2C, 0x12, 0xC7}},
      {"unknown storage command", {0x28, 0x13, 0x00}, {0x2C, 0x13, 0xC1}},
      {"other network function", {0x18, 0x01}, {0x1C, 0x01, 0xC1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new simulator for each case keeps one case's write out of the next one's comparison.
    sim::SimBmc bmc;
    LoadDevices(bmc);
    Host host(bmc);
    const Exchange e = host.Transact(c.request);
    ASSERT_EQ(HostResult::Ok, e.result);
    EXPECT_EQ(c.answer, e.answer);
    Bytes area = Area0();
    std::copy(c.patch.begin(), c.patch.end(), area.begin() + c.patchOffset);
    EXPECT_EQ(area, bmc.devices[0]);
    ASSERT_EQ(1u, bmc.Commands().size());
    // Each answer in the table has at least three bytes, so the completion code can be read
    // without a size check.
    EXPECT_EQ(c.answer[2], bmc.Commands()[0].completionCode);
  }
}

// Each fault is aimed at command 0, the one request of its case. The answer shows what the host
// receives, the device what the BMC really did.
TEST(SimBmcFaults, AnswerFaults) {
  const Bytes read = {0x28, 0x11, 0x00, 0x00, 0x00, 0x02};
  const Bytes readAnswer = {0x2C, 0x11, 0x00, 0x02, 0x40, 0x41};
  const Bytes write = {0x28, 0x12, 0x00, 0x00, 0x00, 0xD1};
  struct Case {
    const char *name;
    sim::AnswerFault fault;
    Bytes request;
    Bytes answer;
    // Tells a refused write from one that is merely reported wrongly: completion code 0x81 leaves
    // 0x40 in place, while an answer with count 0 comes after 0xD1 was stored.
    uint8_t firstByte = Area0Byte(0); // device 0's first byte afterwards
  };
  // Cut gives the length to keep, counted from the very first answer byte; with 0 the exchange
  // still ends properly, with the dummy byte alone. Count changes the count byte and not the data,
  // so 5 is announced while 2 bytes follow. The area info answer has no count and stays as it is.
  const Case cases[] = {
      {"completion code refuses a write", Code(0, 0x81), write, {0x2C, 0x12, 0x81}},
      {"completion code", Code(0, 0xC0), kInfoRequest, {0x2C, 0x10, 0xC0}},
      {"cut to the header's first two bytes", Cut(0, 2), kInfoRequest, {0x2C, 0x10}},
      {"cut to nothing", Cut(0, 0), kInfoRequest, {}},
      {"cut inside the data", Cut(0, 4), read, {0x2C, 0x11, 0x00, 0x02}},
      {"extra bytes", Extra(0, {0xEE, 0xEF}), read, Cat(readAnswer, {0xEE, 0xEF})},
      {"read count", Count(0, 5), read, {0x2C, 0x11, 0x00, 0x05, 0x40, 0x41}},
      {"write count", Count(0, 0), write, {0x2C, 0x12, 0x00, 0x00}, 0xD1},
      {"count of a command without one", Count(0, 5), kInfoRequest, kInfoAnswer},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimBmc bmc;
    LoadDevices(bmc);
    bmc.faults.answers = {c.fault};
    Host host(bmc);
    const Exchange e = host.Transact(c.request);
    ASSERT_EQ(HostResult::Ok, e.result);
    EXPECT_EQ(c.answer, e.answer);
    EXPECT_EQ(c.firstByte, bmc.devices[0][0]);
    // at() throws if no command was served, where [] would read past the end.
    const sim::ServedCommand &served = bmc.Commands().at(0);
    // Shorter answers hold no completion code, and begin() + 3 would lie past their end.
    if (c.answer.size() >= 3) {
      EXPECT_EQ(c.answer[2], served.completionCode);
      EXPECT_EQ(Bytes(c.answer.begin() + 3, c.answer.end()), served.response);
    }
  }
}

// The same request goes out three times as commands 0, 1 and 2, and the fault must show in the
// middle one alone.
TEST_F(SimBmcTest, AnswerFaultHitsOnlyItsCommandNumber) {
  bmc.faults.answers = {Code(1, 0xFF)};
  EXPECT_EQ(kInfoAnswer, host.Transact(kInfoRequest).answer);
  bmc.ClearLog(); // numbering counts commands served, not logged
  EXPECT_EQ((Bytes{0x2C, 0x10, 0xFF}), host.Transact(kInfoRequest).answer);
  EXPECT_EQ(kInfoAnswer, host.Transact(kInfoRequest).answer);
}

TEST(SimBmcFaults, ShortRead) {
  struct Case {
    int shortBy;
    uint8_t offset, count;
    size_t carried;
  };
  // The shortening comes off the count asked for, with at least one byte left: 8 - 3 gives 5, and
  // 2 - 5 gives 1. The area's end is a separate limit: at 0x1E, 5 bytes would be allowed but 2
  // remain, so 2 are carried.
  const Case cases[] = {{3, 0x00, 8, 5}, {5, 0x00, 2, 1}, {3, 0x1E, 8, 2}, {0, 0x00, 8, 8}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "short by " << c.shortBy << " of " << int(c.count) << " at " << int(c.offset));
    sim::SimBmc bmc;
    LoadDevices(bmc);
    bmc.faults.shortReadBy = c.shortBy;
    Host host(bmc);
    const Exchange e = host.Transact({0x28, 0x11, 0x00, c.offset, 0x00, c.count});
    ASSERT_EQ(HostResult::Ok, e.result);
    Bytes expected = {0x2C, 0x11, 0x00, static_cast<uint8_t>(c.carried)};
    for (size_t i = 0; i < c.carried; ++i)
      expected.push_back(Area0Byte(c.offset + i));
    EXPECT_EQ(expected, e.answer);
  }
}

// The fault belongs to a device offset, not to a position in the request. The first write covers
// 0x10 to 0x13, so its second byte is stored as 0x02 ^ 0x80 = 0x82 while the answer reports all 4
// bytes.
TEST_F(SimBmcTest, CorruptWriteIsAcknowledgedInFull) {
  bmc.faults.corruptOffset = 0x11;
  bmc.faults.corruptXor = 0x80;
  EXPECT_EQ((Bytes{0x2C, 0x12, 0x00, 0x04}),
            host.Transact({0x28, 0x12, 0x00, 0x10, 0x00, 0x01, 0x02, 0x03, 0x04}).answer);
  // This write does not touch 0x11, so its byte is stored as sent and the corrupted one is not
  // flipped a second time.
  EXPECT_EQ((Bytes{0x2C, 0x12, 0x00, 0x01}),
            host.Transact({0x28, 0x12, 0x00, 0x12, 0x00, 0x05}).answer);
  Bytes area = Area0();
  area[0x10] = 0x01;
  area[0x11] = 0x02 ^ 0x80;
  area[0x12] = 0x05;
  area[0x13] = 0x04;
  EXPECT_EQ(area, bmc.devices[0]);
}

// Forces a wrong state at a chosen point of a request and checks how far the host gets before it
// notices, and whether the next request recovers.
TEST(SimBmcFaults, StateFaults) {
  struct Case {
    const char *name;
    // Holds the request number (-1 for every request), the phase, the position in that phase and
    // the state to show. Position 0 of the write phase lies after WRITE_START, position 3 after
    // WRITE_END. A state that is legal elsewhere, such as READ after WRITE_END, has to be caught
    // as well as ERROR.
    sim::StateFault fault;
    HostResult first;        // result of request 0
    // A fault at write position n is seen after n + 1 writes. One at read position n is seen after
    // 5 + n: the five request writes and a READ for each byte received. An undisturbed exchange
    // takes 11.
    size_t firstWrites;      // host writes in request 0
    size_t firstAnswerBytes; // answer bytes received in request 0
    HostResult second;       // result of request 1
  };
  using sim::Phase;
  // Request: 28 10 00, host writes 0x61, 28, 10, 0x62, 00, then READs.
  const Case cases[] = {
      {"after WRITE_START",
       {0, Phase::Write, 0, kErrorState},
       HostResult::BadState,
       1,
       0,
       HostResult::Ok},
      {"after the second frame byte",
       {0, Phase::Write, 2, kIdle},
       HostResult::BadState,
       3,
       0,
       HostResult::Ok},
      {"after WRITE_END",
       {0, Phase::Write, 3, kReadState},
       HostResult::BadState,
       4,
       0,
       HostResult::Ok},
      {"before the first answer byte",
       {0, Phase::Read, 0, kErrorState},
       HostResult::BadState,
       5,
       0,
       HostResult::Ok},
      {"after two answer bytes",
       {0, Phase::Read, 2, kWriteState},
       HostResult::BadState,
       7,
       2,
       HostResult::Ok},
      {"only in request 1",
       {1, Phase::Write, 0, kErrorState},
       HostResult::Ok,
       11,
       6,
       HostResult::BadState},
      {"in every request",
       {-1, Phase::Write, 0, kErrorState},
       HostResult::BadState,
       1,
       0,
       HostResult::BadState},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimBmc bmc;
    LoadDevices(bmc);
    bmc.faults.states = {c.fault};
    Host host(bmc);
    const Exchange first = host.Transact(kInfoRequest);
    EXPECT_EQ(c.first, first.result);
    // Checked before the second request, whose writes would be added to the count.
    EXPECT_EQ(c.firstWrites, bmc.PortWrites());
    EXPECT_EQ(c.firstAnswerBytes, first.answer.size());
    // The next WRITE_START ends the fault unless it is anchored there again.
    EXPECT_EQ(c.second, host.Transact(kInfoRequest).result);
  }
}

TEST_F(SimBmcTest, StuckIbfTimesOutOnTheVirtualClock) {
  bmc.faults.ibfStuck = true;
  EXPECT_EQ(kIbf, bmc.StatusRegister() & kIbf) << "IBF is set before any write";
  // The goal becomes second 0 + 5, and 5.0 s is 4.3 s away.
  bmc.nowUs = 700000; // 0.7 s into a second: the wait lasts 4.3 s
  EXPECT_EQ(HostResult::Busy, host.Send(kInfoRequest));
  EXPECT_EQ(0u, bmc.PortWrites());
  // Goal 0 + 5 s; one clock reading per poll, 1 ms apart, until one reads 5.
  EXPECT_EQ(4301u, bmc.clockReads);
  // A clock reading returns the time before its own step. The first, at 700000, sets the goal;
  // number 4301, at 5000000, returns 5 and then moves the clock on by 1000.
  EXPECT_EQ(5001000u, bmc.nowUs);
}

TEST(SimBmcClock, SecondsAndAccessCost) {
  sim::SimBmc bmc;
  // The six readings fall at 0, 0.4, 0.8, 1.2, 1.6 and 2.0 s and are rounded down to whole
  // seconds; the last step leaves the clock at 2.4 s.
  bmc.clockStepUs = 400000;
  std::vector<uint32_t> seconds;
  for (int i = 0; i < 6; ++i)
    seconds.push_back(bmc.Seconds());
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 1, 1, 2}), seconds);
  EXPECT_EQ(6u, bmc.clockReads);
  EXPECT_EQ(2400000u, bmc.nowUs);

  bmc.accessCostUs = 10;
  bmc.Read(kCmdPort);
  bmc.Write(kCmdPort, kWriteStart);
  bmc.Read(0x80); // other ports cost the same
  ASSERT_EQ(3u, bmc.Log().size());
  // The log holds the time at which an access begins. Its cost is added afterwards, so the first
  // entry still shows 2400000 and the third is 20 later.
  EXPECT_EQ(2400000u, bmc.Log()[0].timeUs);
  EXPECT_EQ(2400010u, bmc.Log()[1].timeUs);
  EXPECT_EQ(2400020u, bmc.Log()[2].timeUs);
  EXPECT_EQ(2400030u, bmc.nowUs);
  EXPECT_EQ(6u, bmc.clockReads) << "port accesses do not read the clock";
}

TEST_F(SimBmcTest, BusyIbfClearsAfterTheChosenNumberOfStatusReads) {
  // Three status reads show IBF together with the old state, and the fourth shows the effect of
  // the write.
  bmc.faults.ibfBusyReads = 3;
  bmc.Write(kCmdPort, kWriteStart);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kIbf | kIdle, bmc.Read(kCmdPort)) << "not taken yet: still IDLE";
  }
  EXPECT_EQ(kWriteState, bmc.Read(kCmdPort));

  // The transfer opened above is still unfinished, so this also shows that a new WRITE_START
  // begins afresh. The busy setting is still in force during the exchange.
  const Exchange e = host.Transact(kInfoRequest);
  ASSERT_EQ(HostResult::Ok, e.result);
  EXPECT_EQ(kInfoAnswer, e.answer);
}

TEST(SimBmcFaults, Stalls) {
  // Request 28 10 00: host write 1 is the first frame byte, write 5 the first READ.
  struct Case {
    const char *name;
    // Holds the request number, the host write after which the BMC stalls, and the length in
    // microseconds. Writes are numbered from 0 with WRITE_START, so a stall at write 1 that is
    // never waited out leaves 2 writes made, and one at write 5 leaves 6.
    sim::Stall stall;
    HostResult result;
    size_t writes;
    // A range, because a wait ends at a change of second and the polls of the other waits add a
    // little time of their own. A stall of 2 s fits into a wait; one of 6 s exceeds the longest
    // possible.
    uint64_t minUs, maxUs; // virtual time of the whole exchange
  };
  const Case cases[] = {
      {"shorter than a wait", {0, 1, 2000000}, HostResult::Ok, 11, 2000000, 2100000},
      {"outlasting a write wait", {0, 1, 6000000}, HostResult::TimedOut, 2, 4000000, 5100000},
      {"outlasting a read wait", {0, 5, 6000000}, HostResult::TimedOut, 6, 4000000, 5100000},
      {"in another request", {1, 1, 6000000}, HostResult::Ok, 11, 0, 100000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimBmc bmc;
    LoadDevices(bmc);
    bmc.faults.stalls = {c.stall};
    Host host(bmc);
    EXPECT_EQ(c.result, host.Transact(kInfoRequest).result);
    EXPECT_EQ(c.writes, bmc.PortWrites());
    EXPECT_GE(bmc.nowUs, c.minUs);
    EXPECT_LE(bmc.nowUs, c.maxUs);
  }
}

TEST_F(SimBmcTest, PendingOutputIsDrainedBeforeWriteStart) {
  // The byte is waiting before the host does anything, so OBF is set while the state is still
  // IDLE.
  bmc.faults.pendingOutput = 0x5A;
  EXPECT_EQ(kObf, bmc.StatusRegister());

  const Exchange e = host.Transact(kInfoRequest);
  ASSERT_EQ(HostResult::Ok, e.result);
  EXPECT_EQ(kInfoAnswer, e.answer);
  // The first data read takes the pending byte, before anything is written.
  const auto &log = bmc.Log();
  const auto firstData = std::find_if(log.begin(), log.end(), [](const sim::PortEvent &ev) {
    return ev.kind == sim::Access::DataRead;
  });
  ASSERT_NE(log.end(), firstData);
  EXPECT_EQ(0x5A, firstData->value);
  // The correct answer alone would not show this order, because Settle() also drains OBF after
  // WRITE_START; hence the look at the log.
  EXPECT_EQ(0, std::count_if(log.begin(), firstData, [](const sim::PortEvent &ev) {
              return ev.kind == sim::Access::CommandWrite || ev.kind == sim::Access::DataWrite;
            }));
}

TEST_F(SimBmcTest, AbsentBmcAnswersAllOnesAndIgnoresWrites) {
  bmc.faults.absent = true;
  // All ones include the IBF bit, so the host waits for it in vain and writes nothing.
  EXPECT_EQ(HostResult::Busy, host.Send(kInfoRequest));
  // Written directly, since Send stops before its first write; these are the two writes counted
  // below.
  bmc.Write(kCmdPort, kWriteStart);
  bmc.Write(kDataPort, 0x28);
  EXPECT_EQ(0xFF, bmc.Read(kCmdPort));
  EXPECT_EQ(0xFF, bmc.Read(kDataPort));
  EXPECT_EQ(2u, bmc.PortWrites()) << "writes are logged";

  bmc.faults.absent = false; // the writes had no effect on the interface
  EXPECT_EQ(kIdle, bmc.StatusRegister());
  EXPECT_TRUE(bmc.Commands().empty());
}

// Plays raw writes without polling or reading the data port, then looks at the state they lead to.
TEST(SimBmcProtocol, ViolationsEnterErrorState) {
  struct Write {
    bool cmd;
    uint8_t value;
  };
  using W = std::vector<Write>;
  // A complete area info request that lacks its device number. Its answer is 2C 10 C7, so three
  // READs end in IDLE and a fourth is one too many.
  const W request = {{true, kWriteStart}, {false, 0x28}, {true, kWriteEnd}, {false, 0x10}};
  W overflow = {{true, kWriteStart}};
  // The frame bytes go in without WRITE_END: 257 of them still leave the BMC in the WRITE state,
  // and one more brings ERROR.
  overflow.insert(overflow.end(), 257, {false, 0x28}); // the input buffer's size
  W overflowByOne = overflow;
  overflowByOne.push_back({false, 0x28});
  struct Case {
    const char *name;
    W writes;
    uint8_t state;
  };
  const Case cases[] = {
      {"data byte while idle", {{false, 0x28}}, kErrorState},
      {"WRITE_END while idle", {{true, kWriteEnd}}, kErrorState},
      {"unknown control code", {{true, 0x63}}, kErrorState},
      {"other byte than READ in the read transfer", Cat(request, {{false, 0x55}}), kErrorState},
      {"READ after the answer ended", Cat(request, W(4, {false, kRead})), kErrorState},
      {"frame of one byte", {{true, kWriteStart}, {true, kWriteEnd}, {false, 0x28}}, kErrorState},
      {"input buffer full", overflow, kWriteState},
      {"input buffer overflow", overflowByOne, kErrorState},
      {"WRITE_START leaves ERROR", {{false, 0x28}, {true, kWriteStart}}, kWriteState},
      {"the answer ends in IDLE", Cat(request, W(3, {false, kRead})), kIdle},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimBmc bmc;
    LoadDevices(bmc);
    for (const Write &w : c.writes)
      bmc.Write(w.cmd ? kCmdPort : kDataPort, w.value);
    EXPECT_EQ(c.state, bmc.StatusRegister() & kStateMask);
  }
}

TEST_F(SimBmcTest, GetStatusAbortReportsTheErrorAndRecovers) {
  bmc.Write(kDataPort, 0x28); // a data byte while idle: illegal
  ASSERT_EQ(kErrorState, bmc.StatusRegister());

  // The way out of ERROR is a small transfer of its own: the abort code leads to WRITE, one data
  // byte to READ with the error code waiting, and a READ to IDLE with a dummy byte.
  bmc.Write(kCmdPort, kGetStatusAbort);
  EXPECT_EQ(kWriteState, host.Status());
  bmc.Write(kDataPort, 0x00);
  EXPECT_EQ(kReadState | kObf, host.Status());
  EXPECT_EQ(0x02, bmc.Read(kDataPort)) << "illegal control code";
  bmc.Write(kDataPort, kRead);
  EXPECT_EQ(kIdle | kObf, host.Status());
  // Taking the dummy byte clears OBF, so the normal exchange below starts from an idle interface.
  EXPECT_EQ(0x00, bmc.Read(kDataPort));

  EXPECT_EQ(kInfoAnswer, host.Transact(kInfoRequest).answer);
}

TEST_F(SimBmcTest, OtherPortsAreNotTheBmc) {
  Host wrongPorts(bmc, 0xCA4, 0xCA5);
  EXPECT_EQ(HostResult::Busy, wrongPorts.Send(kInfoRequest)) << "0xFF has IBF set";
  bmc.Write(0xCA5, kWriteStart);
  bmc.Write(0xCA4, 0x28);
  EXPECT_EQ(0xFF, bmc.Read(0xCA4));
  EXPECT_TRUE(bmc.Commands().empty());
  for (const sim::PortEvent &ev : bmc.Log())
    EXPECT_TRUE(ev.kind == sim::Access::OtherRead || ev.kind == sim::Access::OtherWrite);
  // The two writes above are logged as other accesses and not counted here, unlike writes to the
  // BMC's own ports while it is absent.
  EXPECT_EQ(0u, bmc.PortWrites());
  EXPECT_EQ(kIdle, bmc.StatusRegister());
}

TEST_F(SimBmcTest, BackEndForwardsToTheBmc) {
  // From here on the tool's own port and clock functions reach bmc, so the checks below call those
  // instead of the simulator.
  const PlatformBackend_T *backend = sim::UseSimBmc(bmc);
  EXPECT_EQ(backend, PlatformSelected());

  PortAccessError_T refusal{};
  refusal.result = PORT_ACCESS_CLAIMED;
  // Differs from the ports asked for below, which shows that the refusal is handed through as it
  // was set and not built from the request.
  refusal.port = 0xCA2;
  std::strcpy(refusal.owner, "ipmi_si");
  bmc.acquireError = refusal;
  PortAccessError_T error{};
  EXPECT_EQ(PORT_ACCESS_CLAIMED, PortAccessAcquire(0xCA4, 0xCA5, &error));
  EXPECT_EQ(PORT_ACCESS_CLAIMED, error.result);
  EXPECT_EQ(0xCA2, error.port);
  EXPECT_STREQ("ipmi_si", error.owner);
  EXPECT_EQ(kDataPort, bmc.DataPort()) << "a refusal moves nothing";

  // An error structure with all fields zero stands for no refusal, so the next request for the
  // ports succeeds.
  bmc.acquireError = PortAccessError_T{};
  EXPECT_EQ(PORT_ACCESS_OK, PortAccessAcquire(0xCA4, 0xCA5, &error));
  EXPECT_EQ(kDataPort, bmc.DataPort()) << "ports stay unless bindPortsOnAcquire";
  bmc.bindPortsOnAcquire = true;
  EXPECT_EQ(PORT_ACCESS_OK, PortAccessAcquire(0xCA4, 0xCA5, &error));
  EXPECT_EQ(0xCA4, bmc.DataPort());
  EXPECT_EQ(0xCA5, bmc.CmdPort());
  // The refused call counts as well as the two that succeeded.
  EXPECT_EQ(3, bmc.acquireCalls);

  PortWrite8(0xCA5, kWriteStart);
  EXPECT_EQ(kWriteState, PortRead8(0xCA5));
  EXPECT_EQ(0xFF, PortRead8(kCmdPort)) << "the old port is no longer the BMC";
  bmc.nowUs = 3000000;
  EXPECT_EQ(3u, Sec());
  EXPECT_EQ(1u, bmc.clockReads);
  // One write and two reads; the clock reading leaves no entry in the port log.
  ASSERT_EQ(3u, bmc.Log().size());
  EXPECT_EQ(sim::Access::CommandWrite, bmc.Log()[0].kind);
  EXPECT_EQ(0xCA5, bmc.Log()[0].port);
  EXPECT_EQ(sim::Access::OtherRead, bmc.Log()[2].kind);

  // The selection lasts beyond this test but bmc does not, so it is taken back here.
  PlatformSelect(nullptr);
}

TEST_F(SimBmcTest, WholeLargestAreaReadWithoutPortLog) {
  bmc.logPorts = false;
  Bytes area;
  // 65535 bytes take 1024 reads; the last starts at 65472, asks for 64 bytes and gets the 63 that
  // remain.
  for (size_t offset = 0; offset < 0xFFFF; offset += 64) {
    const Exchange e = host.Transact({0x28, 0x11, 0x01, static_cast<uint8_t>(offset & 0xFF),
                                      static_cast<uint8_t>(offset >> 8), 64});
    ASSERT_EQ(HostResult::Ok, e.result) << offset;
    // Guards the + 4 below, which skips network function, command, completion code and count.
    ASSERT_GE(e.answer.size(), 4u);
    area.insert(area.end(), e.answer.begin() + 4, e.answer.end());
  }
  EXPECT_EQ(bmc.devices[1], area);
  EXPECT_TRUE(bmc.Log().empty());
  // Switching the port log off does not stop the record of served commands.
  EXPECT_EQ(1024u, bmc.Commands().size());
}

} // namespace
