// Tests of the FRU requests against the simulated BMC: the request data of
// the three commands, how each answer is judged, and what reaches the caller.
#include "transports/FRU.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "kcs_protocol.h"
#include "platform/backend.h"
#include "sim_faults.h"
#include "transports/kcs/KCS.h"

// Record comparison for the checks below (found by argument lookup, so at
// the record's own namespace scope).
static bool operator==(const FruInvAreaInfoResStruc_T &a, const FruInvAreaInfoResStruc_T &b) {
  return a.FruSizeLSB == b.FruSizeLSB && a.FruSizeMSB == b.FruSizeMSB &&
         a.AccessMethod == b.AccessMethod;
}
static std::ostream &operator<<(std::ostream &os, const FruInvAreaInfoResStruc_T &r) {
  // The casts to int print the fields as numbers; a uint8_t would go to the stream as a character.
  return os << "{" << int(r.FruSizeLSB) << ", " << int(r.FruSizeMSB) << ", " << int(r.AccessMethod)
            << "}";
}

namespace {

using Bytes = std::vector<uint8_t>;
using namespace kcs_protocol;

// Put into buffers and records before a call, so that a byte the call should have left alone can
// be checked afterwards.
constexpr uint8_t kUnset = 0xEE;
constexpr uint64_t kSecondUs = 1000000;

// An area whose bytes differ from offset to offset.
Bytes Area(size_t size, uint8_t seed) {
  Bytes b(size);
  // The i >> 8 term keeps the pattern from repeating every 256 bytes. With seed 0, offset 0 holds
  // 0 and offset 0x0100 holds 3, so a read that drops the high offset byte gets the wrong data.
  for (size_t i = 0; i < size; ++i)
    b[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 3 + seed);
  return b;
}

Bytes Slice(const Bytes &b, size_t offset, size_t n) {
  // There is no bounds check: offset + n must not exceed b.size().
  return Bytes(b.begin() + offset, b.begin() + offset + n);
}

const FruInvAreaInfoResStruc_T kUnsetInfo = {kUnset, kUnset, kUnset};

class FruFixture : public ModuleTest {
protected:
  // In KCS the host writes READ to the data port to ask for the next answer byte, so these writes
  // show that a read phase began. A request byte of the same value would be counted too.
  size_t ReadAcks() const {
    size_t n = 0;
    for (const auto &e : bmc.Log())
      n += e.kind == sim::Access::DataWrite && e.value == kRead;
    return n;
  }
};

// ---------------------------------------------------------------------------

class FruRequests : public FruFixture {};

TEST_F(FruRequests, RequestDataOfTheThreeCommands) {
  enum class Op { Info, Read, Write };
  struct Case {
    const char *name;
    BYTE device;
    Op op;
    WORD offset;
    BYTE count;
    Bytes head; // request data before the bytes written
  };
  // The offset travels low byte first: 0x1234 becomes 0x34, 0x12 and 0x0140 becomes 0x40, 0x01. A
  // read ends with its count, while a write names no count and is followed by its data.
  const Case cases[] = {
      {"Info, device 5", 5, Op::Info, 0, 0, {0x05}},
      {"Read 16 at 0x1234, device 5", 5, Op::Read, 0x1234, 16, {0x05, 0x34, 0x12, 0x10}},
      {"Write 3 at 0x0010, device 5", 5, Op::Write, 0x0010, 3, {0x05, 0x10, 0x00}},
      {"Info, device 0", 0, Op::Info, 0, 0, {0x00}},
      {"Read 16 at 0x1234", 0, Op::Read, 0x1234, 16, {0x00, 0x34, 0x12, 0x10}},
      {"Read 64 at 0x0000", 0, Op::Read, 0x0000, 64, {0x00, 0x00, 0x00, 0x40}},
      {"Write 3 at 0x0010", 0, Op::Write, 0x0010, 3, {0x00, 0x10, 0x00}},
      {"Write 64 at 0x0140", 0, Op::Write, 0x0140, 64, {0x00, 0x40, 0x01}},
  };
  const Bytes source = Area(64, 0x55);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    // 0x2000 bytes reach past the highest read, which ends at 0x1244, and give the size bytes
    // 0x00, 0x20 expected from Info. The device number as seed makes the contents of devices 0 and
    // 5 differ.
    const Bytes area = Area(0x2000, c.device);
    bmc.devices[c.device] = area;
    FruSetDevice(c.device);
    Bytes request = c.head;

    if (c.op == Op::Info) {
      FruInvAreaInfoResStruc_T info = kUnsetInfo;
      EXPECT_EQ(GetFruInventoryAreaInfo(&info), 1);
      EXPECT_EQ(info, (FruInvAreaInfoResStruc_T{0x00, 0x20, 0x00}));
    } else if (c.op == Op::Read) {
      // The 8 bytes after the requested ones are a guard that must still hold kUnset after the
      // read.
      Bytes out(c.count + 8, kUnset);
      EXPECT_EQ(ReadFruData(out.data(), c.offset, c.count), c.count);
      EXPECT_EQ(Slice(out, 0, c.count), Slice(area, c.offset, c.count));
      EXPECT_EQ(Slice(out, c.count, 8), Bytes(8, kUnset));
    } else {
      Bytes in = Slice(source, 0, c.count);
      EXPECT_EQ(WriteFruData(in.data(), c.offset, c.count), 1);
      EXPECT_EQ(Slice(bmc.devices[c.device], c.offset, c.count), in);
      // The expected request is the head followed by the bytes written, so a write of 3 gives 6
      // bytes of request data.
      request.insert(request.end(), in.begin(), in.end());
    }
    ASSERT_EQ(bmc.Commands().size(), 1u);
    const auto &served = bmc.Commands()[0];
    EXPECT_EQ(served.netFn, kNetFnStorage);
    EXPECT_EQ(served.lun, 0);
    EXPECT_EQ(served.cmd, c.op == Op::Info   ? kGetFruAreaInfo
                          : c.op == Op::Read ? kReadFruData
                                             : kWriteFruData);
    EXPECT_EQ(served.request, request);
  }
}

