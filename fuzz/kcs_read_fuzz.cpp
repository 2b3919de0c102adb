// The KCS read phase and the judgement of answers, against hostile BMCs.
//
// Input: a mode byte, then the mode's fields.
//
// Mode 0, a scripted interface: data port (word), buffer size (byte), a byte
// choosing KCSReadBMCData (even) or GetMessage (odd), then the script: every
// read of the status or the data port takes the script's next byte (once it
// is used up, status reads show IBF and data reads 0), and every clock reading
// is one second later than the one before. Invariants: the result is one of
// the read phase's codes; no more bytes are stored than the buffer holds, and
// exactly the bytes read from the data port, each acknowledged with READ on the
// data port and nothing else written; the answer ends with one more data read
// (the dummy byte) only when it succeeds; GetMessage unpacks exactly that
// answer and touches the caller's buffer only on success.
//
// Mode 1, fuzzed answer frames: the simulated BMC takes the request as usual
// and answers with the input's frame in place of its own. Fields: command
// (byte: Get FRU Inventory Area Info, Read FRU Data, Write FRU Data), count
// (byte, 1 to 64), offset (word), then the frame. Invariants: a request
// succeeds exactly when the frame is a well-formed successful answer of the
// right size, and what it hands back is what the frame says.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "platform/backend.h"
#include "sim_faults.h"
#include "transports/FRU.h"
#include "transports/kcs/KCS.h"

