// The FRU image parser and the printer over arbitrary bytes.
//
// Input: the image itself. Invariants: decoding never reads outside the image
// (the sanitizers watch an exactly sized copy); the verdict is 1 exactly when
// no problem was found, and agrees with the format check (verdict, offset and
// text of the first problem); every problem kept is one line naming an offset
// inside the image or at its end; every usable area, field and record lies
// inside the image, the fields of an area in order, not overlapping, and
// inside it; a field's text is terminated valid UTF-8 that fits 256 bytes; the
// JSON printout is one valid JSON document in valid UTF-8, the text printout
// valid UTF-8 without control characters but its line ends, neither with a
// raw C1 or bidirectional control or a line or paragraph separator, and both
// return the verdict; every warning kept is one line naming its area and an
// offset inside the image, and the check counts as many.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "fru/fru_decode.h"
#include "fru/fru_image_check.h"
#include "fru/fru_print.h"
#include "fuzz_input.h"

namespace {

fuzz::Capture g_capture;

bool ValidUtf8(const std::string &s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra;
    uint32_t cp;
    if (c < 0x80) {
      i++;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= extra; k++) {
      if (i + k >= s.size())
        return false;
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

// A control character other than the line ends (C0, DEL, or C1 in UTF-8):
// what the image holds must neither break a line nor drive a terminal.
bool HasControl(const std::string &s) {
  for (size_t i = 0; i < s.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F)
      return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0)
      return true;
    // U+2028, U+2029, U+202A to U+202E, U+2066 to U+2069.
    if (c == 0xE2 && i + 2 < s.size()) {
      const unsigned char d = static_cast<unsigned char>(s[i + 1]);
      const unsigned char e = static_cast<unsigned char>(s[i + 2]);
      if ((d == 0x80 && e >= 0xA8 && e <= 0xAE) || (d == 0x81 && e >= 0xA6 && e <= 0xA9))
        return true;
    }
  }
  return false;
}

// A strict reading of JSON (RFC 8259): one value, then only white space.
class Json {
public:
  explicit Json(const std::string &text) : s_(text) {}
  bool Valid() {
    Space();
    if (!Value(0))
      return false;
    Space();
    return pos_ == s_.size();
  }

private:
  bool Value(int depth) {
    if (depth > 64 || pos_ >= s_.size())
      return false;
    switch (s_[pos_]) {
    case '{':
      return Composite(depth, '}', true);
    case '[':
      return Composite(depth, ']', false);
    case '"':
      return String();
    case 't':
      return Word("true");
    case 'f':
      return Word("false");
    case 'n':
      return Word("null");
    default:
      return Number();
    }
  }
  bool Composite(int depth, char close, bool object) {
    pos_++;
    Space();
    if (Peek(close))
      return ++pos_, true;
    for (;;) {
      if (object) {
        if (!String())
          return false;
        Space();
        if (!Peek(':'))
          return false;
        pos_++;
        Space();
      }
      if (!Value(depth + 1))
        return false;
      Space();
      if (Peek(close))
        return ++pos_, true;
      if (!Peek(','))
        return false;
      pos_++;
      Space();
    }
  }
  bool String() {
    if (!Peek('"'))
      return false;
    for (pos_++; pos_ < s_.size(); pos_++) {
      const unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"')
        return ++pos_, true;
      if (c < 0x20)
        return false;
      if (c == '\\') {
        if (++pos_ >= s_.size())
          return false;
        const char e = s_[pos_];
        if (e == 'u') {
          for (int k = 0; k < 4; k++)
            if (++pos_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[pos_])))
              return false;
        } else if (std::strchr("\"\\/bfnrt", e) == nullptr) {
          return false;
        }
      }
    }
    return false;
  }
  bool Number() {
    const size_t start = pos_;
    if (Peek('-'))
      pos_++;
    if (Peek('0')) {
      pos_++;
    } else if (!Digits()) {
      return false;
    }
    if (Peek('.')) {
      pos_++;
      if (!Digits())
        return false;
    }
    if (Peek('e') || Peek('E')) {
      pos_++;
      if (Peek('+') || Peek('-'))
        pos_++;
      if (!Digits())
        return false;
    }
    return pos_ > start;
  }
  bool Digits() {
    const size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9')
      pos_++;
    return pos_ > start;
  }
  bool Word(const char *w) {
    const size_t n = std::strlen(w);
    if (s_.compare(pos_, n, w) != 0)
      return false;
    pos_ += n;
    return true;
  }
  bool Peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  void Space() {
    while (pos_ < s_.size() && std::strchr(" \t\r\n", s_[pos_]) != nullptr)
      pos_++;
  }

  const std::string &s_;
  size_t pos_ = 0;
};

