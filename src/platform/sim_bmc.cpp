// The simulated BMC: the BMC's side of the KCS system interface (IPMI 2.0,
// KCS interface) and the FRU storage commands.
//
// Contracts beyond the header:
// - A host write latches IBF. The BMC takes the byte at once unless a fault
//   holds IBF (ibfStuck, an active Stall, ibfBusyReads); then it takes it at
//   the first status read that finds nothing holding it. Taking a byte and
//   the change of state, output register and OBF that it causes happen
//   together, so a status read never shows IBF clear with the old state. A
//   second host write before the first was taken overwrites it, as the input
//   register of real hardware does.
// - Protocol violations enter ERROR (state 0xC0): a data byte outside a write
//   or read transfer, a byte other than READ where READ is due, WRITE_END
//   outside a write, an unknown control code, a frame shorter than NetFn/LUN
//   and command, a frame longer than the BMC's input buffer. WRITE_START
//   leaves ERROR from any state.
// - GET_STATUS/ABORT follows the IPMI error exit: state WRITE; the next data
//   byte (the host sends 0x00) moves to READ with the KCS error code of the
//   latest violation in the output register (0x00 when there was none); READ
//   then ends in IDLE with the dummy byte. The tool never sends it.
// - Request data longer than a command needs is accepted and the rest ignored.
// - An AnswerFault's completion code refuses the command: a refused Write FRU
//   Data changes nothing. Its other changes apply to the answer only.
// - pendingOutput is applied at the first port access, which is the same as
//   at construction since the faults are set after the constructor.
#include "sim_bmc.h"

#include <algorithm>

namespace sim {

namespace {
// The shipped simulator of a pre-OS build keeps no logs: they are for tests
// and benchmarks, and their code would only take room there.
#if defined(VUDARIDO_FREESTANDING)
constexpr bool kLogs = false;
#else
constexpr bool kLogs = true;
#endif
} // namespace
namespace {

// Status register (IPMI 2.0, KCS status register).
constexpr uint8_t kObf = 0x01;
constexpr uint8_t kIbf = 0x02;
constexpr uint8_t kStateMask = 0xC0;
constexpr uint8_t kStateIdle = 0x00;
constexpr uint8_t kStateRead = 0x40;
constexpr uint8_t kStateWrite = 0x80;
constexpr uint8_t kStateError = 0xC0;

// Control codes.
constexpr uint8_t kGetStatusAbort = 0x60;
constexpr uint8_t kWriteStart = 0x61;
constexpr uint8_t kWriteEnd = 0x62;
constexpr uint8_t kRead = 0x68; // written to the data port

constexpr uint8_t kDummyByte = 0x00;  // closes an answer
constexpr uint8_t kAbsentByte = 0xFF; // what a read of a port without a device gives

// KCS error codes reported by GET_STATUS/ABORT.
constexpr uint8_t kKcsNoError = 0x00;
constexpr uint8_t kKcsIllegalControlCode = 0x02;
constexpr uint8_t kKcsLengthError = 0x06;

// The BMC's input buffer: NetFn/LUN, command and up to 255 data bytes. IPMI
// leaves the size to the BMC; real ones are often smaller, but no request of
// the tool comes near it.
constexpr size_t kMaxRequestFrame = 2 + 255;
constexpr size_t kMinRequestFrame = 2; // NetFn/LUN and command

// Storage commands (IPMI 2.0, FRU device commands).
constexpr uint8_t kNetFnStorage = 0x0A;
constexpr uint8_t kCmdGetFruInventoryAreaInfo = 0x10;
constexpr uint8_t kCmdReadFruData = 0x11;
constexpr uint8_t kCmdWriteFruData = 0x12;
constexpr size_t kMaxAreaSize = 0xFFFF; // the most the 16-bit size field holds

// Completion codes.
constexpr uint8_t kCcOk = 0x00;
constexpr uint8_t kCcInvalidCommand = 0xC1;
constexpr uint8_t kCcInvalidLength = 0xC7;
constexpr uint8_t kCcLengthExceeded = 0xC8;
constexpr uint8_t kCcOutOfRange = 0xCC;

constexpr size_t kHeaderSize = 3; // NetFn/LUN, command, completion code

} // namespace

SimBmc::SimBmc(uint16_t dataPort, uint16_t cmdPort) : dataPort_(dataPort), cmdPort_(cmdPort) {
  frame_.reserve(kMaxRequestFrame);
  answer_.reserve(kHeaderSize + 256);
}

void SimBmc::MovePorts(uint16_t dataPort, uint16_t cmdPort) {
  dataPort_ = dataPort;
  cmdPort_ = cmdPort;
}

uint8_t SimBmc::Read(uint16_t port) {
  Start();
  Access kind = Access::OtherRead;
  uint8_t value = kAbsentByte;
  if (port == cmdPort_) {
    kind = Access::StatusRead;
    if (!faults.absent && ibf_) {
      if (busyReadsLeft_ > 0)
        --busyReadsLeft_;
      else
        TryTake();
    }
    value = StatusRegister();
  } else if (port == dataPort_) {
    kind = Access::DataRead;
    if (!faults.absent) {
      value = output_;
      obf_ = false;
    }
  }
  Record(kind, port, value);
  return value;
}

void SimBmc::Write(uint16_t port, uint8_t value) {
  Start();
  const bool command = port == cmdPort_;
  const bool data = port == dataPort_;
  const uint64_t writeTimeUs = nowUs; // a stall runs from the write itself
  Record(command ? Access::CommandWrite
         : data  ? Access::DataWrite
                 : Access::OtherWrite,
         port, value);
  if (faults.absent || !(command || data))
    return;

  // Number the write as StateFault and Stall count it: at the host's write.
  if (command && value == kWriteStart) {
    ++requestNo_;
    writeNo_ = 0;
  } else {
    ++writeNo_;
  }
  for (const Stall &stall : faults.stalls) {
    if ((stall.request < 0 || stall.request == requestNo_) && stall.step == writeNo_)
      stallEndUs_ = std::max(stallEndUs_, writeTimeUs + stall.durationUs);
  }
  ibf_ = true;
  pendingIsCommand_ = command;
  pendingValue_ = value;
  pendingStep_ = writeNo_;
  busyReadsLeft_ = faults.ibfBusyReads;
  TryTake();
}

uint32_t SimBmc::Seconds() {
  const auto seconds = static_cast<uint32_t>(nowUs / 1000000);
  nowUs += clockStepUs;
  ++clockReads;
  return seconds;
}

void SimBmc::ClearLog() {
  log_.clear();
  commands_.clear();
}

size_t SimBmc::PortWrites() const {
  return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), [](const PortEvent &e) {
    return e.kind == Access::CommandWrite || e.kind == Access::DataWrite;
  }));
}

