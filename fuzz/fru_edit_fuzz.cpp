// The field editor: fuzzed `--set` assignments applied to fuzzed images.
//
// Input, read from the front (see fuzz_input.h):
//   byte   number of edits (0 to 4)
//   each   byte selector: area (chassis, board, product) and field (a
//          predefined field, custom.add, custom.N, the chassis type or board
//          date, or a fuzzed name); byte N for custom.N; byte length and
//          the value's bytes (for a fuzzed name: the whole assignment)
//   byte   room for the result: the image's size plus 8 bytes per unit
//          (255: the largest area, 65535 bytes; 254: half the image's size)
//   byte   the clock: 0 none, else a time in 2020 or later
//   rest   the image
// Invariants: an assignment is taken or refused with a reason; applying the
// taken ones either fails with a reason (always "not parsed" for an image
// that fails the check, never "the result fails the check", which the editor
// calls a fault of its own) or gives an image that fits its room, is no
// shorter than the old one, passes the check and decodes with every edit's
// value in place (the latest edit of a field wins, added custom fields follow
// the old ones in order) and every other field, record and area as it was.
// No edit at all leaves the image exactly as it was, and edits whose areas
// keep their size change no byte outside those areas.
//
// VUDARIDO_FUZZ_EXPLAIN=1 prints each assignment's and the edit's status.
#include <cstring>
#include <string>
#include <vector>

#include "fru/fru_decode.h"
#include "fru/fru_edit.h"
#include "fru/fru_image_check.h"
#include "fuzz_input.h"

