// The SDR repository of a simulated BMC (IPMI 2.0, SDR repository device
// commands): Get SDR Repository Info, Reserve SDR Repository and Get SDR over
// a fixed list of records, and a sample box that fills one (its own FRU
// devices 0 to 2 and the locator records naming them). The core serves it
// (sim_bmc.h); the tests' layer adds its faults through BmcCore's SDR hook.
#ifndef VUDARIDO_SIM_SDR_H
#define VUDARIDO_SIM_SDR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class BmcCore;

struct SdrRepository {
  // Without one, Get SDR Repository Info answers 0xC1 (invalid command), as
  // a BMC without a repository does.
  bool present = false;
  // Whole records, header included; each one's ID is in its first two bytes,
  // and the next-record ID of each answer is the following record's (FFFFh
  // after the last).
  std::vector<std::vector<uint8_t>> records;
  uint16_t reservation = 0; // the current reservation; 0: none given yet
  size_t maxPiece = 32;     // a Get SDR of more bytes (other than FFh) answers 0xCA
  bool reserveSupported = true;

  // Appends a record of type `type` with `body` after its header, with the
  // next free record ID; returns that ID.
  uint16_t Add(uint8_t type, const std::vector<uint8_t> &body);
  // The reservation cancelled (the repository changed): a Get SDR under the
  // old one answers 0xC5.
  void Cancel() { reservation = static_cast<uint16_t>(reservation + 1); }
};

// Locator record bodies (IPMI 2.0, FRU and MC device locator records).
std::vector<uint8_t> FruLocatorBody(uint8_t address, uint8_t deviceId, bool logical,
                                    uint8_t channel, uint8_t entityId, uint8_t entityInstance,
                                    const std::string &name, uint8_t privateBus = 0);
std::vector<uint8_t> McLocatorBody(uint8_t address, uint8_t channel, uint8_t capabilities,
                                   uint8_t entityId, uint8_t entityInstance,
                                   const std::string &name);

// The sample box: the BMC at 20h with FRU devices 0, 1 and 2 (`sizes`, each
// filled by `fill(device, size)`), an MC locator for itself (FRU inventory),
// FRU locators for devices 1 and 2, and a physical device (an SPD EEPROM at
// A0h on private bus 1) that is listed, not readable.
void FillSampleBox(BmcCore &bmc, const std::vector<std::vector<uint8_t>> &areas);

} // namespace sim

#endif