TEST_F(FruRequests, BadCountSendsNothing) {
  struct Case {
    bool write;
    BYTE count;
  };
  // The valid counts are 1 to 64, so 0 and 65 lie just outside them, and 255 is the largest a BYTE
  // can hold.
  const Case cases[] = {{false, 0}, {false, 65}, {false, 255}, {true, 0}, {true, 65}, {true, 255}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.write ? "Write " : "Read ") << int(c.count));
    Renew();
    bmc.devices[0] = Area(512, 0);
    // 256 bytes cover even the count of 255, so a count that was wrongly let through would show up
    // in the checks below and not run past the buffer.
    Bytes buf(256, kUnset);
    if (c.write)
      EXPECT_EQ(WriteFruData(buf.data(), 0x0010, c.count), 0);
    else
      EXPECT_EQ(ReadFruData(buf.data(), 0x0010, c.count), 0);
    EXPECT_TRUE(bmc.Log().empty());
    // The count has to be judged before the transport is touched: not even access to the ports is
    // asked for.
    EXPECT_EQ(bmc.acquireCalls, 0);
    EXPECT_EQ(buf, Bytes(256, kUnset));
    EXPECT_EQ(g_Session.LastRequest.Kind, FRU_FAIL_INVALID_ARGUMENT);
    EXPECT_EQ(g_Session.LastRequest.CountAsked, c.count);
  }
}

// When the write phase fails, the answer is not read: the log ends where the
// write phase gave up.
TEST_F(FruRequests, FailedWritePhaseReadsNoAnswer) {
  // Writes of the Write FRU Data frame of 3 bytes (length 8): 0 WRITE_START,
  // 1-7 the first seven bytes, 8 WRITE_END.
  struct Case {
    const char *name;
    bool ibfStuck;
    int stallStep;
    int stateStep;
    DWORD kcsCode;
    int statusReadsAfterLastWrite; // -1 unchecked
  };
  // The frame is NetFn/LUN, command, three bytes of device and offset, and three of data. Its
  // eighth byte follows WRITE_END, so an error state at step 8 leaves the request unfinished and
  // the simulator serves no command.
  const Case cases[] = {
      {"IBF stuck", true, -1, -1, KCS_BUSY, -1},
      {"IBF held after byte 2", false, 3, -1, KCS_TIMED_OUT, -1},
      {"ERROR after WRITE_END", false, -1, 8, KCS_ERROR, 2}, // the wait, the state test
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    bmc.devices[0] = Area(512, 0);
    bmc.faults.ibfStuck = c.ibfStuck;
    // The stall of 6 s is longer than the 5 s allowed below between the last write and the end of
    // the log, so the driver has to give up while IBF is still held.
    if (c.stallStep >= 0)
      bmc.faults.stalls.push_back({0, c.stallStep, 6 * kSecondUs});
    if (c.stateStep >= 0)
      bmc.faults.states.push_back({0, sim::Phase::Write, c.stateStep, kErrorState});
    BYTE d[3] = {0xD0, 0xD1, 0xD2};
    EXPECT_EQ(WriteFruData(d, 0x0010, 3), 0);
    EXPECT_EQ(g_Session.LastRequest.Kind, FRU_FAIL_TRANSPORT);
    EXPECT_EQ(KcsRecordInUse()->LastFailure.Code, c.kcsCode);
    EXPECT_TRUE(bmc.Commands().empty());
    EXPECT_EQ(ReadAcks(), 0u);

    const auto &log = bmc.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().kind, sim::Access::StatusRead);
    // after counts the accesses that follow the last port write. With no write at all, as when IBF
    // is stuck, lastWrite stays 0 and the time check below spans the whole log.
    size_t lastWrite = 0, after = log.size();
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].kind == sim::Access::CommandWrite || log[i].kind == sim::Access::DataWrite) {
        lastWrite = i;
        after = log.size() - i - 1;
      }
    // A read phase would have added a wait of its own.
    EXPECT_LE(log.back().timeUs - log[lastWrite].timeUs, 5 * kSecondUs);
    if (c.statusReadsAfterLastWrite >= 0) {
      EXPECT_EQ(after, size_t(c.statusReadsAfterLastWrite));
    }
    if (c.ibfStuck) {
      EXPECT_EQ(bmc.PortWrites(), 0u);
    }
  }
}

