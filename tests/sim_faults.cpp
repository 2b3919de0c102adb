// The fault settings and logs of the tests' simulated BMC, on the hooks of
// its core (src/sim/sim_bmc.cpp).
//
// - A fault holds IBF (ibfStuck, an active Stall, ibfBusyReads); the core
//   then takes the byte at the first status read that finds nothing holding
//   it.
// - An AnswerFault's completion code refuses the command: a refused Write FRU
//   Data changes nothing. Its other changes apply to the answer only.
// - pendingOutput is applied at the first port access, which is the same as
//   at construction since the faults are set after the constructor.
#include "sim_faults.h"

#include <algorithm>

namespace sim {

using namespace wire;

INT16 SimBmc::Acquire(uint16_t dataPort, uint16_t cmdPort, PortAccessError_T *pError) {
  ++acquireCalls;
  if (acquireError.result != PORT_ACCESS_OK) {
    if (pError != nullptr)
      *pError = acquireError;
    return acquireError.result;
  }
  return BmcCore::Acquire(dataPort, cmdPort, pError);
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

// Logs the access and charges its virtual cost.
void SimBmc::OnAccess(Access kind, uint16_t port, uint8_t value) {
  if (logPorts)
    log_.push_back(PortEvent{kind, port, value, nowUs});
  nowUs += accessCostUs;
}

void SimBmc::OnStart() {
  if (faults.pendingOutput)
    PutOutput(*faults.pendingOutput);
}

// Numbers the write as StateFault and Stall count it: at the host's write.
void SimBmc::OnHostWrite(bool command, uint8_t value, uint64_t writeTimeUs) {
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
  pendingStep_ = writeNo_;
  busyReadsLeft_ = faults.ibfBusyReads;
}

// The busy-read count is spent by status reads.
bool SimBmc::HoldOnStatusRead() {
  if (busyReadsLeft_ == 0)
    return false;
  --busyReadsLeft_;
  return true;
}

bool SimBmc::HoldsIbf() const {
  return faults.ibfStuck || nowUs < stallEndUs_ || busyReadsLeft_ > 0;
}

void SimBmc::OnTaken(bool command, uint8_t value) {
  if (command && value == kWriteStart)
    stateOverride_.reset();
  ApplyStateFaults(Phase::Write, pendingStep_);
}

void SimBmc::OnAnswerStarted() {
  readAcks_ = 0;
  ApplyStateFaults(Phase::Read, 0);
}

void SimBmc::OnReadAck() {
  ++readAcks_;
  ApplyStateFaults(Phase::Read, readAcks_);
}

uint8_t SimBmc::Shown(uint8_t status) const {
  if (faults.absent)
    return kAbsentByte;
  if (stateOverride_)
    status = static_cast<uint8_t>((status & ~kStateMask) | *stateOverride_);
  if (faults.ibfStuck)
    status |= kIbf;
  if (!started_ && faults.pendingOutput)
    status |= kObf;
  return status;
}

int SimBmc::Refusal() const {
  int refusal = -1;
  for (const AnswerFault &fault : faults.answers) {
    if ((fault.command < 0 || fault.command == served_) && fault.completionCode >= 0)
      refusal = fault.completionCode;
  }
  return refusal;
}

// Applies the answer faults, logs the command and tells the test.
void SimBmc::OnAnswer(std::vector<uint8_t> &answer, uint8_t netFn, uint8_t lun, uint8_t cmd,
                      const uint8_t *req, size_t len) {
  const uint8_t code = answer[2];
  for (const AnswerFault &fault : faults.answers) {
    if (fault.command < 0 || fault.command == served_)
      ApplyAnswerFault(answer, fault);
  }
  ++served_;

  if (logCommands) {
    ServedCommand served{netFn, lun, cmd, std::vector<uint8_t>(req, req + len), code, {}};
    if (answer.size() >= kHeaderSize) {
      served.completionCode = answer[2];
      served.response.assign(answer.begin() + kHeaderSize, answer.end());
    }
    commands_.push_back(std::move(served));
  }
  if (onServed)
    onServed(served_ - 1);
}

// The completion code of a fault has been applied by the core already.
void SimBmc::ApplyAnswerFault(std::vector<uint8_t> &answer, const AnswerFault &fault) {
  // An earlier fault may have cut the answer below its header.
  const uint8_t netFn = answer.size() > 0 ? answer[0] >> 2 : 0;
  const uint8_t cmd = answer.size() > 1 ? answer[1] : 0;
  if (fault.countField >= 0 && netFn == (kNetFnStorage | 1) &&
      (cmd == kCmdReadFruData || cmd == kCmdWriteFruData) && answer.size() > kHeaderSize)
    answer[kHeaderSize] = static_cast<uint8_t>(fault.countField);
  answer.insert(answer.end(), fault.extra.begin(), fault.extra.end());
  if (fault.truncateTo >= 0 && answer.size() > static_cast<size_t>(fault.truncateTo))
    answer.resize(static_cast<size_t>(fault.truncateTo));
}

int SimBmc::ReadCarried(int count) const {
  if (faults.shortReadBy > 0 && count > 0)
    return std::max(1, count - faults.shortReadBy);
  return count;
}

void SimBmc::OnReadData(uint8_t *pData, size_t offset, size_t n) {
  if (faults.flakyOffset < 0)
    return;
  const auto flaky = static_cast<size_t>(faults.flakyOffset);
  if (flaky >= offset && flaky < offset + n && ++flakyReadsSeen_ == faults.flakyRead)
    pData[flaky - offset] ^= faults.flakyXor;
}

bool SimBmc::AnswersBusy(uint8_t cmd, size_t offset) {
  if (cmd != faults.busyCmd || busyAnswered_ >= faults.busyTimes ||
      (faults.busyOffset >= 0 && offset != static_cast<size_t>(faults.busyOffset)))
    return false;
  ++busyAnswered_;
  return true;
}

int SimBmc::WriteRefusal(size_t n) const {
  return n > static_cast<size_t>(faults.maxWriteCount) ? faults.writeRefusalCode : -1;
}

void SimBmc::OnWritten(std::vector<uint8_t> &area, size_t offset, size_t n) {
  if (faults.corruptOffset < 0)
    return;
  const auto corrupt = static_cast<size_t>(faults.corruptOffset);
  if (corrupt >= offset && corrupt < offset + n)
    area[corrupt] ^= faults.corruptXor;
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

void SimBmc::OnBridgedAnswer(std::vector<uint8_t> &frame, uint64_t *pDelayUs) {
  const BridgeFaults &f = faults.bridge;
  *pDelayUs = f.never ? UINT64_MAX : f.delayUs;
  if (f.strayFrom >= 0 && !f.never) {
    // The same answer from another controller: rsSA and checksum 2 changed.
    std::vector<uint8_t> stray = frame;
    stray[3] = static_cast<uint8_t>(f.strayFrom);
    stray.back() = static_cast<uint8_t>(stray.back() - (f.strayFrom - frame[3]));
    QueueAnswer(0, stray, 0);
  }
  if (f.badChecksum)
    frame.back() ^= 0x5A;
}

uint16_t SimBmc::SdrNextId(uint16_t id, uint16_t next) const {
  for (const auto &changed : faults.sdrNext)
    if (changed.first == id)
      return changed.second;
  return next;
}

} // namespace sim
