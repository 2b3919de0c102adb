// The simulated BMC's SDR repository commands, over BmcCore::sdr.
//
// Contracts beyond the header:
// - Get SDR takes a reservation of 0000h for a read at offset 0, as IPMI
//   allows; any other read needs the current one, else 0xC5.
// - A read past the record's end is served up to the end; one starting at
//   or past the end answers 0xCA.
// - Record ID 0000h names the first record; an ID no record has answers 0xCB.
#include "sim/sim_sdr.h"

#include "sim/sim_bmc.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint8_t kSdrVersion = 0x51;
constexpr uint8_t kFruLocator = 0x11;
constexpr uint8_t kMcLocator = 0x12;
constexpr uint8_t kCmdGetSdrRepositoryInfo = 0x20;
constexpr uint8_t kCmdReserveSdrRepository = 0x22;
constexpr uint8_t kCmdGetSdr = 0x23;
constexpr uint8_t kSupportsReserve = 0x02;
constexpr uint8_t kWholeRecord = 0xFF;
constexpr uint8_t kTextType = 0xC0; // ID string: 8-bit ASCII + Latin 1
constexpr uint8_t kLogical = 0x80;
constexpr uint8_t kFruInventoryDevice = 0x10; // device type

constexpr uint8_t kCcOk = 0x00;
constexpr uint8_t kCcInvalidCommand = 0xC1;
constexpr uint8_t kCcReservationCancelled = 0xC5;
constexpr uint8_t kCcInvalidLength = 0xC7;
constexpr uint8_t kCcCannotReturn = 0xCA;
constexpr uint8_t kCcNotPresent = 0xCB;

uint16_t IdOf(const std::vector<uint8_t> &record) {
  return static_cast<uint16_t>(record[0] | (record[1] << 8));
}

std::vector<uint8_t> IdString(const std::string &name) {
  std::vector<uint8_t> out(1 + name.size());
  out[0] = static_cast<uint8_t>(kTextType | name.size());
  std::copy(name.begin(), name.end(), out.begin() + 1);
  return out;
}

} // namespace

uint16_t SdrRepository::Add(uint8_t type, const std::vector<uint8_t> &body) {
  uint16_t id = 1;
  for (const auto &r : records)
    id = std::max<uint16_t>(id, static_cast<uint16_t>(IdOf(r) + 1));
  std::vector<uint8_t> record{static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8),
                              kSdrVersion, type, static_cast<uint8_t>(body.size())};
  record.insert(record.end(), body.begin(), body.end());
  records.push_back(record);
  present = true;
  return id;
}

std::vector<uint8_t> FruLocatorBody(uint8_t address, uint8_t deviceId, bool logical,
                                    uint8_t channel, uint8_t entityId, uint8_t entityInstance,
                                    const std::string &name, uint8_t privateBus) {
  std::vector<uint8_t> body{address,
                            deviceId,
                            static_cast<uint8_t>((logical ? kLogical : 0) | (privateBus & 0x07)),
                            static_cast<uint8_t>(channel << 4),
                            0,
                            kFruInventoryDevice,
                            0,
                            entityId,
                            entityInstance,
                            0};
  std::vector<uint8_t> id = IdString(name);
  body.insert(body.end(), id.begin(), id.end());
  return body;
}

std::vector<uint8_t> McLocatorBody(uint8_t address, uint8_t channel, uint8_t capabilities,
                                   uint8_t entityId, uint8_t entityInstance,
                                   const std::string &name) {
  std::vector<uint8_t> body{address,
                            static_cast<uint8_t>(channel & 0x0F),
                            0,
                            capabilities,
                            0,
                            0,
                            0,
                            entityId,
                            entityInstance,
                            0};
  std::vector<uint8_t> id = IdString(name);
  body.insert(body.end(), id.begin(), id.end());
  return body;
}

void FillSampleBox(BmcCore &bmc, const std::vector<std::vector<uint8_t>> &areas) {
  for (size_t k = 0; k < areas.size(); k++)
    bmc.devices[static_cast<uint8_t>(k)] = areas[k];
  bmc.sdr = SdrRepository{};
  bmc.sdr.Add(kMcLocator, McLocatorBody(0x20, 0, 0x9F, 0x07, 1, "BMC"));
  for (size_t k = 1; k < areas.size(); k++)
    bmc.sdr.Add(kFruLocator, FruLocatorBody(0x20, static_cast<uint8_t>(k), true, 0, 0x0A,
                                            static_cast<uint8_t>(k), "PSU " + std::to_string(k)));
  bmc.sdr.Add(kFruLocator, FruLocatorBody(0x20, 0xA0, false, 0, 0x20, 1, "DIMM A1", 1));
}

// Serves one SDR repository command into answer_ (data after the
// completion code); returns the completion code.
uint8_t BmcCore::ServeSdr(uint8_t cmd, const uint8_t *req, size_t len) {
  if (!sdr.present)
    return kCcInvalidCommand;
  if (cmd == kCmdGetSdrRepositoryInfo) {
    const size_t count = sdr.records.size();
    const uint8_t info[] = {kSdrVersion,
                            static_cast<uint8_t>(count & 0xFF),
                            static_cast<uint8_t>(count >> 8),
                            0xFF,
                            0xFF,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            static_cast<uint8_t>(sdr.reserveSupported ? kSupportsReserve : 0)};
    answer_.insert(answer_.end(), info, info + sizeof info);
    return kCcOk;
  }
  if (cmd == kCmdReserveSdrRepository) {
    if (!sdr.reserveSupported)
      return kCcInvalidCommand;
    sdr.Cancel();
    if (sdr.reservation == 0)
      sdr.Cancel();
    answer_.push_back(static_cast<uint8_t>(sdr.reservation & 0xFF));
    answer_.push_back(static_cast<uint8_t>(sdr.reservation >> 8));
    return kCcOk;
  }
  if (cmd != kCmdGetSdr)
    return kCcInvalidCommand;
  if (len < 6)
    return kCcInvalidLength;
  const uint16_t reservation = static_cast<uint16_t>(req[0] | (req[1] << 8));
  const uint16_t id = static_cast<uint16_t>(req[2] | (req[3] << 8));
  const size_t offset = req[4], count = req[5];
  if ((offset != 0 || reservation != 0) && reservation != sdr.reservation)
    return kCcReservationCancelled;
  size_t at = 0;
  if (id != 0) {
    while (at < sdr.records.size() && IdOf(sdr.records[at]) != id)
      at++;
  }
  if (at >= sdr.records.size())
    return kCcNotPresent;
  const std::vector<uint8_t> &record = sdr.records[at];
  if ((count != kWholeRecord && count > sdr.maxPiece) || offset >= record.size())
    return kCcCannotReturn;
  const uint16_t next =
      SdrNextId(IdOf(record), at + 1 < sdr.records.size() ? IdOf(sdr.records[at + 1])
                                                          : static_cast<uint16_t>(0xFFFF));
  answer_.push_back(static_cast<uint8_t>(next & 0xFF));
  answer_.push_back(static_cast<uint8_t>(next >> 8));
  const size_t n = std::min(count == kWholeRecord ? record.size() : count, record.size() - offset);
  answer_.insert(answer_.end(), record.begin() + offset, record.begin() + offset + n);
  return kCcOk;
}

} // namespace sim