// ---------------------------------------------------------------------------

class FruAnswers : public FruFixture {};

TEST_F(FruAnswers, AreaInfoFillsTheRecord) {
  struct Case {
    size_t size;
    FruInvAreaInfoResStruc_T info;
  };
  // The size comes low byte first: 512 is 0x0200, so 0x00, 0x02. 0xFFFF is the largest size the
  // two bytes can carry.
  const Case cases[] = {{512, {0x00, 0x02, 0x00}}, {0xFFFF, {0xFF, 0xFF, 0x00}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    Renew();
    bmc.devices[0] = Bytes(c.size, 0);
    FruInvAreaInfoResStruc_T info = kUnsetInfo;
    EXPECT_EQ(GetFruInventoryAreaInfo(&info), 1);
    EXPECT_EQ(info, c.info);
    ASSERT_EQ(bmc.Commands().size(), 1u);
    EXPECT_EQ(bmc.Commands()[0].response, (Bytes{c.info.FruSizeLSB, c.info.FruSizeMSB, 0x00}));
  }
}

TEST_F(FruAnswers, WriteSucceedsOnlyWhenTheWholeCountWasWritten) {
  struct Case {
    int countField; // -1: the BMC's own count, 3
    INT16 result;
  };
  // A count above the 3 bytes sent fails just as one below it does: only equality counts as
  // success.
  const Case cases[] = {{-1, 1}, {2, 0}, {4, 0}, {0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "count field " << c.countField);
    Renew();
    bmc.devices[0] = Area(512, 0);
    if (c.countField >= 0)
      bmc.faults.answers.push_back(Count(0, c.countField));
    BYTE d[3] = {0xD0, 0xD1, 0xD2};
    EXPECT_EQ(WriteFruData(d, 0x0010, 3), c.result);
    ASSERT_EQ(bmc.Commands().size(), 1u);
    // The log holds the answer as changed by the fault, which shows that the false count did go
    // out to the driver.
    EXPECT_EQ(bmc.Commands()[0].response, Bytes{BYTE(c.countField < 0 ? 3 : c.countField)});
    if (c.result == 0) {
      EXPECT_EQ(g_Session.LastRequest.Kind, FRU_FAIL_COUNT_MISMATCH);
      EXPECT_EQ(g_Session.LastRequest.Cmd, kWriteFruData);
      EXPECT_EQ(g_Session.LastRequest.Offset, 0x0010);
      EXPECT_EQ(g_Session.LastRequest.CountAsked, 3);
      EXPECT_EQ(g_Session.LastRequest.CountGot, c.countField);
    }
  }
}

// Read FRU Data 16 at 0x0100: what the answer's Count and bytes do to the
// result and to the caller's buffer.
TEST_F(FruAnswers, ReadCopiesOnlyWhatArrivedAndFits) {
  struct Case {
    const char *name;
    std::vector<sim::AnswerFault> faults;
    int shortReadBy;
    BYTE result; // also the bytes copied
    uint8_t kind;
    int countGot; // -1 unchecked
  };
  // Three bytes (NetFn/LUN, command, completion code) come before the Count, so a cut to 3 + 1 +
  // 10 leaves 10 of 16 data bytes. In the row with Count 17 an extra byte makes 17 arrive, so only
  // the 16 asked for can make that count wrong. A smaller count than asked is a success.
  const Case cases[] = {
      {"whole answer", {}, 0, 16, FRU_FAIL_NONE, -1},
      {"BMC returns 12", {}, 4, 12, FRU_FAIL_NONE, -1},
      {"Count 12, 16 bytes follow", {Count(0, 12)}, 0, 12, FRU_FAIL_NONE, -1},
      {"Count 0", {Count(0, 0)}, 0, 0, FRU_FAIL_ZERO_COUNT, 0},
      {"no Count byte", {Cut(0, 3)}, 0, 0, FRU_FAIL_SHORT_ANSWER, -1},
      {"Count 16, 10 bytes follow", {Cut(0, 3 + 1 + 10)}, 0, 0, FRU_FAIL_BAD_COUNT, 16},
      {"Count 17 of 17 bytes, 16 asked",
       {Count(0, 17), Extra(0, {0xAB})},
       0,
       0,
       FRU_FAIL_BAD_COUNT,
       17},
      {"Count 65", {Count(0, 65)}, 0, 0, FRU_FAIL_BAD_COUNT, 65},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    const Bytes area = Area(0x2000, 0);
    bmc.devices[0] = area;
    bmc.faults.answers = c.faults;
    bmc.faults.shortReadBy = c.shortReadBy;
    Bytes out(16 + 8, kUnset);
    EXPECT_EQ(ReadFruData(out.data(), 0x0100, 16), c.result);
    EXPECT_EQ(Slice(out, 0, c.result), Slice(area, 0x0100, c.result));
    // On failure result is 0, so this covers the whole buffer: a refused answer must not be copied
    // even in part.
    EXPECT_EQ(Slice(out, c.result, out.size() - c.result), Bytes(out.size() - c.result, kUnset));
    // Kind and countGot are compared in the failing rows alone; in the others they only fill the
    // table.
    if (c.result == 0) {
      EXPECT_EQ(g_Session.LastRequest.Kind, c.kind);
      EXPECT_EQ(g_Session.LastRequest.Cmd, kReadFruData);
      EXPECT_EQ(g_Session.LastRequest.Offset, 0x0100);
      EXPECT_EQ(g_Session.LastRequest.CountAsked, 16);
      if (c.countGot >= 0) {
        EXPECT_EQ(g_Session.LastRequest.CountGot, c.countGot);
      }
    }
  }
}

TEST_F(FruAnswers, TooFewDataBytesFailTheCommand) {
  struct Case {
    bool write; // else Get FRU Inventory Area Info
    int frameBytes;
    int countGot;
  };
  // countGot is the frame length less the three bytes before the data: a frame of 5 leaves 2. Info
  // needs 3 data bytes and Write needs 1, so each row falls short.
  const Case cases[] = {{false, 3, 0}, {false, 4, 1}, {false, 5, 2}, {true, 3, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.write ? "Write" : "Info") << ", answer of " << c.frameBytes << " bytes");
    Renew();
    bmc.devices[0] = Area(512, 0);
    bmc.faults.answers.push_back(Cut(0, c.frameBytes));
    if (c.write) {
      BYTE d[3] = {1, 2, 3};
      EXPECT_EQ(WriteFruData(d, 0, 3), 0);
    } else {
      FruInvAreaInfoResStruc_T info = kUnsetInfo;
      EXPECT_EQ(GetFruInventoryAreaInfo(&info), 0);
      // Bytes that did arrive must not reach the record, or the caller would see a size made of
      // new and old bytes.
      EXPECT_EQ(info, kUnsetInfo);
    }
    EXPECT_EQ(g_Session.LastRequest.Kind, FRU_FAIL_SHORT_ANSWER);
    EXPECT_EQ(g_Session.LastRequest.CountGot, c.countGot);
  }
}