uint8_t SimBmc::StatusRegister() const {
  if (faults.absent)
    return kAbsentByte;
  uint8_t status = StateBits();
  if (ibf_ || faults.ibfStuck)
    status |= kIbf;
  if (obf_ || (!started_ && faults.pendingOutput))
    status |= kObf;
  return status;
}

void SimBmc::Start() {
  if (started_)
    return;
  started_ = true;
  if (faults.pendingOutput)
    PutOutput(*faults.pendingOutput);
}

// Takes the latched host write unless a fault still holds IBF. The busy-read
// count is spent by status reads, not here.
void SimBmc::TryTake() {
  if (!ibf_ || faults.ibfStuck || nowUs < stallEndUs_ || busyReadsLeft_ > 0)
    return;
  ibf_ = false;
  if (pendingIsCommand_)
    TakeControl(pendingValue_);
  else
    TakeData(pendingValue_);
  ApplyStateFaults(Phase::Write, pendingStep_);
}

void SimBmc::TakeControl(uint8_t code) {
  switch (code) {
  case kWriteStart:
    mode_ = Mode::Writing;
    frame_.clear();
    stateOverride_.reset();
    errorCode_ = kKcsNoError;
    break;
  case kWriteEnd:
    if (mode_ == Mode::Writing)
      mode_ = Mode::WriteEnd;
    else
      Fail(kKcsIllegalControlCode);
    break;
  case kGetStatusAbort:
    mode_ = Mode::AbortWait;
    frame_.clear();
    break;
  default:
    Fail(kKcsIllegalControlCode);
    break;
  }
}

void SimBmc::TakeData(uint8_t value) {
  switch (mode_) {
  case Mode::Writing:
  case Mode::WriteEnd:
    if (frame_.size() == kMaxRequestFrame) {
      Fail(kKcsLengthError);
      return;
    }
    frame_.push_back(value);
    if (mode_ == Mode::WriteEnd) {
      if (frame_.size() < kMinRequestFrame)
        Fail(kKcsLengthError);
      else
        Serve();
    }
    break;
  case Mode::Reading:
    if (value != kRead) {
      Fail(kKcsIllegalControlCode);
      return;
    }
    ++readAcks_;
    NextAnswerByte();
    ApplyStateFaults(Phase::Read, readAcks_);
    break;
  case Mode::AbortWait:
    mode_ = Mode::AbortStatus;
    PutOutput(errorCode_);
    break;
  case Mode::AbortStatus:
    if (value != kRead) {
      Fail(kKcsIllegalControlCode);
      return;
    }
    mode_ = Mode::Idle;
    PutOutput(kDummyByte);
    break;
  case Mode::Idle:
  case Mode::Error:
    Fail(kKcsIllegalControlCode);
    break;
  }
}