void CheckProblemText(const char *text, DWORD offset, DWORD size) {
  FUZZ_REQUIRE(std::memchr(text, 0, FRU_PROBLEM_TEXT) != nullptr);
  FUZZ_REQUIRE(text[0] != 0 && std::strchr(text, '\n') == nullptr);
  FUZZ_REQUIRE(offset <= size);
}

void CheckLayout(const FruImage_T &fru, DWORD size) {
  for (int a = 0; a < FRU_AREA_COUNT; a++) {
    const FruArea_T &area = fru.Areas[a];
    if (!area.Usable)
      continue;
    FUZZ_REQUIRE(area.Present);
    FUZZ_REQUIRE(area.Start < area.End && area.End <= size);
    DWORD next = area.Start;
    for (WORD f = 0; f < area.FieldCount; f++) {
      const FruField_T &field = area.pFields[f];
      FUZZ_REQUIRE(field.Offset >= next);
      FUZZ_REQUIRE(field.Offset + 1 + field.Length <= area.End);
      next = field.Offset + 1 + field.Length;
      char text[256];
      std::memset(text, 0x7F, sizeof text);
      DWORD n = FruFieldText(fru.pImage + field.Offset + 1, field.Length, field.Type,
                             FruFieldLanguage(&fru, static_cast<INT16>(a)), text, sizeof text);
      FUZZ_REQUIRE(n < sizeof text && text[n] == 0 && std::strlen(text) == n);
      FUZZ_REQUIRE(ValidUtf8(std::string(text, n)));
    }
  }
  for (WORD r = 0; r < fru.RecordCount; r++) {
    const FruRecord_T &record = fru.pRecords[r];
    FUZZ_REQUIRE(record.Offset + FRU_MR_HEADER_SIZE + record.Length <= size);
  }
}

std::string Printed(const std::vector<uint8_t> &image, INT16 format, INT16 verdict) {
  g_capture.Begin();
  INT16 r = PrintFruImage(image.empty() ? nullptr : image.data(), static_cast<DWORD>(image.size()),
                          format);
  g_capture.End();
  FUZZ_REQUIRE(r == verdict);
  return g_capture.out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  g_capture.Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<uint8_t> image(data, data + size);
  const BYTE *p = image.empty() ? nullptr : image.data();
  const DWORD n = static_cast<DWORD>(image.size());

  FruImage_T fru;
  INT16 verdict = FruParse(p, n, &fru);
  FUZZ_REQUIRE(verdict == 0 || verdict == 1);
  FUZZ_REQUIRE((verdict == 1) == (fru.ProblemCount == 0));
  const WORD kept = fru.ProblemCount < FRU_MAX_PROBLEMS ? fru.ProblemCount : FRU_MAX_PROBLEMS;
  for (WORD k = 0; k < kept; k++)
    CheckProblemText(fru.Problems[k].Text, fru.Problems[k].Offset, n);
  const WORD warned = fru.WarningCount < FRU_MAX_WARNINGS ? fru.WarningCount : FRU_MAX_WARNINGS;
  for (WORD k = 0; k < warned; k++) {
    CheckProblemText(fru.Warnings[k].Text, fru.Warnings[k].Offset, n);
    FUZZ_REQUIRE(fru.Warnings[k].Area < FRU_AREA_COUNT);
  }
  CheckLayout(fru, n);

  FruImageProblem_T check;
  FUZZ_REQUIRE(CheckFruImage(p, n, &check) == verdict);
  FUZZ_REQUIRE(check.warning_count == fru.WarningCount);
  if (verdict == 0)
    FUZZ_REQUIRE(check.offset == fru.Problems[0].Offset &&
                 std::strcmp(check.text, fru.Problems[0].Text) == 0);
  FruImageFree(&fru);

  const std::string json = Printed(image, FRU_PRINT_JSON, verdict);
  FUZZ_REQUIRE(ValidUtf8(json));
  FUZZ_REQUIRE(Json(json).Valid());
  FUZZ_REQUIRE(!HasControl(json));
  const std::string text = Printed(image, FRU_PRINT_TEXT, verdict);
  FUZZ_REQUIRE(ValidUtf8(text));
  FUZZ_REQUIRE(!HasControl(text));
  return 0;
}
