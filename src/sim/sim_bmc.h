// The simulated BMC (src/sim/): this core, its --sim file and its back end
// under the platform's ports. It may call the platform contract only; the
// platform's back end reaches it, and the tests drive it through their layer.
//
// A simulated BMC behind the KCS system interface: the core that every build
// with --sim ships.
//
// An emulator, not a script: it models the status register (OBF, IBF, the
// state bits), the control codes and the BMC's side of the write and read
// phases, and serves the three FRU storage commands over one byte array per
// FRU device, kept in a fixed table. Time is virtual: it advances by a fixed
// step each time the clock is read, so a five-second wait finishes in
// microseconds of real time.
//
// The core keeps no log and knows no fault: the tests' layer
// (tests/sim_faults.h) derives from it and adds both through the hooks
// below, each of which does nothing here.
#ifndef VUDARIDO_SIM_BMC_H
#define VUDARIDO_SIM_BMC_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "builds.h"
#include "platform/backend.h"
#include "sim/sim_sdr.h"

namespace sim {

enum class Access : uint8_t {
  StatusRead,   // read of the command/status port
  CommandWrite, // write of the command/status port (a control code)
  DataRead,     // read of the data port
  DataWrite,    // write of the data port
  OtherRead,    // read of a port that is neither (answers 0xFF)
  OtherWrite    // write of a port that is neither (ignored)
};

// The values of the interface that the core and a layer above it both read
// (IPMI 2.0, KCS interface and FRU device commands).
namespace wire {
constexpr uint8_t kObf = 0x01; // status register bits
constexpr uint8_t kIbf = 0x02;
constexpr uint8_t kStateMask = 0xC0;
constexpr uint8_t kWriteStart = 0x61; // control code
constexpr uint8_t kAbsentByte = 0xFF; // what a read of a port without a device gives
constexpr uint8_t kNetFnStorage = 0x0A;
constexpr uint8_t kCmdReadFruData = 0x11;
constexpr uint8_t kCmdWriteFruData = 0x12;
constexpr size_t kHeaderSize = 3; // answer: NetFn/LUN, command, completion code
} // namespace wire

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

// A management controller on one of the BMC's IPMB channels, with FRU
// devices of its own. The BMC passes a Send Message request on to it and
// puts its answer in the receive message queue (Get Message Flags, Get
// Message), as IPMI 2.0 BMC message bridging has it.
struct Satellite {
  uint8_t address = 0; // its IPMB slave address; 0: the slot is free
  uint8_t channel = 0;
  DeviceTable devices;
};

class BmcCore {
public:
  BmcCore(uint16_t dataPort = 0xCA2, uint16_t cmdPort = 0xCA3);
  virtual ~BmcCore() = default;
  BmcCore(const BmcCore &) = default;
  BmcCore &operator=(const BmcCore &) = default;

  // FRU devices: one byte array each; the array's size is the area size.
  DeviceTable devices;
  // The access method byte of Get FRU Inventory Area Info (bit 0: by words).
  uint8_t accessMethod = 0x00;
#if BUILD_HAS(BUILDS_WITH_BOX)
  // The SDR repository (sim_sdr.h); none unless a test or the sample box
  // fills one. Not in the DOS build, which has no --list or --all.
  SdrRepository sdr;
#endif

#if BUILD_HAS(BUILDS_WITH_IPMB) // the DOS build's code has no room for them
  // The controllers behind the BMC, a fixed table: the FRU devices of the one
  // at address on channel (added when new).
  static constexpr int kSatelliteSlots = 4;
  DeviceTable &SatelliteDevices(uint8_t address, uint8_t channel = 0);
  Satellite *FindSatellite(uint8_t address, uint8_t channel);
  // Messages waiting in the receive message queue, the oldest first.
  size_t QueuedMessages() const { return queue_.size(); }
  // Puts an answer frame (from rqSA on) that came on channel into the receive
  // message queue, to be seen delayUs from now; a full queue drops it.
  void QueueAnswer(uint8_t channel, const std::vector<uint8_t> &frame, uint64_t delayUs);
#endif

  // When set, PortAccessAcquire moves the BMC to the ports asked for (what
  // --sim wants: the simulated BMC answers at the configured ports).
  bool bindPortsOnAcquire = false;

  // Virtual time.
  uint64_t nowUs = 0;
  uint32_t clockStepUs = 1000; // added after every clock reading
  uint64_t clockReads = 0;

  uint8_t Read(uint16_t port);
  void Write(uint16_t port, uint8_t value);
  uint32_t Seconds(); // whole virtual seconds, then advances the clock
  // What PortAccessAcquire of the back end answers.
  virtual INT16 Acquire(uint16_t dataPort, uint16_t cmdPort, PortAccessError_T *pError);

  // Serves one request as a message-level transport (the kernel's IPMI
  // device) carries it, without the KCS interface: the answer frame (NetFn/LUN
  // byte, command, completion code, data). The command is served like one
  // served over KCS.
  std::vector<uint8_t> ServeMessage(uint8_t netFn, uint8_t lun, uint8_t cmd,
                                    const std::vector<uint8_t> &request);