namespace {

using Bytes = std::vector<uint8_t>;

const DWORD kEpochUnix = 820454400UL; // 1996-01-01 00:00 UTC, the board date's zero

std::string Assignment(fuzz::Input &in) {
  const uint8_t selector = in.Byte();
  const INT16 area = static_cast<INT16>(FRU_AREA_CHASSIS + selector % 3);
  const WORD predefined = FruPredefinedFields(area);
  const WORD which = static_cast<WORD>((selector / 3) % (predefined + 4));
  const uint8_t custom = in.Byte();
  std::string value;
  for (uint8_t b : in.Bytes(in.Byte() % 96))
    if (b != 0)
      value.push_back(static_cast<char>(b));
  std::string name = std::string(FruAreaKey(area)) + ".";
  if (which < predefined)
    name += FruFieldKey(area, which);
  else if (which == predefined)
    name += "custom.add";
  else if (which == predefined + 1)
    name += "custom." + std::to_string(1 + custom % 4);
  else if (which == predefined + 2)
    name += area == FRU_AREA_CHASSIS ? "type" : area == FRU_AREA_BOARD ? "date" : "custom.0";
  else
    return value; // a fuzzed assignment
  return name + "=" + value;
}

// What a stored value decodes to: the value as given, after the '='.
std::string ValueOf(const FruEdit_T &edit) { return std::strchr(edit.pAssignment, '=') + 1; }

std::string FieldText(const FruImage_T &fru, INT16 area, const FruField_T &field) {
  char text[256];
  DWORD n = FruFieldText(fru.pImage + field.Offset + 1, field.Length, field.Type,
                         FruFieldLanguage(&fru, area), text, sizeof text);
  return std::string(text, n);
}

Bytes FieldBytes(const FruImage_T &fru, const FruField_T &field) {
  return Bytes(fru.pImage + field.Offset, fru.pImage + field.Offset + 1 + field.Length);
}

void CheckEdited(const FruImage_T &old, const FruImage_T &now, const std::vector<FruEdit_T> &edits,
                 DWORD unixNow) {
  for (INT16 a = 0; a < FRU_AREA_COUNT; a++) {
    const FruArea_T &was = old.Areas[a];
    const FruArea_T &is = now.Areas[a];
    FUZZ_REQUIRE(was.Present == is.Present);
    if (!was.Present)
      continue;
    FUZZ_REQUIRE(is.Version == was.Version && is.Language == was.Language);
    if (a == FRU_AREA_INTERNAL_USE || a == FRU_AREA_MULTIRECORD)
      continue;
    const FruEdit_T *type = nullptr, *date = nullptr;
    std::vector<const FruEdit_T *> latest(was.FieldCount, nullptr), added;
    for (const FruEdit_T &e : edits) {
      if (e.Area != a)
        continue;
      if (e.Kind == FRU_EDIT_CHASSIS_TYPE)
        type = &e;
      else if (e.Kind == FRU_EDIT_BOARD_DATE)
        date = &e;
      else if (e.Kind == FRU_EDIT_ADD_CUSTOM)
        added.push_back(&e);
      else if (e.Index < was.FieldCount)
        latest[e.Index] = &e;
    }
    FUZZ_REQUIRE(is.ChassisType == (type != nullptr ? type->Number : was.ChassisType));
    DWORD minutes = was.MfgMinutes;
    if (date != nullptr)
      minutes = date->Now ? (unixNow - kEpochUnix) / 60 : date->Number;
    FUZZ_REQUIRE(is.MfgMinutes == minutes);
    FUZZ_REQUIRE(is.FieldCount == was.FieldCount + added.size());
    for (WORD f = 0; f < is.FieldCount; f++) {
      const FruEdit_T *e = f < was.FieldCount ? latest[f] : added[f - was.FieldCount];
      if (e == nullptr)
        FUZZ_REQUIRE(FieldBytes(now, is.pFields[f]) == FieldBytes(old, was.pFields[f]));
      else
        FUZZ_REQUIRE(FieldText(now, a, is.pFields[f]) == ValueOf(*e));
    }
  }
  FUZZ_REQUIRE(now.RecordCount == old.RecordCount);
  for (WORD r = 0; r < old.RecordCount; r++) {
    const FruRecord_T &was = old.pRecords[r], &is = now.pRecords[r];
    const size_t length = FRU_MR_HEADER_SIZE + was.Length;
    FUZZ_REQUIRE(is.Length == was.Length &&
                 std::memcmp(now.pImage + is.Offset, old.pImage + was.Offset, length) == 0);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  const int count = in.Byte() % 5;
  std::vector<std::string> assignments;
  for (int k = 0; k < count; k++)
    assignments.push_back(Assignment(in));
  const uint8_t room = in.Byte();
  const uint8_t clock = in.Byte();
  const Bytes image = in.Rest();
  const DWORD unixNow = clock == 0 ? 0 : 1577836800UL + clock * 86400UL * 30;
  const DWORD capacity = room == 255   ? 65535
                         : room == 254 ? static_cast<DWORD>(image.size()) / 2
                                       : static_cast<DWORD>(image.size()) + room * 8U;

  const bool explain = getenv("VUDARIDO_FUZZ_EXPLAIN") != nullptr;
  std::vector<FruEdit_T> edits;
  for (const std::string &a : assignments) {
    FruEdit_T edit;
    FruEditError_T error;
    INT16 ok = FruEditParse(a.c_str(), &edit, &error);
    if (explain)
      std::fprintf(stderr, "assignment [%s]: status %d\n", a.c_str(), error.Status);
    FUZZ_REQUIRE(ok == 0 || ok == 1);
    FUZZ_REQUIRE((ok == 1) == (error.Status == FRU_EDIT_OK));
    if (ok) {
      FUZZ_REQUIRE(edit.Area >= FRU_AREA_CHASSIS && edit.Area <= FRU_AREA_PRODUCT);
      FUZZ_REQUIRE(edit.Length <= FRU_MAX_FIELD_LENGTH);
      edits.push_back(edit);
    }
  }

  Bytes out(capacity == 0 ? 1 : capacity, 0xA5);
  DWORD outSize = 0xDEADBEEF;
  FruEditError_T error;
  const BYTE *in_ = image.empty() ? nullptr : image.data();
  const DWORD inSize = static_cast<DWORD>(image.size());
  INT16 ok = FruEditImage(in_, inSize, edits.data(), static_cast<WORD>(edits.size()), unixNow,
                          out.data(), capacity, &outSize, &error);
  const bool valid = CheckFruImage(in_, inSize, nullptr) == 1;
  if (explain)
    std::fprintf(stderr, "image %u bytes (%s), room %u: status %d, result %u bytes\n",
                 static_cast<unsigned>(inSize), valid ? "valid" : "invalid",
                 static_cast<unsigned>(capacity), error.Status, static_cast<unsigned>(outSize));
  FUZZ_REQUIRE(ok == 0 || ok == 1);
  if (!ok) {
    FUZZ_REQUIRE(outSize == 0 && error.Status != FRU_EDIT_OK);
    FUZZ_REQUIRE(error.Status != FRU_EDIT_RESULT_INVALID);
    FUZZ_REQUIRE(valid || error.Status == FRU_EDIT_NOT_PARSED);
    return 0;
  }
  FUZZ_REQUIRE(valid);
  FUZZ_REQUIRE(outSize >= inSize && outSize <= capacity);
  out.resize(outSize);
  FUZZ_REQUIRE(CheckFruImage(out.data(), outSize, nullptr) == 1);
  if (edits.empty())
    FUZZ_REQUIRE(out == image);

  FruImage_T old, now;
  FUZZ_REQUIRE(FruParse(in_, inSize, &old) == 1);
  FUZZ_REQUIRE(FruParse(out.data(), outSize, &now) == 1);
  CheckEdited(old, now, edits, unixNow);
  bool sameSizes = true;
  std::vector<bool> edited(outSize, false);
  for (const FruEdit_T &e : edits) {
    const FruArea_T &was = old.Areas[e.Area], &is = now.Areas[e.Area];
    sameSizes = sameSizes && is.Start == was.Start && is.End == was.End;
    for (DWORD i = was.Start; i < was.End; i++)
      edited[i] = true;
  }
  if (sameSizes)
    for (DWORD i = 0; i < inSize; i++)
      FUZZ_REQUIRE(edited[i] || out[i] == image[i]);
  FruImageFree(&old);
  FruImageFree(&now);
  return 0;
}
