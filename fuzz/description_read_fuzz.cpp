// The description reader: fuzzed YAML text read, and what it accepts made
// into an image and applied again onto that image.
//
// Input: the whole input is the description's text.
// Invariants: the reader accepts or refuses, a refusal with words and a
// line inside the text (0 only for the document as a whole); what it
// accepts is either refused by the builder with words, or made into an
// image of at most 65535 bytes that passes the format check; the same
// description applied onto that image (--apply) gives the same bytes, as
// applying a description the FRU already holds changes nothing.
#include <string>
#include <vector>

#include "fru/description.h"
#include "fru/fru_decode.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  int lines = 1;
  for (char c : text)
    lines += c == '\n' || c == '\r'; // YAML breaks lines at either

  description::Description desc;
  description::Error error;
  if (!description::DescriptionRead(text.data(), text.size(), &desc, &error)) {
    FUZZ_REQUIRE(!error.text.empty());
    FUZZ_REQUIRE(error.place.line >= 0 && error.place.line <= lines + 1);
    FUZZ_REQUIRE(error.place.column >= 0);
    return 0;
  }
  std::vector<BYTE> image;
  if (!description::DescriptionBuild(desc, description::Base(), 0xFFFF, 0, 0, &image, &error)) {
    FUZZ_REQUIRE(!error.text.empty());
    FUZZ_REQUIRE(image.empty());
    return 0;
  }
  FUZZ_REQUIRE(!image.empty() && image.size() <= 0xFFFF);
  FruImage_T fru;
  const INT16 ok = FruParse(image.data(), static_cast<DWORD>(image.size()), &fru);
  FruImageFree(&fru);
  FUZZ_REQUIRE(ok == 1);

  std::vector<BYTE> again;
  const description::Base on{image.data(), static_cast<DWORD>(image.size())};
  FUZZ_REQUIRE(description::DescriptionBuild(desc, on, static_cast<DWORD>(image.size()), 0, 0,
                                             &again, &error));
  FUZZ_REQUIRE(again == image);
  return 0;
}