// A completion code other than 0 fails the command even when the answer
// carries data that would otherwise pass.
TEST_F(FruAnswers, NonzeroCompletionCodeLeavesTheCallersDataAlone) {
  enum class Op { Info, Read, Write };
  struct Case {
    Op op;
    int completionCode; // -1: the BMC's own (unknown device 7: 0xCC)
    BYTE expectedCode;
  };
  // The codes run from 0x01 to 0xFF, with 0x80 among them, so a test for chosen codes or for the
  // sign of the byte would not pass every row.
  const Case cases[] = {
      {Op::Info, 0xC0, 0xC0},  {Op::Info, 0xFF, 0xFF},  {Op::Info, -1, 0xCC},
      {Op::Read, 0xC0, 0xC0},  {Op::Read, 0x01, 0x01},  {Op::Read, -1, 0xCC},
      {Op::Write, 0xC0, 0xC0}, {Op::Write, 0x80, 0x80}, {Op::Write, -1, 0xCC},
  };
  const Bytes area = Area(512, 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << int(c.op) << ", code " << c.completionCode);
    Renew();
    bmc.devices[0] = area;
    // Only device 0 has an area here, so the simulator itself refuses a request for device 7.
    if (c.completionCode < 0) {
      FruSetDevice(7);
    } else {
      // Data a good answer would carry, after the refusal's code.
      Bytes data;
      if (c.op == Op::Info)
        data = {0x00, 0x02, 0x00};
      else if (c.op == Op::Read) {
        data = {16};
        data.insert(data.end(), area.begin(), area.begin() + 16);
      } else
        data = {3};
      bmc.faults.answers = {Code(0, c.completionCode), Extra(0, data)};
    }
    BYTE cmd = 0;
    if (c.op == Op::Info) {
      FruInvAreaInfoResStruc_T info = kUnsetInfo;
      EXPECT_EQ(GetFruInventoryAreaInfo(&info), 0);
      EXPECT_EQ(info, kUnsetInfo);
      cmd = kGetFruAreaInfo;
    } else if (c.op == Op::Read) {
      Bytes out(16, kUnset);
      EXPECT_EQ(ReadFruData(out.data(), 0, 16), 0);
      EXPECT_EQ(out, Bytes(16, kUnset));
      cmd = kReadFruData;
    } else {
      BYTE d[3] = {1, 2, 3};
      EXPECT_EQ(WriteFruData(d, 0, 3), 0);
      cmd = kWriteFruData;
    }
    ASSERT_EQ(bmc.Commands().size(), 1u);
    EXPECT_EQ(bmc.Commands()[0].completionCode, c.expectedCode);
    // The data would pass by itself in the rows with a forced code, so this kind shows that the
    // code was what failed the command.
    EXPECT_EQ(g_Session.LastRequest.Kind, FRU_FAIL_COMPLETION);
    EXPECT_EQ(g_Session.LastRequest.CompletionCode, c.expectedCode);
    EXPECT_EQ(g_Session.LastRequest.Cmd, cmd);
  }
}