void SimBmc::Fail(uint8_t errorCode) {
  mode_ = Mode::Error;
  errorCode_ = errorCode;
  frame_.clear();
}

// Processes the complete request frame into answer_ and starts the read
// transfer with its first byte.
void SimBmc::Serve() {
  Answer();
  answerPos_ = 0;
  readAcks_ = 0;
  NextAnswerByte();
  ApplyStateFaults(Phase::Read, 0);
}

std::vector<uint8_t> SimBmc::ServeMessage(uint8_t netFn, uint8_t lun, uint8_t cmd,
                                          const std::vector<uint8_t> &request) {
  frame_.assign({static_cast<uint8_t>((netFn << 2) | (lun & 0x03)), cmd});
  frame_.insert(frame_.end(), request.begin(), request.end());
  Answer();
  return answer_;
}

// Builds answer_ for the request in frame_, faults applied, and logs the command.
void SimBmc::Answer() {
  const uint8_t netFn = frame_[0] >> 2;
  const uint8_t lun = frame_[0] & 0x03;
  const uint8_t cmd = frame_[1];
  const uint8_t *req = frame_.data() + kMinRequestFrame;
  const size_t len = frame_.size() - kMinRequestFrame;

  answer_.clear();
  answer_.push_back(static_cast<uint8_t>(((netFn | 1) << 2) | lun));
  answer_.push_back(cmd);
  answer_.push_back(kCcOk);
  // A completion code fault is a refusal: the command is not carried out.
  int refusal = -1;
  for (const AnswerFault &fault : faults.answers) {
    if ((fault.command < 0 || fault.command == served_) && fault.completionCode >= 0)
      refusal = fault.completionCode;
  }
  const uint8_t code = refusal >= 0             ? static_cast<uint8_t>(refusal)
                       : netFn == kNetFnStorage ? ServeStorage(cmd, req, len)
                                                : kCcInvalidCommand;
  if (code != kCcOk)
    answer_.resize(kHeaderSize);
  answer_[2] = code;

  for (const AnswerFault &fault : faults.answers) {
    if (fault.command < 0 || fault.command == served_)
      ApplyAnswerFault(fault);
  }
  ++served_;

  if (kLogs && logCommands) {
    ServedCommand served{netFn, lun, cmd, std::vector<uint8_t>(req, req + len), code, {}};
    if (answer_.size() >= kHeaderSize) {
      served.completionCode = answer_[2];
      served.response.assign(answer_.begin() + kHeaderSize, answer_.end());
    }
    commands_.push_back(std::move(served));
  }
  if (onServed)
    onServed(served_ - 1);
}

// Serves one Storage command; appends its answer data to answer_ and returns
// the completion code (the caller drops the data of a failed command).
uint8_t SimBmc::ServeStorage(uint8_t cmd, const uint8_t *req, size_t len) {
  if (cmd != kCmdGetFruInventoryAreaInfo && cmd != kCmdReadFruData && cmd != kCmdWriteFruData)
    return kCcInvalidCommand;
  if (len < 1)
    return kCcInvalidLength;
  const auto device = devices.find(req[0]);

  if (cmd == kCmdGetFruInventoryAreaInfo) {
    if (device == devices.end())
      return kCcOutOfRange;
    const size_t size = std::min(device->second.size(), kMaxAreaSize);
    answer_.push_back(static_cast<uint8_t>(size & 0xFF));
    answer_.push_back(static_cast<uint8_t>(size >> 8));
    answer_.push_back(accessMethod);
    return kCcOk;
  }

  const size_t needed = cmd == kCmdReadFruData ? 4 : 3; // device, offset LSB/MSB[, count]
  if (len < needed)
    return kCcInvalidLength;
  if (device == devices.end())
    return kCcOutOfRange;
  std::vector<uint8_t> &area = device->second;
  const size_t offset = req[1] | (req[2] << 8);

  if (cmd == kCmdReadFruData) {
    const int count = req[3];
    if (count > faults.maxReadCount)
      return kCcLengthExceeded;
    if (offset >= area.size())
      return kCcOutOfRange;
    int carried = count;
    if (faults.shortReadBy > 0 && count > 0)
      carried = std::max(1, count - faults.shortReadBy);
    const size_t n = std::min(static_cast<size_t>(carried), area.size() - offset);
    answer_.push_back(static_cast<uint8_t>(n));
    const size_t first = answer_.size();
    answer_.insert(answer_.end(), area.begin() + offset, area.begin() + offset + n);
    if (faults.flakyOffset >= 0) {
      const auto flaky = static_cast<size_t>(faults.flakyOffset);
      if (flaky >= offset && flaky < offset + n && ++flakyReadsSeen_ == faults.flakyRead)
        answer_[first + (flaky - offset)] ^= faults.flakyXor;
    }
    return kCcOk;
  }

  // Write FRU Data: all or nothing.
  const size_t n = len - 3;
  if (n > static_cast<size_t>(faults.maxWriteCount))
    return faults.writeRefusalCode;
  if (offset >= area.size() || n > area.size() - offset)
    return kCcOutOfRange;
  std::copy(req + 3, req + len, area.begin() + offset);
  if (faults.corruptOffset >= 0) {
    const auto corrupt = static_cast<size_t>(faults.corruptOffset);
    if (corrupt >= offset && corrupt < offset + n)
      area[corrupt] ^= faults.corruptXor;
  }
  answer_.push_back(static_cast<uint8_t>(n));
  return kCcOk;
}

