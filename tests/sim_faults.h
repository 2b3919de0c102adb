// The tests' simulated BMC: the core of sim_bmc.h with fault settings and
// logs added through its hooks. Tests, fuzz targets and benchmarks link it
// (the library vudarido_sim_faults); the tool's builds ship the core alone.
//
// Every port access and every command served is logged, so a test can check
// the order of accesses; a port access may cost virtual time of its own.
#ifndef VUDARIDO_SIM_FAULTS_H
#define VUDARIDO_SIM_FAULTS_H

#include <functional>
#include <optional>
#include <vector>

#include "sim/sim_bmc.h"

namespace sim {

struct PortEvent {
  Access kind;
  uint16_t port;
  uint8_t value;   // value read or written
  uint64_t timeUs; // virtual time of the access
};

struct ServedCommand {
  uint8_t netFn;
  uint8_t lun;
  uint8_t cmd;
  std::vector<uint8_t> request;  // request data, after the command byte
  uint8_t completionCode;        // as sent
  std::vector<uint8_t> response; // answer data after the completion code, as sent
};

// Which phase a state fault or a stall is anchored in.
enum class Phase : uint8_t { Write, Read };

// Show a chosen state from a chosen point of a request on.
struct StateFault {
  int request = -1; // request number (0-based WRITE_START count); -1 = every request
  Phase phase = Phase::Write;
  // Write phase: the host's write number within the request once the BMC has
  // taken it (0 = WRITE_START, 1 = first frame byte, ..., then WRITE_END, then
  // the last byte). Read phase: the number of answer bytes acknowledged with
  // READ so far (0 = before the first byte).
  int step = 0;
  uint8_t state = 0xC0; // state bits shown from that point until the next WRITE_START
};

// IBF stays set for a while after the host's write number `step` of request
// `request` (numbered as in StateFault, write phase; a step past the last
// write of the write phase counts the READ acknowledgements of the read phase).
struct Stall {
  int request = 0; // -1 = every request
  int step = 0;
  uint64_t durationUs = 0;
};

// Changes to the answer of a served command.
struct AnswerFault {
  int command = -1;           // served-command number (0-based); -1 = every command
  int completionCode = -1;    // >= 0: refuse the command (nothing is carried out) and
                              // answer with this code and no data
  int truncateTo = -1;        // >= 0: answer frame cut to this many bytes (header included)
  std::vector<uint8_t> extra; // bytes appended to the answer frame
  int countField = -1;        // >= 0: Read/Write FRU Data answer's count byte replaced
};

// Faults of the answers of the controllers behind the BMC (Send Message,
// then the receive message queue).
struct BridgeFaults {
  bool never = false;       // no answer ever reaches the receive message queue
  uint64_t delayUs = 0;     // each answer appears this long after Send Message
  int strayFrom = -1;       // >= 0: an answer from this address (with the real one's sequence
                            // number) goes into the queue before the real answer
  bool badChecksum = false; // the answer's checksum 2 is wrong (as a BMC that leaves it unset)
  // > 0: Get Message refuses a longer message with 0xC8 and keeps it at the
  // head of the queue until Clear Message Flags empties it (as ipmi_sim does).
  size_t maxMessage = 0;
};

struct Faults {
  bool ibfStuck = false;                // IBF never clears
  bool absent = false;                  // no BMC: every read answers 0xFF, writes vanish
  std::optional<uint8_t> pendingOutput; // a byte waiting in the output register at start
  std::vector<StateFault> states;
  std::vector<Stall> stalls;
  std::vector<AnswerFault> answers;
  int ibfBusyReads = 0;      // status reads for which IBF stays set after each host write
  int maxReadCount = 64;     // a larger Read FRU Data Count is answered with 0xC8
  int shortReadBy = 0;       // Read FRU Data returns this many bytes fewer than asked (at least 1)
  int corruptOffset = -1;    // Write FRU Data stores this area offset XORed with corruptXor,
  uint8_t corruptXor = 0x01; // and still acknowledges the full count
  int maxWriteCount = 64;    // a Write FRU Data of more data bytes is refused, nothing
  uint8_t writeRefusalCode = 0xC7; // stored, with this completion code
  int flakyOffset = -1;            // the Nth Read FRU Data that covers this offset (1-based)
  int flakyRead = 2;               // answers its byte XORed with flakyXor; the area keeps
  uint8_t flakyXor = 0x01;         // the right byte
  int busyOffset = -1;             // Read or Write FRU Data (busyCmd) at this area offset is
  int busyTimes = 0;               // refused busyTimes times with 0x81 (FRU device busy), not
  uint8_t busyCmd = 0x12;          // carried out; -1: at any offset
  BridgeFaults bridge;
  // Get SDR of a record (the key) answers this next-record ID (a chain that
  // loops, say) in place of the following record's.
  std::vector<std::pair<uint16_t, uint16_t>> sdrNext;
};

class SimBmc : public BmcCore {
public:
  using BmcCore::BmcCore;