// An answer with as many data bytes as the command's capacity fails in the
// transport (the buffer is full before the answer ends).
TEST_F(FruAnswers, AnswerFillingTheCapacityFailsInTheTransport) {
  enum class Op { Info, Read, Write };
  const Op ops[] = {Op::Info, Op::Read, Op::Write};
  for (Op op : ops) {
    SCOPED_TRACE(int(op));
    Renew();
    bmc.devices[0] = Area(512, 0);
    bmc.faults.answers.push_back(Extra(0, {0x00})); // 4, 1 + 64 + 1, 2 data bytes
    if (op == Op::Info) {
      FruInvAreaInfoResStruc_T info = kUnsetInfo;
      EXPECT_EQ(GetFruInventoryAreaInfo(&info), 0);
      EXPECT_EQ(info, kUnsetInfo);
    } else if (op == Op::Read) {
      // The read must ask for the full 64 bytes to reach the capacity. In
      // ReadCopiesOnlyWhatArrivedAndFits, a read of 16 with one byte too many gets through the
      // transport and fails later, on its Count.
      Bytes out(64, kUnset);
      EXPECT_EQ(ReadFruData(out.data(), 0, 64), 0);
      EXPECT_EQ(out, Bytes(64, kUnset));
    } else {
      BYTE d[3] = {1, 2, 3};
      EXPECT_EQ(WriteFruData(d, 0x0010, 3), 0);
    }
    EXPECT_EQ(g_Session.LastRequest.Kind, FRU_FAIL_TRANSPORT);
    // The code tells a full buffer from the other ways an exchange can fail, which share
    // FRU_FAIL_TRANSPORT.
    EXPECT_EQ(KcsRecordInUse()->LastFailure.Code, DWORD(KCS_BUFFER_FULL));
  }
}

