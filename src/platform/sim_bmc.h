// A simulated BMC behind the KCS system interface.
//
// An emulator, not a script: it models the status register (OBF, IBF, the
// state bits), the control codes and the BMC's side of the write and read
// phases, and serves the three FRU storage commands over one byte array per
// FRU device. Every port access and every command served is logged, so a test
// can check the order of accesses. Time is virtual: it advances by a fixed
// step each time the clock is read (and optionally per port access), so a
// five-second wait finishes in microseconds of real time.
#ifndef VUDARIDO_SIM_BMC_H
#define VUDARIDO_SIM_BMC_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "backend.h"

namespace sim {

enum class Access : uint8_t {
  StatusRead,   // read of the command/status port
  CommandWrite, // write of the command/status port (a control code)
  DataRead,     // read of the data port
  DataWrite,    // write of the data port
  OtherRead,    // read of a port that is neither (answers 0xFF)
  OtherWrite    // write of a port that is neither (ignored)
};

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
};

// The FRU devices of a simulated BMC: a fixed table of a few slots, kept in
// the order of their numbers, with the part of a map's interface that its
// users take (no tree, no allocation but each device's bytes).
struct SimDevice {
  uint8_t first;               // the FRU device number
  std::vector<uint8_t> second; // its area
};
class DeviceTable {
public:
  static constexpr int kSlots = 8;

  // The device's area; a new device gets an empty one.
  std::vector<uint8_t> &operator[](uint8_t id) {
    SimDevice *p = find(id);
    if (p != end())
      return p->second;
    if (used_ == kSlots)
      std::abort(); // more FRU devices than the simulator holds
    p = slots_ + used_++;
    p->first = id;
    for (; p != slots_ && (p - 1)->first > id; p--) { // in the order of their numbers
      std::swap(p->first, (p - 1)->first);
      p->second.swap((p - 1)->second);
    }
    return p->second;
  }
  SimDevice *find(uint8_t id) {
    SimDevice *p = std::lower_bound(slots_, slots_ + used_, id, Before);
    return p != end() && p->first == id ? p : end();
  }
  const SimDevice *find(uint8_t id) const { return const_cast<DeviceTable *>(this)->find(id); }
  std::vector<uint8_t> &at(uint8_t id) {
    SimDevice *p = find(id);
    if (p == end())
      std::abort();
    return p->second;
  }
  const std::vector<uint8_t> &at(uint8_t id) const {
    return const_cast<DeviceTable *>(this)->at(id);
  }
  size_t count(uint8_t id) const { return find(id) != end() ? 1 : 0; }
  void erase(uint8_t id) {
    SimDevice *p = find(id);
    if (p == end())
      return;
    for (; p + 1 != end(); p++) {
      p->first = (p + 1)->first;
      p->second.swap((p + 1)->second);
    }
    std::vector<uint8_t>().swap(p->second);
    used_--;
  }
  SimDevice *begin() { return slots_; }
  SimDevice *end() { return slots_ + used_; }
  const SimDevice *begin() const { return slots_; }
  const SimDevice *end() const { return slots_ + used_; }

private:
  static bool Before(const SimDevice &d, uint8_t id) { return d.first < id; }
  SimDevice slots_[kSlots] = {};
  int used_ = 0;
};

class SimBmc {
public:
  SimBmc(uint16_t dataPort = 0xCA2, uint16_t cmdPort = 0xCA3);

  // FRU devices: one byte array each; the array's size is the area size.
  DeviceTable devices;
  // The access method byte of Get FRU Inventory Area Info (bit 0: by words).
  uint8_t accessMethod = 0x00;
  Faults faults;

  // When set, PortAccessAcquire moves the BMC to the ports asked for (what
  // --sim wants: the simulated BMC answers at the configured ports).
  bool bindPortsOnAcquire = false;
  // Result PortAccessAcquire gives (to test the refusal path).
  PortAccessError_T acquireError{};
  int acquireCalls = 0;

  // Virtual time.
  uint64_t nowUs = 0;
  uint32_t clockStepUs = 1000; // added after every clock reading
  uint32_t accessCostUs = 0;   // added after every port access
  uint64_t clockReads = 0;

