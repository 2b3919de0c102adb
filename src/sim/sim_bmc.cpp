// The simulated BMC: the BMC's side of the KCS system interface (IPMI 2.0,
// KCS interface) and the FRU storage commands.
//
// Contracts beyond the header:
// - A host write latches IBF. The BMC takes the byte at once unless a layer
//   holds IBF (HoldsIbf, HoldOnStatusRead); then it takes it at the first
//   status read that finds nothing holding it. Taking a byte and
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
// - A layer's Refusal refuses the command: a refused Write FRU Data changes
//   nothing. What OnAnswer changes applies to the answer only.
#include "sim/sim_bmc.h"
#include "builds.h"

#include "checksum.h"

#include <algorithm>

namespace sim {

namespace {

using namespace wire;

// Status register (IPMI 2.0, KCS status register).
constexpr uint8_t kStateIdle = 0x00;
constexpr uint8_t kStateRead = 0x40;
constexpr uint8_t kStateWrite = 0x80;
constexpr uint8_t kStateError = 0xC0;

// Control codes.
constexpr uint8_t kGetStatusAbort = 0x60;
constexpr uint8_t kWriteEnd = 0x62;
constexpr uint8_t kRead = 0x68; // written to the data port

constexpr uint8_t kDummyByte = 0x00; // closes an answer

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
constexpr uint8_t kCmdGetFruInventoryAreaInfo = 0x10;
constexpr size_t kMaxAreaSize = 0xFFFF; // the most the 16-bit size field holds
// The SDR repository commands (sim_sdr.cpp serves them).
constexpr bool IsSdrCommand(uint8_t cmd) { return cmd == 0x20 || cmd == 0x22 || cmd == 0x23; }

// Application commands of message bridging (IPMI 2.0).
constexpr uint8_t kNetFnApp = 0x06;
constexpr uint8_t kCmdClearMessageFlags = 0x30;
constexpr uint8_t kCmdGetMessageFlags = 0x31;
constexpr uint8_t kCmdGetMessage = 0x33;
constexpr uint8_t kCmdSendMessage = 0x34;
constexpr uint8_t kTrackingBits = 0xC0; // Send Message: bits 7:6 of the channel byte
constexpr uint8_t kChannelBits = 0x0F;
constexpr uint8_t kFlagMessageWaiting = 0x01; // also Clear Message Flags: the receive queue
constexpr uint8_t kBmcAddress = 0x20;
constexpr uint8_t kSmsLun = 0x02;          // system software's LUN at the BMC
constexpr size_t kIpmbRequestOverhead = 7; // frame bytes around a request's data
constexpr size_t kQueueSlots = 8;          // the receive message queue
constexpr uint8_t kPrivilegeAdmin = 0x40;  // Get Message: inferred privilege (bits 7:4)

// Completion codes.
constexpr uint8_t kCcOk = 0x00;
constexpr uint8_t kCcInvalidCommand = 0xC1;
constexpr uint8_t kCcInvalidLength = 0xC7;
constexpr uint8_t kCcLengthExceeded = 0xC8;
constexpr uint8_t kCcOutOfRange = 0xCC;
constexpr uint8_t kCcFruBusy = 0x81;    // Read/Write FRU Data: FRU device busy
constexpr uint8_t kCcQueueEmpty = 0x80; // Get Message: no message waits
constexpr uint8_t kCcNakOnWrite = 0x83; // Send Message: no controller took the frame
constexpr uint8_t kCcInvalidField = 0xCC;

} // namespace

BmcCore::BmcCore(uint16_t dataPort, uint16_t cmdPort) : dataPort_(dataPort), cmdPort_(cmdPort) {
  frame_.reserve(kMaxRequestFrame);
  answer_.reserve(kHeaderSize + 256);
}

void BmcCore::MovePorts(uint16_t dataPort, uint16_t cmdPort) {
  dataPort_ = dataPort;
  cmdPort_ = cmdPort;
}

uint8_t BmcCore::Read(uint16_t port) {
  Start();
  Access kind = Access::OtherRead;
  uint8_t value = kAbsentByte;
  if (port == cmdPort_) {
    kind = Access::StatusRead;
    if (!Absent() && ibf_ && !HoldOnStatusRead())
      TryTake();
    value = StatusRegister();
  } else if (port == dataPort_) {
    kind = Access::DataRead;
    if (!Absent()) {
      value = output_;
      obf_ = false;
    }
  }
  OnAccess(kind, port, value);
  return value;
}

void BmcCore::Write(uint16_t port, uint8_t value) {
  Start();
  const bool command = port == cmdPort_;
  const bool data = port == dataPort_;
  const uint64_t writeTimeUs = nowUs; // a stall runs from the write itself
  OnAccess(command ? Access::CommandWrite
           : data  ? Access::DataWrite
                   : Access::OtherWrite,
           port, value);
  if (Absent() || !(command || data))
    return;
  OnHostWrite(command, value, writeTimeUs);
  ibf_ = true;
  pendingIsCommand_ = command;
  pendingValue_ = value;
  TryTake();
}

uint32_t BmcCore::Seconds() {
  const auto seconds = static_cast<uint32_t>(nowUs / 1000000);
  nowUs += clockStepUs;
  ++clockReads;
  return seconds;
}

INT16 BmcCore::Acquire(uint16_t dataPort, uint16_t cmdPort, PortAccessError_T *) {
  if (bindPortsOnAcquire)
    MovePorts(dataPort, cmdPort);
  return PORT_ACCESS_OK;
}

uint8_t BmcCore::StatusRegister() const {
  uint8_t status = StateBits();
  if (ibf_)
    status |= kIbf;
  if (obf_)
    status |= kObf;
  return Shown(status);
}

void BmcCore::Start() {
  if (started_)
    return;
  started_ = true;
  OnStart();
}

// Takes the latched host write unless a layer still holds IBF.
void BmcCore::TryTake() {
  if (!ibf_ || HoldsIbf())
    return;
  ibf_ = false;
  if (pendingIsCommand_)
    TakeControl(pendingValue_);
  else
    TakeData(pendingValue_);
  OnTaken(pendingIsCommand_, pendingValue_);
}

void BmcCore::TakeControl(uint8_t code) {
  switch (code) {
  case kWriteStart:
    mode_ = Mode::Writing;
    frame_.clear();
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

void BmcCore::TakeData(uint8_t value) {
  switch (mode_) {
  case Mode::Writing:
  case Mode::WriteEnd:
    if (frame_.size() == kMaxRequestFrame) {
      Fail(kKcsLengthError);
      return;
    }
    // Every byte goes in as a temporary, here and below: one push of the
    // vector's in the code (the DOS build's code segment is tight).
    frame_.push_back(static_cast<uint8_t>(value));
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
    NextAnswerByte();
    OnReadAck();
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

void BmcCore::Fail(uint8_t errorCode) {
  mode_ = Mode::Error;
  errorCode_ = errorCode;
  frame_.clear();
}

// Processes the complete request frame into answer_ and starts the read
// transfer with its first byte.
void BmcCore::Serve() {
  Answer();
  answerPos_ = 0;
  NextAnswerByte();
  OnAnswerStarted();
}

std::vector<uint8_t> BmcCore::ServeMessage(uint8_t netFn, uint8_t lun, uint8_t cmd,
                                           const std::vector<uint8_t> &request) {
  frame_.assign({static_cast<uint8_t>((netFn << 2) | (lun & 0x03)), cmd});
  frame_.insert(frame_.end(), request.begin(), request.end());
  Answer();
  return answer_;
}

// Builds answer_ for the request in frame_ and hands it to OnAnswer.
void BmcCore::Answer() {
  const uint8_t netFn = frame_[0] >> 2;
  const uint8_t lun = frame_[0] & 0x03;
  const uint8_t cmd = frame_[1];
  const uint8_t *req = frame_.data() + kMinRequestFrame;
  const size_t len = frame_.size() - kMinRequestFrame;

  answer_.clear();
  answer_.push_back(static_cast<uint8_t>(((netFn | 1) << 2) | lun));
  answer_.push_back(static_cast<uint8_t>(cmd));
  answer_.push_back(static_cast<uint8_t>(kCcOk));
  // A refusal: the command is not carried out.
  const int refusal = Refusal();
  const uint8_t code = refusal >= 0 ? static_cast<uint8_t>(refusal)
#if BUILD_HAS(BUILDS_WITH_BOX)
                       : netFn == kNetFnStorage && IsSdrCommand(cmd) ? ServeSdr(cmd, req, len)
#endif
                       : netFn == kNetFnStorage ? ServeStorage(devices, cmd, req, len, answer_)
#if BUILD_HAS(BUILDS_WITH_IPMB)
                       : netFn == kNetFnApp ? ServeApp(cmd, req, len)
#endif
                                            : kCcInvalidCommand;
  if (code != kCcOk)
    answer_.resize(kHeaderSize);
  answer_[2] = code;
  OnAnswer(answer_, netFn, lun, cmd, req, len);
}

#if BUILD_HAS(BUILDS_WITH_IPMB)
DeviceTable &BmcCore::SatelliteDevices(uint8_t address, uint8_t channel) {
  Satellite *p = FindSatellite(address, channel);
  if (p != nullptr)
    return p->devices;
  for (Satellite &slot : satellites_)
    if (slot.address == 0) {
      slot.address = address;
      slot.channel = channel;
      return slot.devices;
    }
  std::abort(); // more controllers than the simulator holds
}

Satellite *BmcCore::FindSatellite(uint8_t address, uint8_t channel) {
  for (Satellite &slot : satellites_)
    if (slot.address == address && slot.address != 0 && slot.channel == channel)
      return &slot;
  return nullptr;
}

void BmcCore::QueueAnswer(uint8_t channel, const std::vector<uint8_t> &frame, uint64_t delayUs) {
  if (queue_.size() == kQueueSlots || frame.empty() || delayUs == UINT64_MAX)
    return;
  Queued q{nowUs + delayUs, {static_cast<uint8_t>(kPrivilegeAdmin | channel)}};
  // Get Message hands the frame without its first byte (the BMC's own address).
  q.message.insert(q.message.end(), frame.begin() + 1, frame.end());
  queue_.push_back(q);
}

bool BmcCore::MessageReady() const {
  for (const Queued &q : queue_)
    if (q.readyUs <= nowUs)
      return true;
  return false;
}

// Get Message Flags, Get Message and Send Message; the answer data goes to
// answer_.
uint8_t BmcCore::ServeApp(uint8_t cmd, const uint8_t *req, size_t len) {
  if (cmd == kCmdGetMessageFlags) {
    answer_.push_back(MessageReady() ? kFlagMessageWaiting : 0);
    return kCcOk;
  }
  if (cmd == kCmdClearMessageFlags) {
    if (len >= 1 && (req[0] & kFlagMessageWaiting) != 0)
      queue_.clear();
    return kCcOk;
  }
  if (cmd == kCmdGetMessage) {
    for (size_t k = 0; k < queue_.size(); k++)
      if (queue_[k].readyUs <= nowUs) {
        const int refusal = GetMessageRefusal(queue_[k].message.size());
        if (refusal >= 0)
          return static_cast<uint8_t>(refusal); // and the message stays where it is
        answer_.insert(answer_.end(), queue_[k].message.begin(), queue_[k].message.end());
        queue_.erase(queue_.begin() + static_cast<long>(k));
        return kCcOk;
      }
    return kCcQueueEmpty;
  }
  if (cmd == kCmdSendMessage)
    return PassOn(req, len);
  return kCcInvalidCommand;
}

// Send Message from the system interface: the IPMB frame goes to the
// controller it names, whose answer goes into the receive message queue when
// it is addressed to the system software's LUN at the BMC. A controller drops
// a frame with a wrong checksum, as one on a real bus does.
uint8_t BmcCore::PassOn(const uint8_t *req, size_t len) {
  if (len < 1 + kIpmbRequestOverhead)
    return kCcInvalidLength;
  // This BMC does not track requests from its system interface.
  if ((req[0] & kTrackingBits) != 0)
    return kCcInvalidField;
  const uint8_t channel = req[0] & kChannelBits;
  const uint8_t *frame = req + 1;
  const size_t n = len - 1;
  Satellite *target = FindSatellite(frame[0], channel);
  if (target == nullptr)
    return kCcNakOnWrite;
  if (ZeroChecksum(frame, 2) != frame[2] || ZeroChecksum(frame + 3, n - 4) != frame[n - 1])
    return kCcOk;
  const uint8_t netFn = frame[1] >> 2;
  const uint8_t rqSa = frame[3];
  std::vector<uint8_t> data;
  const uint8_t code = netFn == kNetFnStorage ? ServeStorage(target->devices, frame[5], frame + 6,
                                                             n - kIpmbRequestOverhead, data)
                                              : kCcInvalidCommand;
  if (code != kCcOk)
    data.clear();
  std::vector<uint8_t> answer = {rqSa,
                                 static_cast<uint8_t>(((netFn | 1) << 2) | (frame[4] & 0x03)),
                                 0,
                                 target->address,
                                 static_cast<uint8_t>((frame[4] & 0xFC) | (frame[1] & 0x03)),
                                 frame[5],
                                 code};
  answer[2] = ZeroChecksum(answer.data(), 2);
  answer.insert(answer.end(), data.begin(), data.end());
  answer.push_back(ZeroChecksum(answer.data() + 3, answer.size() - 3));
  uint64_t delayUs = 0;
  OnBridgedAnswer(answer, &delayUs);
  // An answer to another address, or to another LUN of the BMC, is not the
  // system software's.
  if (rqSa == kBmcAddress && (frame[4] & 0x03) == kSmsLun)
    QueueAnswer(channel, answer, delayUs);
  return kCcOk;
}

#endif

// Serves one Storage command of the devices in table; appends its answer
// data to out and returns the completion code (the caller drops the data of
// a failed command).
uint8_t BmcCore::ServeStorage(DeviceTable &table, uint8_t cmd, const uint8_t *req, size_t len,
                              std::vector<uint8_t> &out) {
  if (cmd != kCmdGetFruInventoryAreaInfo && cmd != kCmdReadFruData && cmd != kCmdWriteFruData)
    return kCcInvalidCommand;
  if (len < 1)
    return kCcInvalidLength;
  const auto device = table.find(req[0]);

  if (cmd == kCmdGetFruInventoryAreaInfo) {
    if (device == table.end())
      return kCcOutOfRange;
    const size_t size = std::min(device->second.size(), kMaxAreaSize);
    out.push_back(static_cast<uint8_t>(size & 0xFF));
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(accessMethod));
    return kCcOk;
  }

  const size_t needed = cmd == kCmdReadFruData ? 4 : 3; // device, offset LSB/MSB[, count]
  if (len < needed)
    return kCcInvalidLength;
  if (device == table.end())
    return kCcOutOfRange;
  std::vector<uint8_t> &area = device->second;
  const size_t offset = req[1] | (req[2] << 8);
  if (AnswersBusy(cmd, offset))
    return kCcFruBusy;

  if (cmd == kCmdReadFruData) {
    const int count = req[3];
    if (count > MaxReadCount())
      return kCcLengthExceeded;
    if (offset >= area.size())
      return kCcOutOfRange;
    const size_t n = std::min(static_cast<size_t>(ReadCarried(count)), area.size() - offset);
    out.push_back(static_cast<uint8_t>(n));
    const size_t first = out.size();
    out.insert(out.end(), area.begin() + offset, area.begin() + offset + n);
    OnReadData(out.data() + first, offset, n);
    return kCcOk;
  }

  // Write FRU Data: all or nothing.
  const size_t n = len - 3;
  const int refusal = WriteRefusal(n);
  if (refusal >= 0)
    return static_cast<uint8_t>(refusal);
  if (offset >= area.size() || n > area.size() - offset)
    return kCcOutOfRange;
  std::copy(req + 3, req + len, area.begin() + offset);
  OnWritten(area, offset, n);
  out.push_back(static_cast<uint8_t>(n));
  return kCcOk;
}

// IPMI 2.0, KCS read transfer: the next answer byte, or IDLE and the dummy
// byte once the answer is exhausted.
void BmcCore::NextAnswerByte() {
  if (answerPos_ < answer_.size()) {
    mode_ = Mode::Reading;
    PutOutput(answer_[answerPos_++]);
  } else {
    mode_ = Mode::Idle;
    PutOutput(kDummyByte);
  }
}

void BmcCore::PutOutput(uint8_t value) {
  output_ = value;
  obf_ = true;
}

uint8_t BmcCore::StateBits() const {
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

BmcCore *g_sim = nullptr; // the BMC behind the back end below

BYTE SimRead8(WORD port) { return g_sim->Read(port); }
void SimWrite8(WORD port, BYTE value) { g_sim->Write(port, value); }
DWORD SimSec() { return g_sim->Seconds(); }
INT16 SimAcquire(WORD dataPort, WORD cmdPort, PortAccessError_T *pError) {
  return g_sim->Acquire(dataPort, cmdPort, pError);
}

const PlatformBackend_T kSimBackend = {SimRead8, SimWrite8, SimSec, SimAcquire};

} // namespace

const PlatformBackend_T *UseSimBmc(BmcCore &bmc) {
  g_sim = &bmc;
  PlatformSelect(&kSimBackend);
  return &kSimBackend;
}

} // namespace sim