  Faults faults;

  // Result PortAccessAcquire gives (to test the refusal path).
  PortAccessError_T acquireError{};
  int acquireCalls = 0;
  uint32_t accessCostUs = 0; // virtual time added after every port access

  INT16 Acquire(uint16_t dataPort, uint16_t cmdPort, PortAccessError_T *pError) override;

  const std::vector<PortEvent> &Log() const { return log_; }
  const std::vector<ServedCommand> &Commands() const { return commands_; }
  void ClearLog();
  bool logPorts = true;    // turn off for long benchmark runs
  bool logCommands = true; // turn off where memory is short
  // Called once a command has been carried out, with its number (0-based),
  // before its answer is read: a test's way to act in the middle of a run.
  std::function<void(int command)> onServed;

  size_t PortWrites() const; // writes to either KCS port

protected:
  void OnAccess(Access kind, uint16_t port, uint8_t value) override;
  bool Absent() const override { return faults.absent; }
  void OnStart() override;
  void OnHostWrite(bool command, uint8_t value, uint64_t writeTimeUs) override;
  bool HoldOnStatusRead() override;
  bool HoldsIbf() const override;
  void OnTaken(bool command, uint8_t value) override;
  void OnAnswerStarted() override;
  void OnReadAck() override;
  uint8_t Shown(uint8_t status) const override;
  int Refusal() const override;
  void OnAnswer(std::vector<uint8_t> &answer, uint8_t netFn, uint8_t lun, uint8_t cmd,
                const uint8_t *req, size_t len) override;
  int ReadCarried(int count) const override;
  void OnReadData(uint8_t *pData, size_t offset, size_t n) override;
  int MaxReadCount() const override { return faults.maxReadCount; }
  int WriteRefusal(size_t n) const override;
  void OnWritten(std::vector<uint8_t> &area, size_t offset, size_t n) override;
  bool AnswersBusy(uint8_t cmd, size_t offset) override;
  void OnBridgedAnswer(std::vector<uint8_t> &frame, uint64_t *pDelayUs) override;
  int GetMessageRefusal(size_t n) const override {
    return faults.bridge.maxMessage > 0 && n > faults.bridge.maxMessage ? 0xC8 : -1;
  }
  uint16_t SdrNextId(uint16_t id, uint16_t next) const override;

private:
  void ApplyAnswerFault(std::vector<uint8_t> &answer, const AnswerFault &fault);
  void ApplyStateFaults(Phase phase, int step);

  std::vector<PortEvent> log_;
  std::vector<ServedCommand> commands_;
  int busyReadsLeft_ = 0;
  uint64_t stallEndUs_ = 0;
  int requestNo_ = -1; // WRITE_STARTs written so far, minus one
  int writeNo_ = 0;    // host writes since the latest WRITE_START
  int pendingStep_ = 0;
  int readAcks_ = 0; // READ acknowledgements taken in the current answer
  int served_ = 0;   // commands served so far (not reset by ClearLog)
  std::optional<uint8_t> stateOverride_;
  int flakyReadsSeen_ = 0; // Read FRU Data answers that covered faults.flakyOffset
  int busyAnswered_ = 0;   // busy answers given so far (faults.busyTimes at most)
};

} // namespace sim

#endif