  uint8_t Read(uint16_t port);
  void Write(uint16_t port, uint8_t value);
  uint32_t Seconds(); // whole virtual seconds, then advances the clock

  // Serves one request as a message-level transport (the kernel's IPMI
  // device) carries it, without the KCS interface: the answer frame (NetFn/LUN
  // byte, command, completion code, data) with the answer faults applied. The
  // command is logged and counted like one served over KCS.
  std::vector<uint8_t> ServeMessage(uint8_t netFn, uint8_t lun, uint8_t cmd,
                                    const std::vector<uint8_t> &request);

  const std::vector<PortEvent> &Log() const { return log_; }
  const std::vector<ServedCommand> &Commands() const { return commands_; }
  void ClearLog();
  bool logPorts = true;    // turn off for long benchmark runs
  bool logCommands = true; // turn off where memory is short (the pre-OS builds keep no logs)
  // Called once a command has been carried out, with its number (0-based),
  // before its answer is read: a test's way to act in the middle of a run.
  std::function<void(int command)> onServed;

  // Convenience for tests.
  size_t PortWrites() const; // writes to either KCS port
  uint16_t DataPort() const { return dataPort_; }
  uint16_t CmdPort() const { return cmdPort_; }
  uint8_t StatusRegister() const; // without logging or side effects

  // Moves the BMC to other ports (what PortAccessAcquire does when
  // bindPortsOnAcquire is set).
  void MovePorts(uint16_t dataPort, uint16_t cmdPort);

private:
  // The BMC's side of the interface. The state bits follow from the mode.
  enum class Mode : uint8_t {
    Idle,        // IDLE: no transfer, or the answer has been delivered
    Writing,     // WRITE: after WRITE_START, frame bytes arrive
    WriteEnd,    // WRITE: after WRITE_END, the next byte is the last
    Reading,     // READ: an answer byte waits in the output register
    AbortWait,   // WRITE: after GET_STATUS/ABORT, waits for its data byte
    AbortStatus, // READ: the error code waits in the output register
    Error        // ERROR: a protocol violation; left by WRITE_START or GET_STATUS/ABORT
  };

  void Start();
  void TryTake();
  void TakeControl(uint8_t code);
  void TakeData(uint8_t value);
  void Fail(uint8_t errorCode);
  void Serve();
  void Answer();
  uint8_t ServeStorage(uint8_t cmd, const uint8_t *req, size_t len);
  void ApplyAnswerFault(const AnswerFault &fault);
  void NextAnswerByte();
  void PutOutput(uint8_t value);
  void ApplyStateFaults(Phase phase, int step);
  void Record(Access kind, uint16_t port, uint8_t value);
  uint8_t StateBits() const;

  uint16_t dataPort_;
  uint16_t cmdPort_;
  std::vector<PortEvent> log_;
  std::vector<ServedCommand> commands_;

  Mode mode_ = Mode::Idle;
  bool started_ = false; // the start-up faults have been applied
  bool obf_ = false;
  uint8_t output_ = 0;
  bool ibf_ = false; // a host write the BMC has not taken yet
  bool pendingIsCommand_ = false;
  uint8_t pendingValue_ = 0;
  int pendingStep_ = 0;
  int busyReadsLeft_ = 0;
  uint64_t stallEndUs_ = 0;
  int requestNo_ = -1; // WRITE_STARTs written so far, minus one
  int writeNo_ = 0;    // host writes since the latest WRITE_START
  int readAcks_ = 0;   // READ acknowledgements taken in the current answer
  int served_ = 0;     // commands served so far (not reset by ClearLog)
  std::optional<uint8_t> stateOverride_;
  uint8_t errorCode_ = 0;       // KCS error code that GET_STATUS/ABORT reports
  std::vector<uint8_t> frame_;  // request frame as received
  std::vector<uint8_t> answer_; // answer frame as sent
  size_t answerPos_ = 0;        // next answer byte to place in the output register
  int flakyReadsSeen_ = 0;      // Read FRU Data answers that covered faults.flakyOffset
};

// Makes `bmc` the process's back end (through PlatformSelect) and returns it.
// The SimBmc must outlive its use as the back end.
const PlatformBackend_T *UseSimBmc(SimBmc &bmc);

} // namespace sim

#endif