  uint16_t DataPort() const { return dataPort_; }
  uint16_t CmdPort() const { return cmdPort_; }
  uint8_t StatusRegister() const; // without side effects

  // Moves the BMC to other ports (what PortAccessAcquire does when
  // bindPortsOnAcquire is set).
  void MovePorts(uint16_t dataPort, uint16_t cmdPort);

protected:
  // The hooks of a layer above; none does anything here.
  // Every port access, as it happens (value: read or written).
  virtual void OnAccess(Access, uint16_t, uint8_t) {}
  // No BMC at all: every read answers 0xFF, writes vanish.
  virtual bool Absent() const { return false; }
  // The first port access of the BMC's life.
  virtual void OnStart() {}
  // A host write to either port, before the BMC may take it.
  virtual void OnHostWrite(bool, uint8_t, uint64_t) {}
  // A status read found IBF set: true to keep it set for this read.
  virtual bool HoldOnStatusRead() { return false; }
  // True while IBF must stay set (the latched write is not taken).
  virtual bool HoldsIbf() const { return false; }
  // The BMC took the latched write.
  virtual void OnTaken(bool, uint8_t) {}
  // The read phase of an answer began (first byte out), or a READ moved it on.
  virtual void OnAnswerStarted() {}
  virtual void OnReadAck() {}
  // The status register as shown, from the one the core has.
  virtual uint8_t Shown(uint8_t status) const { return status; }
  // A completion code that refuses the command (nothing is carried out), or -1.
  virtual int Refusal() const { return -1; }
  // The answer frame built; a layer may change it. Then the command is done.
  virtual void OnAnswer(std::vector<uint8_t> &, uint8_t, uint8_t, uint8_t, const uint8_t *,
                        size_t) {}
  // Read FRU Data: the count carried for the count asked, the answer data
  // (first byte at pData) of the area at offset, and the largest count served.
  virtual int ReadCarried(int count) const { return count; }
  virtual void OnReadData(uint8_t *, size_t, size_t) {}
  virtual int MaxReadCount() const { return 64; }
  // Write FRU Data of n data bytes: the refusal's completion code, or -1; the
  // bytes stored at offset.
  virtual int WriteRefusal(size_t n) const { return n > 64 ? 0xC7 : -1; }
  virtual void OnWritten(std::vector<uint8_t> &, size_t, size_t) {}
  // Read or Write FRU Data (cmd) at offset: whether it is answered "FRU
  // device busy" (0x81) instead of being carried out.
  virtual bool AnswersBusy(uint8_t, size_t) { return false; }
#if BUILD_HAS(BUILDS_WITH_BOX)
  // Get SDR of record id: the next-record ID its answer carries (next: the
  // following record's, or FFFFh).
  virtual uint16_t SdrNextId(uint16_t, uint16_t next) const { return next; }
#endif
#if BUILD_HAS(BUILDS_WITH_IPMB)
  // A satellite's answer frame (from rqSA on) before it goes into the receive
  // message queue; a layer may change it, or delay it by *pDelayUs (virtual
  // time; UINT64_MAX: it never comes).
  virtual void OnBridgedAnswer(std::vector<uint8_t> &, uint64_t *) {}
  // Get Message of a message of n bytes (channel byte included): a
  // completion code that refuses to hand it over, or -1.
  virtual int GetMessageRefusal(size_t) const { return -1; }
#endif

  void PutOutput(uint8_t value);
  bool started_ = false; // the first port access has happened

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
#if BUILD_HAS(BUILDS_WITH_BOX)
  uint8_t ServeSdr(uint8_t cmd, const uint8_t *req, size_t len); // sim_sdr.cpp
#endif
  uint8_t ServeStorage(DeviceTable &table, uint8_t cmd, const uint8_t *req, size_t len,
                       std::vector<uint8_t> &out);
#if BUILD_HAS(BUILDS_WITH_IPMB)
  uint8_t ServeApp(uint8_t cmd, const uint8_t *req, size_t len);
  uint8_t PassOn(const uint8_t *req, size_t len);
  bool MessageReady() const;
#endif
  void NextAnswerByte();
  uint8_t StateBits() const;

  uint16_t dataPort_;
  uint16_t cmdPort_;

  Mode mode_ = Mode::Idle;
  bool obf_ = false;
  uint8_t output_ = 0;
  bool ibf_ = false; // a host write the BMC has not taken yet
  bool pendingIsCommand_ = false;
  uint8_t pendingValue_ = 0;
  uint8_t errorCode_ = 0;       // KCS error code that GET_STATUS/ABORT reports
  std::vector<uint8_t> frame_;  // request frame as received
  std::vector<uint8_t> answer_; // answer frame as sent
  size_t answerPos_ = 0;        // next answer byte to place in the output register
#if BUILD_HAS(BUILDS_WITH_IPMB)
  Satellite satellites_[kSatelliteSlots];
  struct Queued {
    uint64_t readyUs;
    std::vector<uint8_t> message; // channel byte, then the frame without rqSA
  };
  std::vector<Queued> queue_;
#endif
};

// Makes `bmc` the process's back end (through PlatformSelect) and returns it.
// The BMC must outlive its use as the back end.
const PlatformBackend_T *UseSimBmc(BmcCore &bmc);

} // namespace sim

#endif
