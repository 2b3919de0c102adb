// --repair: the checksums of a FRU image recomputed, every other byte kept
// (Linux build).
#ifndef VUDARIDO_FRU_REPAIR_H
#define VUDARIDO_FRU_REPAIR_H

#include <string>
#include <vector>

#include "fru/fru_decode.h"
#include "types.h"

namespace description {

// One checksum mended: what it covers ("board.checksum",
// "multirecord.records[0].header_checksum"), its offset, its old and new byte.
struct Mended {
  std::string what;
  DWORD offset;
  BYTE old;
  BYTE now;
};

// Mends the checksums of *pImage that do not hold, in the order they lie,
// each listed in *pList. true when the mended image passes the format check;
// false with *pWhy (and the image and the list as they were) when something
// no checksum covers is wrong.
bool RepairChecksums(std::vector<BYTE> *pImage, std::vector<Mended> *pList, std::string *pWhy);

} // namespace description

#endif