namespace {

// --- Mode 0: a scripted port back end --------------------------------------

struct Script {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  uint32_t now = 0;
  uint16_t dataPort = 0, cmdPort = 0;
  std::vector<uint8_t> dataReads;
  std::vector<uint8_t> dataWrites;
  size_t otherAccesses = 0; // command writes, or any access to another port
};
Script g_script;

BYTE ScriptRead8(WORD port) {
  Script &s = g_script;
  if (port != s.dataPort && port != s.cmdPort) {
    ++s.otherAccesses;
    return 0xFF;
  }
  const bool more = s.pos < s.bytes.size();
  BYTE value = more ? s.bytes[s.pos++] : 0;
  if (port == s.cmdPort)
    return more ? value : static_cast<BYTE>(IBF);
  s.dataReads.push_back(value);
  return value;
}
void ScriptWrite8(WORD port, BYTE value) {
  if (port == g_script.dataPort)
    g_script.dataWrites.push_back(value);
  else
    ++g_script.otherAccesses;
}
DWORD ScriptSec(void) { return g_script.now++; }
INT16 ScriptAcquire(WORD, WORD, PortAccessError_T *) { return PORT_ACCESS_OK; }
const PlatformBackend_T kScripted = {ScriptRead8, ScriptWrite8, ScriptSec, ScriptAcquire};

void ScriptedReadPhase(fuzz::Input &in) {
  KcsReset();
  g_script = Script{};
  g_script.dataPort = in.Word();
  g_script.cmdPort = static_cast<uint16_t>(g_script.dataPort + 1);
  KCS_BMC_DATA = KCS_BASE_ADDRESS = g_script.dataPort;
  KCS_BMC_CMD_STATUS = KCS_CMD_STATUS_ADDRESS = g_script.cmdPort;
  const size_t bufSize = in.Byte();
  const bool unpack = in.Bit();
  g_script.bytes = in.Rest();
  PlatformSelect(&kScripted);

  // Buffers of exactly the size given, so that a write past one shows.
  std::vector<uint8_t> buf(bufSize == 0 ? 1 : bufSize, 0xEE);
  if (!unpack) {
    DWORD numRead = 0xDEADBEEF;
    DWORD r =
        KCSReadBMCData(bufSize == 0 ? nullptr : buf.data(), static_cast<DWORD>(bufSize), &numRead);
    const Script &s = g_script;
    FUZZ_REQUIRE(r == KCS_OK || r == KCS_BUFFER_FULL || r == KCS_TIMED_OUT || r == KCS_ERROR);
    FUZZ_REQUIRE(numRead <= bufSize);
    FUZZ_REQUIRE(r != KCS_OK || numRead < bufSize);
    FUZZ_REQUIRE(r != KCS_BUFFER_FULL || numRead == bufSize);
    FUZZ_REQUIRE(r == KCS_OK || KcsRecordInUse()->LastFailure.Code == r);
    FUZZ_REQUIRE(s.otherAccesses == 0);
    FUZZ_REQUIRE(s.dataWrites.size() == numRead);
    FUZZ_REQUIRE(
        std::all_of(s.dataWrites.begin(), s.dataWrites.end(), [](uint8_t v) { return v == READ; }));
    FUZZ_REQUIRE(s.dataReads.size() == numRead + (r == KCS_OK ? 1 : 0));
    FUZZ_REQUIRE(std::equal(s.dataReads.begin(), s.dataReads.begin() + numRead, buf.begin()));
  } else {
    BYTE netFn = 0, lun = 0, cmd = 0, cc = 0;
    DWORD dataLen = static_cast<DWORD>(bufSize);
    const std::vector<uint8_t> before = buf;
    DWORD r = GetMessage(&netFn, &lun, &cmd, &cc, buf.data(), &dataLen);
    const Script &s = g_script;
    FUZZ_REQUIRE(s.otherAccesses == 0);
    if (r != KCS_OK) {
      FUZZ_REQUIRE(buf == before);
    } else {
      // The answer is every data byte read but the closing dummy byte.
      FUZZ_REQUIRE(!s.dataReads.empty());
      const size_t answer = s.dataReads.size() - 1;
      FUZZ_REQUIRE(answer >= 3);
      FUZZ_REQUIRE(dataLen == answer - 3 && dataLen <= bufSize);
      FUZZ_REQUIRE(netFn == (s.dataReads[0] >> 2) && lun == (s.dataReads[0] & 3));
      FUZZ_REQUIRE(cmd == s.dataReads[1] && cc == s.dataReads[2]);
      FUZZ_REQUIRE(std::equal(buf.begin(), buf.begin() + dataLen, s.dataReads.begin() + 3));
      FUZZ_REQUIRE(s.dataWrites.size() == answer);
    }
  }
  PlatformSelect(nullptr);
}

// --- Mode 1: the simulated BMC answering with a fuzzed frame ----------------

void FuzzedAnswer(fuzz::Input &in) {
  KcsReset();
  FruReset();
  sim::SimBmc bmc;
  bmc.logPorts = false;
  bmc.devices[0] = std::vector<uint8_t>(256, 0x11);
  const int which = in.Byte() % 3;
  const BYTE count = static_cast<BYTE>(1 + in.Byte() % FRU_MAX_TRANSFER);
  const WORD offset = in.Word();
  const std::vector<uint8_t> frame = in.Rest();
  sim::AnswerFault drop, replace;
  drop.truncateTo = 0;
  replace.extra = frame;
  bmc.faults.answers = {drop, replace};
  sim::UseSimBmc(bmc);

  const size_t n = frame.size();
  const bool headerOk = n >= 3 && frame[2] == 0;
  bool succeeded;
  if (which == 0) {
    FruInvAreaInfoResStruc_T info;
    std::memset(&info, 0x5C, sizeof info);
    INT16 ok = GetFruInventoryAreaInfo(&info);
    // Capacity 4: an answer of header and 3 data bytes is the only one taken
    // (a fourth data byte would fill the buffer).
    const bool expected = headerOk && n == 6;
    FUZZ_REQUIRE(ok == (expected ? 1 : 0));
    succeeded = ok != 0;
    if (ok)
      FUZZ_REQUIRE(info.FruSizeLSB == frame[3] && info.FruSizeMSB == frame[4] &&
                   info.AccessMethod == frame[5]);
  } else if (which == 1) {
    std::vector<uint8_t> out(count, 0x77);
    BYTE got = ReadFruData(out.data(), offset, count);
    // Header, count byte, at most 64 data bytes; the count must name bytes
    // that were asked for and arrived.
    const bool expected = headerOk && n >= 4 && n <= 3 + 1 + FRU_MAX_TRANSFER && frame[3] >= 1 &&
                          frame[3] <= count && frame[3] <= n - 4;
    FUZZ_REQUIRE((got != 0) == expected);
    succeeded = got != 0;
    if (got != 0) {
      FUZZ_REQUIRE(got == frame[3]);
      FUZZ_REQUIRE(std::equal(out.begin(), out.begin() + got, frame.begin() + 4));
      FUZZ_REQUIRE(std::all_of(out.begin() + got, out.end(), [](uint8_t v) { return v == 0x77; }));
    } else {
      FUZZ_REQUIRE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0x77; }));
    }
  } else {
    std::vector<uint8_t> data(count, 0x33);
    INT16 ok = WriteFruData(data.data(), offset, count);
    // Capacity 2: header and the count byte, and the count is what was sent.
    const bool expected = headerOk && n == 4 && frame[3] == count;
    FUZZ_REQUIRE(ok == (expected ? 1 : 0));
    succeeded = ok != 0;
  }
  // Every failure leaves its kind for the reason line; a success none.
  FUZZ_REQUIRE(succeeded == (g_Session.LastRequest.Kind == FRU_FAIL_NONE));
  // A Read or Write FRU Data answered "FRU device busy" (an answer that fits
  // the capacity) is tried again, up to FRU_BUSY_TRIES times in all (the
  // same answer each time here).
  const size_t capacity = which == 1 ? READ_FRU_CAPACITY : WRITE_FRU_CAPACITY;
  const bool busy = which != 0 && n >= 3 && n < 3 + capacity && frame[2] == FRU_DEVICE_BUSY;
  FUZZ_REQUIRE(bmc.Commands().size() == (busy ? size_t(FRU_BUSY_TRIES) : 1u));
  FUZZ_REQUIRE(g_Session.LastRequest.Tries == bmc.Commands().size());
  PlatformSelect(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  if (in.Byte() % 2 == 0)
    ScriptedReadPhase(in);
  else
    FuzzedAnswer(in);
  return 0;
}
