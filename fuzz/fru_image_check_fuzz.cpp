// The FRU image check over arbitrary bytes.
//
// Input: the image itself. Invariants: the check reads nothing outside the
// image (the sanitizers watch an exactly sized copy); its verdict is 0 or 1 and
// agrees with the problem record, whose text is one terminated line; a refusal
// names an offset inside the image (or its end, for something missing there);
// and an image that passes fails again once any byte covered by a checksum
// (the common header, an info area, a multirecord header) is changed, since
// changing one byte always changes the sum.
#include <cstring>
#include <vector>

#include "fru/fru_image_check.h"
#include "fuzz_input.h"

namespace {

void CheckVerdict(const std::vector<uint8_t> &image, int verdict, const FruImageProblem_T &p) {
  FUZZ_REQUIRE(verdict == 0 || verdict == 1);
  FUZZ_REQUIRE(p.ok == verdict);
  FUZZ_REQUIRE(std::memchr(p.text, 0, sizeof p.text) != nullptr);
  FUZZ_REQUIRE(std::strchr(p.text, '\n') == nullptr);
  if (verdict == 1) {
    FUZZ_REQUIRE(p.offset == 0 && p.text[0] == 0);
  } else {
    FUZZ_REQUIRE(p.text[0] != 0);
    FUZZ_REQUIRE(p.offset <= image.size());
  }
}

int Check(const std::vector<uint8_t> &image, FruImageProblem_T *pProblem) {
  return CheckFruImage(image.empty() ? nullptr : image.data(), static_cast<DWORD>(image.size()),
                       pProblem);
}

// Changing the byte at `at` must turn the passing image into a refused one.
void RequireRefusedWhenChanged(std::vector<uint8_t> image, size_t at) {
  if (at >= image.size())
    return;
  image[at] = static_cast<uint8_t>(image[at] ^ 0x5A);
  FruImageProblem_T p;
  int verdict = Check(image, &p);
  CheckVerdict(image, verdict, p);
  FUZZ_REQUIRE(verdict == 0);
}

// The byte ranges a passing image's checksums cover, found from its own
// header (the check has already vouched for the layout).
void CheckSumsCover(const std::vector<uint8_t> &image) {
  for (size_t at = 0; at < 8; at++)
    RequireRefusedWhenChanged(image, at);
  for (int area = 1; area <= 3; area++) { // chassis, board, product info
    size_t start = static_cast<size_t>(image[1 + area]) * 8;
    if (start == 0)
      continue;
    size_t length = static_cast<size_t>(image[start + 1]) * 8;
    RequireRefusedWhenChanged(image, start);
    RequireRefusedWhenChanged(image, start + length / 2);
    RequireRefusedWhenChanged(image, start + length - 1);
  }
  size_t record = static_cast<size_t>(image[5]) * 8;
  if (record == 0)
    return;
  for (;;) { // multirecord headers, up to the end-of-list record
    for (size_t at = record; at < record + 5; at++)
      RequireRefusedWhenChanged(image, at);
    uint8_t format = image[record + 1];
    size_t next = record + 5 + image[record + 2];
    if ((format & 0x80) != 0 || next + 5 > image.size())
      break;
    record = next;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<uint8_t> image(data, data + size);
  FruImageProblem_T first;
  std::memset(&first, 0xA5, sizeof first); // no stale field may pass for a verdict
  int verdict = Check(image, &first);
  CheckVerdict(image, verdict, first);

  // A pure function: the same verdict again, and without a problem record.
  FruImageProblem_T again;
  FUZZ_REQUIRE(Check(image, &again) == verdict);
  FUZZ_REQUIRE(again.offset == first.offset && std::strcmp(again.text, first.text) == 0);
  FUZZ_REQUIRE(Check(image, nullptr) == verdict);

  if (verdict == 1)
    CheckSumsCover(image);
  return 0;
}