TEST_F(FruAnswers, SendTimedImbpRequestReportsTheAnswerData) {
  struct Case {
    std::vector<sim::AnswerFault> faults;
    ACCESN_STATUS status;
  };
  // A write is answered with one data byte, its count. The extra byte makes two, which fills the
  // capacity of 2 given below and turns the result into an error.
  const Case cases[] = {{{}, ACCESN_OK}, {{Extra(0, {0x00})}, ACCESN_ERROR}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    Renew();
    bmc.devices[0] = Area(512, 0);
    bmc.faults.answers = c.faults;
    BYTE reqData[6] = {0x00, 0x10, 0x00, 0xD0, 0xD1, 0xD2};
    SystemIfcReq_T req = {kWriteFruData, 0x20, 0, kNetFnStorage, 0, reqData, 6};
    BYTE res[8];
    memset(res, kUnset, sizeof res);
    // On entry this is the capacity, one more than the answer needs; on success it comes back as
    // the number of data bytes, 1.
    INT16 resLen = 2;
    BYTE cc = kUnset;
    EXPECT_EQ(SendTimedImbpRequest(&req, res, &resLen, &cc), c.status);
    ASSERT_EQ(bmc.Commands().size(), 1u);
    // Checked in both rows: the request arrives whole even when the exchange fails, as the fault
    // touches only the answer.
    EXPECT_EQ(bmc.Commands()[0].request, Bytes(reqData, reqData + 6));
    if (c.status == ACCESN_OK) {
      EXPECT_EQ(resLen, 1);
      EXPECT_EQ(cc, 0);
      EXPECT_EQ(res[0], 3);
      EXPECT_EQ(res[1], kUnset);
    }
  }
}

// A back end that passes every access to the simulated BMC but replaces
// chosen bytes read from the data port, for answer headers the simulator
// never sends on its own.
struct HeaderRewrite {
  sim::SimBmc *bmc = nullptr;
  // Numbers start at 0 and count reads of the data port alone, so the number of status polls in
  // between does not matter.
  std::map<int, uint8_t> replace; // data-port read number -> value
  int dataReads = 0;
  int replaced = 0;
};
// The back end is a table of plain functions with no state argument, so they find the simulator
// and the replacements through this global.
HeaderRewrite g_rewrite;

BYTE RewriteRead8(WORD port) {
  // The simulator is read even when the value is then replaced, so that it moves on to its next
  // byte as in an ordinary exchange.
  BYTE value = g_rewrite.bmc->Read(port);
  if (port == g_rewrite.bmc->DataPort()) {
    auto it = g_rewrite.replace.find(g_rewrite.dataReads++);
    if (it != g_rewrite.replace.end()) {
      value = it->second;
      ++g_rewrite.replaced;
    }
  }
  return value;
}
void RewriteWrite8(WORD port, BYTE value) { g_rewrite.bmc->Write(port, value); }
DWORD RewriteSec() { return g_rewrite.bmc->Seconds(); }
// Grants the ports without asking the simulator, so bmc.acquireCalls says nothing about runs
// through this back end.
INT16 RewriteAcquire(WORD, WORD, PortAccessError_T *) { return PORT_ACCESS_OK; }
const PlatformBackend_T kRewriteBackend = {RewriteRead8, RewriteWrite8, RewriteSec, RewriteAcquire};

TEST_F(FruAnswers, AnswerHeaderIsNotComparedWithTheRequest) {
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "Write" : "Info");
    Renew();
    bmc.devices[0] = Area(512, 0);
    // The answer's first two bytes (no byte is pending, so they are the
    // first two data-port reads): NetFn 0x07 with LUN 3, command 0x99.
    g_rewrite = HeaderRewrite{&bmc, {{0, 0x1F}, {1, 0x99}}};
    // g_rewrite has to be filled before this back end is used, as its reads, writes and clock go
    // through the bmc pointer, which is null by default. The fresh record also restarts the read
    // numbers at 0 for each round.
    PlatformSelect(&kRewriteBackend);
    if (write) {
      BYTE d[3] = {1, 2, 3};
      EXPECT_EQ(WriteFruData(d, 0x0010, 3), 1);
    } else {
      FruInvAreaInfoResStruc_T info = kUnsetInfo;
      EXPECT_EQ(GetFruInventoryAreaInfo(&info), 1);
      EXPECT_EQ(info, (FruInvAreaInfoResStruc_T{0x00, 0x02, 0x00}));
    }
    // Both false header bytes were really delivered; without this check the test would also pass
    // if the replacements had never been used.
    EXPECT_EQ(g_rewrite.replaced, 2);
  }
}

} // namespace