// The completion code of a fault has been applied by Serve already.
void SimBmc::ApplyAnswerFault(const AnswerFault &fault) {
  // An earlier fault may have cut the answer below its header.
  const uint8_t netFn = answer_.size() > 0 ? answer_[0] >> 2 : 0;
  const uint8_t cmd = answer_.size() > 1 ? answer_[1] : 0;
  if (fault.countField >= 0 && netFn == (kNetFnStorage | 1) &&
      (cmd == kCmdReadFruData || cmd == kCmdWriteFruData) && answer_.size() > kHeaderSize)
    answer_[kHeaderSize] = static_cast<uint8_t>(fault.countField);
  answer_.insert(answer_.end(), fault.extra.begin(), fault.extra.end());
  if (fault.truncateTo >= 0 && answer_.size() > static_cast<size_t>(fault.truncateTo))
    answer_.resize(static_cast<size_t>(fault.truncateTo));
}

// IPMI 2.0, KCS read transfer: the next answer byte, or IDLE and the dummy
// byte once the answer is exhausted.
void SimBmc::NextAnswerByte() {
  if (answerPos_ < answer_.size()) {
    mode_ = Mode::Reading;
    PutOutput(answer_[answerPos_++]);
  } else {
    mode_ = Mode::Idle;
    PutOutput(kDummyByte);
  }
}

void SimBmc::PutOutput(uint8_t value) {
  output_ = value;
  obf_ = true;
}

void SimBmc::ApplyStateFaults(Phase phase, int step) {
  if (requestNo_ < 0)
    return;
  for (const StateFault &fault : faults.states) {
    if (fault.phase == phase && fault.step == step &&
        (fault.request < 0 || fault.request == requestNo_))
      stateOverride_ = static_cast<uint8_t>(fault.state & kStateMask);
  }
}

// Logs the access and charges its virtual cost.
void SimBmc::Record(Access kind, uint16_t port, uint8_t value) {
  if (kLogs && logPorts)
    log_.push_back(PortEvent{kind, port, value, nowUs});
  nowUs += accessCostUs;
}

uint8_t SimBmc::StateBits() const {
  if (stateOverride_)
    return *stateOverride_;
  switch (mode_) {
  case Mode::Idle:
    return kStateIdle;
  case Mode::Writing:
  case Mode::WriteEnd:
  case Mode::AbortWait:
    return kStateWrite;
  case Mode::Reading:
  case Mode::AbortStatus:
    return kStateRead;
  case Mode::Error:
    break;
  }
  return kStateError;
}

namespace {

SimBmc *g_sim = nullptr; // the BMC behind the back end below

BYTE SimRead8(WORD port) { return g_sim->Read(port); }
void SimWrite8(WORD port, BYTE value) { g_sim->Write(port, value); }
DWORD SimSec() { return g_sim->Seconds(); }

INT16 SimAcquire(WORD dataPort, WORD cmdPort, PortAccessError_T *pError) {
  ++g_sim->acquireCalls;
  if (g_sim->acquireError.result != PORT_ACCESS_OK) {
    if (pError != nullptr)
      *pError = g_sim->acquireError;
    return g_sim->acquireError.result;
  }
  if (g_sim->bindPortsOnAcquire)
    g_sim->MovePorts(dataPort, cmdPort);
  return PORT_ACCESS_OK;
}

const PlatformBackend_T kSimBackend = {SimRead8, SimWrite8, SimSec, SimAcquire};

} // namespace

const PlatformBackend_T *UseSimBmc(SimBmc &bmc) {
  g_sim = &bmc;
  PlatformSelect(&kSimBackend);
  return &kSimBackend;
}

} // namespace sim
