/*
 * Drives the FRU editor from assignment text to finished image. Parse turns "field=value" into an
 * edit record, and Apply runs a list of them through FruEditImage into a buffer of a chosen size.
 * Decode turns an image into a map from field name to value, so a test can copy the map from
 * before the edit, change the entries it expects to change and compare the whole. Placement is
 * checked apart from that, through the offsets in the common header. Refusals are checked by
 * status and by the numbers and text that come with it.
 */
#include "fru/fru_edit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fru_image_builder.h"
#include "fru/fru_image_check.h"

namespace {

using fru_test::Field;
using fru_test::FruImage;
using fru_test::FruImageBuilder;
using Bytes = std::vector<BYTE>;
using Snapshot = std::map<std::string, std::string>;

// Room for two digits and the terminating NUL that snprintf writes for each byte.
std::string Hex(const BYTE *p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; i++) {
    snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Everything the image says, by field name: what an edit must change, and
// what it must leave as it was.
Snapshot Decode(const Bytes &bytes) {
  // Fields are stored as text and the internal use area and records as hex, so the map owns all it
  // holds and stays valid after the parse is released. Offsets are left out on purpose of the
  // comparison: an area that moved intact gives the same entries.
  FruImage_T fru;
  Snapshot s;
  EXPECT_EQ(FruParse(bytes.data(), static_cast<DWORD>(bytes.size()), &fru), 1)
      << fru.Problems[0].Text;
  for (INT16 area = FRU_AREA_CHASSIS; area <= FRU_AREA_PRODUCT; area++) {
    const FruArea_T &a = fru.Areas[area];
    if (!a.Present)
      continue;
    std::string prefix = std::string(FruAreaKey(area)) + ".";
    for (WORD i = 0; i < a.FieldCount; i++) {
      const FruField_T &f = a.pFields[i];
      char text[256];
      FruFieldText(bytes.data() + f.Offset + 1, f.Length, f.Type, FruFieldLanguage(&fru, area),
                   text, sizeof text);
      // A null key means a custom field, numbered from 1 after the predefined ones. Board index 5
      // gives 5 - 5 + 1, so "board.custom.1", the name an assignment would use.
      const char *key = FruFieldKey(area, i);
      s[prefix +
        (key != nullptr ? key : "custom." + std::to_string(i - FruPredefinedFields(area) + 1))] =
          text;
    }
    if (area == FRU_AREA_CHASSIS)
      s["chassis.type"] = std::to_string(a.ChassisType);
    else
      s[prefix + "language"] = std::to_string(a.Language);
    if (area == FRU_AREA_BOARD)
      s["board.date"] = std::to_string(a.MfgMinutes);
  }
  // End is the start of the next area, so a gap after the internal use area is part of this entry
  // and must survive a move as well.
  const FruArea_T &internal = fru.Areas[FRU_AREA_INTERNAL_USE];
  if (internal.Present)
    s["internal_use"] = Hex(bytes.data() + internal.Start, internal.End - internal.Start);
  // Takes the 5-byte header with the data, so a changed type, format byte or checksum shows up
  // too.
  for (WORD r = 0; r < fru.RecordCount; r++)
    s["record." + std::to_string(r + 1)] =
        Hex(bytes.data() + fru.pRecords[r].Offset, 5u + fru.pRecords[r].Length);
  FruImageFree(&fru);
  return s;
}

// For assignments that must be accepted. The returned edit points at the caller's text through
// pAssignment, so that text has to outlive the edit.
FruEdit_T Parse(const char *assignment) {
  FruEdit_T edit;
  FruEditError_T error;
  EXPECT_EQ(FruEditParse(assignment, &edit, &error), 1) << assignment << ": " << error.Status;
  return edit;
}

struct Edited {
  INT16 ok = 0;
  Bytes bytes;
  FruEditError_T error{};
};

// A capacity of 0 means the input's own size, the case of writing back to the same device area. A
// unixNow of 0 stands for no clock.
Edited Apply(const Bytes &in, const std::vector<const char *> &assignments, size_t capacity = 0,
             DWORD unixNow = 0) {
  std::vector<FruEdit_T> edits;
  for (const char *a : assignments)
    edits.push_back(Parse(a));
  Edited r;
  if (capacity == 0)
    capacity = in.size();
  // The filler differs from the padding the images use, so a byte counted in the result but left
  // unwritten shows in the comparisons.
  r.bytes.assign(capacity, 0x5A);
  // A value no case produces, so the check for 0 after a refusal proves that the editor set it.
  DWORD size = 12345;
  r.ok = FruEditImage(in.data(), static_cast<DWORD>(in.size()), edits.data(),
                      static_cast<WORD>(edits.size()), unixNow, r.bytes.data(),
                      static_cast<DWORD>(capacity), &size, &r.error);
  if (r.ok)
    r.bytes.resize(size);
  else
    EXPECT_EQ(size, 0u);
  return r;
}

// The header holds the area offsets from byte 1 on, in area index order and in units of 8 bytes: a
// byte of 3 means offset 24. An absent area gives 0.
size_t AreaStart(const Bytes &bytes, int area) { return bytes[1 + area] * 8u; }

// Shared by the tests and never changed; those that need damage copy its bytes. The padding to 512
// is the room an area can grow into without changing the image size.
const FruImage kFull = FruImageBuilder()
                           .InternalUse()
                           .Chassis({"CH-PART-1", "CH-SERIAL-1", "ch-custom-1"})
                           .Board()
                           .Product()
                           .Records(2)
                           .PadTo(512)
                           .Build();

TEST(FruEditParse, NamesAndValues) {
  // The first equals sign ends the name, so "Maker=Co" stays whole. Custom numbers start at 1
  // after the predefined fields: board.custom.12 is index 5 + 12 - 1 = 16. A chassis type may be
  // decimal, hex or a name. Seconds in a date are dropped, so 00:02:59 counts as 2 minutes.
  const struct {
    const char *assignment;
    BYTE kind;
    BYTE area;
    WORD index;
    DWORD number;
    std::string text;
  } cases[] = {
      {"chassis.part=X-1", FRU_EDIT_FIELD, FRU_AREA_CHASSIS, 0, 0, "X-1"},
      {"chassis.serial=", FRU_EDIT_FIELD, FRU_AREA_CHASSIS, 1, 0, ""},
      {"chassis.custom.1=c", FRU_EDIT_FIELD, FRU_AREA_CHASSIS, 2, 0, "c"},
      {"chassis.type=23", FRU_EDIT_CHASSIS_TYPE, FRU_AREA_CHASSIS, 0, 23, ""},
      {"chassis.type=0x11", FRU_EDIT_CHASSIS_TYPE, FRU_AREA_CHASSIS, 0, 0x11, ""},
      {"chassis.type=Rack Mount Chassis", FRU_EDIT_CHASSIS_TYPE, FRU_AREA_CHASSIS, 0, 0x17, ""},
      {"chassis.type=main-server-chassis", FRU_EDIT_CHASSIS_TYPE, FRU_AREA_CHASSIS, 0, 0x11, ""},
      {"board.date=2000-02-29T12:01Z", FRU_EDIT_BOARD_DATE, FRU_AREA_BOARD, 0,
       (366 + 365 * 3 + 59) * 1440 + 12 * 60 + 1, ""},
      {"board.date=1996-01-02", FRU_EDIT_BOARD_DATE, FRU_AREA_BOARD, 0, 1440, ""},
      {"board.date=1996-01-01 00:02:59", FRU_EDIT_BOARD_DATE, FRU_AREA_BOARD, 0, 2, ""},
      {"board.mfg=Maker=Co", FRU_EDIT_FIELD, FRU_AREA_BOARD, 0, 0, "Maker=Co"},
      {"board.product=P", FRU_EDIT_FIELD, FRU_AREA_BOARD, 1, 0, "P"},
      {"board.serial=SN-000123456789", FRU_EDIT_FIELD, FRU_AREA_BOARD, 2, 0, "SN-000123456789"},
      {"board.part=PN", FRU_EDIT_FIELD, FRU_AREA_BOARD, 3, 0, "PN"},
      {"board.fileid=f", FRU_EDIT_FIELD, FRU_AREA_BOARD, 4, 0, "f"},
      {"board.custom.12=x", FRU_EDIT_FIELD, FRU_AREA_BOARD, 16, 0, "x"},
      {"board.custom.add=new", FRU_EDIT_ADD_CUSTOM, FRU_AREA_BOARD, 0, 0, "new"},
      {"product.mfg=M", FRU_EDIT_FIELD, FRU_AREA_PRODUCT, 0, 0, "M"},
      {"product.name=N", FRU_EDIT_FIELD, FRU_AREA_PRODUCT, 1, 0, "N"},
      {"product.part=P", FRU_EDIT_FIELD, FRU_AREA_PRODUCT, 2, 0, "P"},
      {"product.version=V", FRU_EDIT_FIELD, FRU_AREA_PRODUCT, 3, 0, "V"},
      {"product.serial=S", FRU_EDIT_FIELD, FRU_AREA_PRODUCT, 4, 0, "S"},
      {"product.asset=Caf\xC3\xA9", FRU_EDIT_FIELD, FRU_AREA_PRODUCT, 5, 0, "Caf\xE9"},
      {"product.fileid=F", FRU_EDIT_FIELD, FRU_AREA_PRODUCT, 6, 0, "F"},
      {"product.custom.add=", FRU_EDIT_ADD_CUSTOM, FRU_AREA_PRODUCT, 0, 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.assignment);
    FruEdit_T e = Parse(c.assignment);
    EXPECT_EQ(e.Kind, c.kind);
    EXPECT_EQ(e.Area, c.area);
    // Compares pointers, not text: the edit must refer to the very string it was given.
    EXPECT_EQ(e.pAssignment, c.assignment);
    // Index and Number are compared just for the kinds that use them; the zeros in the other rows
    // are placeholders.
    if (c.kind == FRU_EDIT_FIELD) {
      EXPECT_EQ(e.Index, c.index);
    }
    if (c.kind == FRU_EDIT_CHASSIS_TYPE || c.kind == FRU_EDIT_BOARD_DATE) {
      EXPECT_EQ(e.Number, c.number);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(e.Value), e.Length), c.text);
  }
  // "now" gives no number yet, as the time is supplied when the edit is applied.
  EXPECT_TRUE(Parse("board.date=now").Now);
}

// The fields --help, the reasons and the completion list are the fields the
// editor takes.
TEST(FruEditParse, TakesEveryFieldOfTheTable) {
  // The name table ends with a null entry. Counting the names keeps the test from passing on a
  // table that ends early. Sixteen equals the named fields of the previous test: 3 chassis, 6
  // board and 7 product, custom ones aside.
  WORD count = 0;
  for (; FruSetFieldName(count) != nullptr; count++) {
    const std::string name = FruSetFieldName(count);
    // "23" serves as text and as a chassis type number alike, so the date is the one field that
    // needs a value of its own.
    const std::string value = name == "board.date" ? "2000-01-01" : "23";
    Parse((name + "=" + value).c_str());
  }
  EXPECT_EQ(count, 16);
}

TEST(FruEditParse, RefusesWithAReason) {
  // A length has six bits, so 63 characters is the longest value and 64 the first that fails. The
  // strings are named so that both sides of the limit are tested.
  const std::string tooLong(64, 'x');
  const std::string longest = "board.serial=" + std::string(63, 'x');
  const std::string overLong = "board.serial=" + tooLong;
  const struct {
    std::string assignment;
    INT16 status;
    // Counted from 1 within the value, not within the assignment: the tab in "SN\t1" is at 3. A 0
    // means the refusal is not about one character. Broken UTF-8 has a position but a code point
    // of 0, since nothing was decoded.
    DWORD position;
    DWORD codePoint;
  } cases[] = {
      {"board.serial", FRU_EDIT_NO_EQUALS, 0, 0},
      {"serial=1", FRU_EDIT_UNKNOWN_FIELD, 0, 0},
      {"board.colour=red", FRU_EDIT_UNKNOWN_FIELD, 0, 0},
      {"Board.serial=1", FRU_EDIT_UNKNOWN_FIELD, 0, 0},
      {"board.serial.x=1", FRU_EDIT_UNKNOWN_FIELD, 0, 0},
      {"chassis.date=2000-01-01", FRU_EDIT_UNKNOWN_FIELD, 0, 0},
      {"product.type=1", FRU_EDIT_UNKNOWN_FIELD, 0, 0},
      {"board.custom.0=x", FRU_EDIT_UNKNOWN_FIELD, 0, 0},
      {"board.custom.01=x", FRU_EDIT_UNKNOWN_FIELD, 0, 0},
      {"board.custom.=x", FRU_EDIT_UNKNOWN_FIELD, 0, 0},
      {"board.custom.two=x", FRU_EDIT_UNKNOWN_FIELD, 0, 0},
      {"internal_use.data=00", FRU_EDIT_UNKNOWN_FIELD, 0, 0},
      {"chassis.type=rack", FRU_EDIT_BAD_VALUE, 0, 0},
      {"chassis.type=256", FRU_EDIT_BAD_VALUE, 0, 0},
      {"chassis.type=", FRU_EDIT_BAD_VALUE, 0, 0},
      {"board.date=yesterday", FRU_EDIT_BAD_VALUE, 0, 0},
      {"board.date=1995-12-31", FRU_EDIT_BAD_VALUE, 0, 0},
      {"board.date=2001-02-29", FRU_EDIT_BAD_VALUE, 0, 0},
      {"board.date=2001-01-01T24:00", FRU_EDIT_BAD_VALUE, 0, 0},
      {"board.date=2001-01-01T10:00+02:00", FRU_EDIT_BAD_VALUE, 0, 0},
      {"board.date=2030-01-01", FRU_EDIT_BAD_VALUE, 0, 0}, // past what 24 bits of minutes hold
      {"board.serial=SN\t1", FRU_EDIT_BAD_CHARACTER, 3, 0x09},
      {"board.serial=SN\x7F", FRU_EDIT_BAD_CHARACTER, 3, 0x7F},
      {"board.serial=\xF0\x9F\x98\x80", FRU_EDIT_BAD_CHARACTER, 1, 0x1F600}, // past U+FFFF
      {"board.serial=a\xED\xA0\x80", FRU_EDIT_BAD_UTF8, 2, 0},               // a surrogate
      {"board.serial=ab\xC2\x85", FRU_EDIT_BAD_CHARACTER, 3, 0x85},          // a C1 control
      {"board.serial=ab\xE9", FRU_EDIT_BAD_UTF8, 3, 0},                      // Latin 1, not UTF-8
      {"board.serial=\xC1\x81", FRU_EDIT_BAD_UTF8, 1, 0},                    // an overlong 'A'
      {overLong, FRU_EDIT_VALUE_TOO_LONG, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.assignment);
    FruEdit_T edit;
    FruEditError_T error;
    EXPECT_EQ(FruEditParse(c.assignment.c_str(), &edit, &error), 0);
    EXPECT_EQ(error.Status, c.status);
    // The error must point at the caller's string. Both calls of c_str() give the same pointer
    // because the string is not touched in between.
    EXPECT_EQ(error.pAssignment, c.assignment.c_str());
    EXPECT_EQ(error.Position, c.position);
    EXPECT_EQ(error.CodePoint, c.codePoint);
    if (c.status == FRU_EDIT_VALUE_TOO_LONG) {
      EXPECT_EQ(error.Needed, 64u);
      EXPECT_EQ(error.Available, 63u);
    }
  }
  Parse(longest.c_str());
}

// Each case edits the full image; the result must pass the check, say the
// new values, and say everything else as before. An area whose new contents
// fit keeps its size; areas after a grown one move by what it grew; the tail
// past the areas stays.
TEST(FruEditImage, ChangesFieldsAndLaysTheImageOut) {
  // Worked example: the chassis area uses 3 fixed bytes, 10 + 12 + 12 for its fields, an end
  // marker and a checksum, 39 of its 40 bytes. Adding "added one" takes 10 more, 49 in all, which
  // pads to 56: a growth of 16. In the case with two edits of one field, "first-value" would have
  // grown the area, so an unchanged size shows that it was never laid out.
  const struct {
    const char *name;
    std::vector<const char *> set;
    Snapshot changed;
    // The Latin 1 case names the board with a growth of 0, which amounts to the same as -1: one
    // more character goes into the area's spare bytes.
    int grownArea; // the area whose size changes, or -1
    int growth;    // bytes
  } cases[] = {
      {"board serial, same length",
       {"board.serial=BRD-SN-9"},
       {{"board.serial", "BRD-SN-9"}},
       -1,
       0},
      {"board serial grows the area",
       {"board.serial=SN-000123456789"},
       {{"board.serial", "SN-000123456789"}},
       FRU_AREA_BOARD,
       8},
      {"board serial emptied: the area keeps its size",
       {"board.serial="},
       {{"board.serial", ""}},
       -1,
       0},
      {"product asset grows the last info area",
       {"product.asset=RACK7-ASSET-TAG-0001"},
       {{"product.asset", "RACK7-ASSET-TAG-0001"}},
       FRU_AREA_PRODUCT,
       16},
      {"serial and asset, the done-when case",
       {"board.serial=SN-000123456789", "product.asset=RACK7"},
       {{"board.serial", "SN-000123456789"}, {"product.asset", "RACK7"}},
       FRU_AREA_BOARD,
       8},
      {"chassis custom field replaced",
       {"chassis.custom.1=cc"},
       {{"chassis.custom.1", "cc"}},
       -1,
       0},
      {"chassis custom field added",
       {"chassis.custom.add=added one"},
       {{"chassis.custom.2", "added one"}},
       FRU_AREA_CHASSIS,
       16},
      {"board custom fields added in order",
       {"board.custom.add=first", "board.custom.add=second"},
       {{"board.custom.1", "first"}, {"board.custom.2", "second"}},
       FRU_AREA_BOARD,
       8},
      {"chassis type by name", {"chassis.type=Blade"}, {{"chassis.type", "28"}}, -1, 0},
      {"board date", {"board.date=2026-12-24T00:30Z"}, {{"board.date", "16293630"}}, -1, 0},
      {"every product field",
       {"product.mfg=M1", "product.name=N1", "product.part=P1", "product.version=V1",
        "product.serial=S1", "product.fileid=F1"},
       {{"product.mfg", "M1"},
        {"product.name", "N1"},
        {"product.part", "P1"},
        {"product.version", "V1"},
        {"product.serial", "S1"},
        {"product.fileid", "F1"}},
       -1,
       0},
      {"the later edit of a field wins",
       {"chassis.part=first-value", "chassis.part=CH-P2"},
       {{"chassis.part", "CH-P2"}},
       -1,
       0},
      {"a one-character value in 6-bit ASCII", {"board.part=Q"}, {{"board.part", "Q"}}, -1, 0},
      {"Latin 1", {"board.mfg=M\xC3\xBCller"}, {{"board.mfg", "M\xC3\xBCller"}}, FRU_AREA_BOARD, 0},
  };
  const Snapshot before = Decode(kFull.bytes);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Edited r = Apply(kFull.bytes, c.set);
    ASSERT_EQ(r.ok, 1) << r.error.Status;
    // Growth is taken from the padding at the end, so the image stays at 512 bytes.
    ASSERT_EQ(r.bytes.size(), kFull.bytes.size());
    FruImageProblem_T problem;
    EXPECT_EQ(CheckFruImage(r.bytes.data(), static_cast<DWORD>(r.bytes.size()), &problem), 1)
        << problem.text;
    // Starts from the full map, so a field that changed without being asked to fails the
    // comparison. A custom field that was added appears as a new key.
    Snapshot expected = before;
    for (const auto &kv : c.changed)
      expected[kv.first] = kv.second;
    EXPECT_EQ(Decode(r.bytes), expected);
    // Placement: areas up to the grown one stay, those after move.
    for (int area = 0; area < FRU_AREA_COUNT; area++) {
      // The areas of this image lie in index order, so a higher index means a later place. This
      // would not hold for an image built with Order().
      int shift = c.grownArea >= 0 && area > c.grownArea ? c.growth : 0;
      EXPECT_EQ(AreaStart(r.bytes, area), AreaStart(kFull.bytes, area) + shift)
          << FruAreaName(area);
    }
    // The tail past the new end is as it was.
    size_t end = kFull.multiRecord.start + kFull.multiRecord.size;
    size_t newEnd = end + static_cast<size_t>(c.grownArea >= 0 ? c.growth : 0);
    // The grown areas have overwritten the start of the old padding, so the comparison begins at
    // the new end and uses the same offsets in both images.
    for (size_t i = newEnd; i < r.bytes.size(); i++)
      ASSERT_EQ(r.bytes[i], kFull.bytes[i]) << i;
  }
}

TEST(FruEditImage, StoresUnicodeWhereTheLanguageIsNotEnglish) {
  const FruImage image = FruImageBuilder().BoardLanguage(2).Board().PadTo(256).Build();
  Edited r = Apply(image.bytes, {"board.serial=SN-\xC3\xA9", "board.part=Q"});
  ASSERT_EQ(r.ok, 1) << r.error.Status;
  Snapshot s = Decode(r.bytes);
  EXPECT_EQ(s["board.serial"], "SN-\xC3\xA9");
  EXPECT_EQ(s["board.part"], "Q"); // one character: two bytes, no end marker clash
  // After the fixed bytes, "Maker" and "Board X": 4 characters, 8 bytes.
  const size_t serial = AreaStart(r.bytes, FRU_AREA_BOARD) + 6 + 6 + 8;
  // 0xC8 is type 3 with a length of 8 bytes. Then come S, N, hyphen and U+00E9, two bytes each
  // with the low byte first.
  EXPECT_EQ(Hex(&r.bytes[serial], 9), "c853004e002d00e900");
  // 31 characters fit (62 bytes), 32 do not.
  EXPECT_EQ(Apply(image.bytes, {("board.serial=" + std::string(31, 'x')).c_str()}).ok, 1);
  // The temporary string ends with this statement, so error.pAssignment may not be read
  // afterwards. Needed counts bytes: 32 characters at 2 bytes each are 64, one more than the
  // length can say.
  Edited tooLong = Apply(image.bytes, {("board.serial=" + std::string(32, 'x')).c_str()});
  EXPECT_EQ(tooLong.ok, 0);
  EXPECT_EQ(tooLong.error.Status, FRU_EDIT_VALUE_TOO_LONG);
  EXPECT_EQ(tooLong.error.Needed, 64u);
}

TEST(FruEditImage, BoardDateNow) {
  const FruImage image = FruImageBuilder().Board().Build();
  // 2026-12-24 00:30:59 UTC.
  Edited r = Apply(image.bytes, {"board.date=now"}, 0, 1798072259u);
  ASSERT_EQ(r.ok, 1) << r.error.Status;
  EXPECT_EQ(Decode(r.bytes)["board.date"], "16293630");
  // A clock at 0 is refused instead of being taken as 1970, which lies before the first date the
  // field can hold.
  Edited noClock = Apply(image.bytes, {"board.date=now"}, 0, 0);
  EXPECT_EQ(noClock.ok, 0);
  EXPECT_EQ(noClock.error.Status, FRU_EDIT_NO_CLOCK);
}

// An image shorter than the FRU area (-i) may grow into the area.
TEST(FruEditImage, GrowsAShortImageIntoTheArea) {
  const FruImage image = FruImageBuilder().Board().Product().Build();
  const std::string serial = "board.serial=" + std::string(40, 'S');
  Edited r = Apply(image.bytes, {serial.c_str()}, image.bytes.size() + 64);
  ASSERT_EQ(r.ok, 1) << r.error.Status;
  // The serial goes from 8 to 40 characters, 32 bytes more. The result takes just that and not the
  // 64 bytes offered, so the size returned is the true end of the image.
  EXPECT_EQ(r.bytes.size(), image.bytes.size() + 32);
  EXPECT_EQ(Decode(r.bytes)["board.serial"], std::string(40, 'S'));
  EXPECT_EQ(Decode(r.bytes)["product.asset"], "ASSET-1");
}

TEST(FruEditImage, RefusesWithAReason) {
  const FruImage exact = FruImageBuilder().Chassis().Board().Product().Build();
  // One flipped checksum bit is enough: the editor works from a full parse and refuses an image
  // that has a problem, where the reader would still show its fields.
  Bytes damaged = kFull.bytes;
  damaged[kFull.board.last()] ^= 1;
  // Each added field takes 53 characters and a type/length byte, so forty need 2160 bytes. With
  // the rest of the board area that pads to 2216, over the 255 x 8 = 2040 a length byte can give.
  // The image is padded to 4096 so that room is not what runs out.
  std::vector<const char *> manyCustoms(40,
                                        "board.custom.add=0123456789012345678901234567890123456789"
                                        "0123456789abc");
  const struct {
    const char *name;
    // Some rows bind this to the bytes of a temporary image. Brace initialisation of a plain
    // struct keeps such a temporary alive as long as the table; with a constructor added, the
    // reference would dangle.
    const Bytes &image;
    std::vector<const char *> set;
    INT16 status;
    DWORD needed;
    DWORD available;
  } cases[] = {
      {"an image that does not parse", damaged, {"board.serial=X1"}, FRU_EDIT_NOT_PARSED, 0, 0},
      {"no such area",
       FruImageBuilder().Board().Build().bytes,
       {"product.asset=A1"},
       FRU_EDIT_NO_AREA,
       0,
       0},
      {"no such custom field", kFull.bytes, {"chassis.custom.2=x1"}, FRU_EDIT_NO_SUCH_CUSTOM, 0, 1},
      {"too big for the area by 8 bytes",
       exact.bytes,
       {"board.serial=SN-000123456789"},
       FRU_EDIT_TOO_BIG,
       static_cast<DWORD>(exact.bytes.size() + 8),
       static_cast<DWORD>(exact.bytes.size())},
      {"a one-character value outside 6-bit ASCII",
       kFull.bytes,
       {"board.part=q"},
       FRU_EDIT_ONE_CHARACTER,
       0,
       0},
      {"an area longer than a length byte gives",
       FruImageBuilder().Board().PadTo(4096).Build().bytes, manyCustoms, FRU_EDIT_AREA_TOO_LONG,
       2216, 2040},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Edited r = Apply(c.image, c.set);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.error.Status, c.status);
    // A 0 in the table means the number is not checked. For a missing custom field, Available is
    // how many the area has, here 1.
    if (c.needed != 0) {
      EXPECT_EQ(r.error.Needed, c.needed);
    }
    if (c.available != 0) {
      EXPECT_EQ(r.error.Available, c.available);
    }
  }
  Edited r = Apply(damaged, {"board.serial=X1"});
  // The first problem of the parse is passed on with the refusal, at the offset of the checksum
  // byte that was changed.
  EXPECT_EQ(r.error.Problem.Offset, kFull.board.last());
  EXPECT_NE(std::string(r.error.Problem.Text).find("board info area checksum"), std::string::npos);
  // A single 8-bit character would need the type/length byte 0xC1, which is the end-of-fields
  // marker, and 'q' has no 6-bit form. The error has to name this second assignment and not the
  // valid one before it.
  r = Apply(kFull.bytes, {"board.serial=ok", "board.part=q"});
  EXPECT_STREQ(r.error.pAssignment, "board.part=q");
}

// The result never runs past the room given, even for an image longer than it.
TEST(FruEditImage, RefusesAnImageLongerThanTheRoom) {
  // Half of 512 bytes. The edit itself would not lengthen the image, so the refusal comes from the
  // input's size alone, and Needed is that size.
  const size_t room = kFull.bytes.size() / 2;
  Edited r = Apply(kFull.bytes, {"board.serial=X1"}, room);
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.error.Status, FRU_EDIT_TOO_BIG);
  EXPECT_EQ(r.error.Needed, kFull.bytes.size());
  EXPECT_EQ(r.error.Available, room);
}

// Areas past offset 2040 cannot be named by the header.
TEST(FruEditImage, RefusesAnAreaThatWouldStartPastTheHeadersReach) {
  // Two empty predefined fields and sixteen custom ones of 61 bytes each bring the chassis area to
  // 984 bytes. The board gets four more empty fields and comes to 992, so the product area starts
  // at 8 + 984 + 992 = 1984, close below the 2040 that an offset byte can reach.
  FruImageBuilder::Fields large{"", ""};
  for (int i = 0; i < 16; i++)
    large.push_back(std::string(60, 'c'));
  FruImageBuilder::Fields board{"", "", "", ""};
  board.insert(board.end(), large.begin(), large.end());
  const FruImage image =
      FruImageBuilder().Chassis(large).Board(board).Product().PadTo(4096).Build();
  // Makes sure the image itself is still valid, so that the refusal below is due to the growth.
  ASSERT_LT(AreaStart(image.bytes, FRU_AREA_PRODUCT), 2040u);
  const std::string grow = "board.custom.add=" + std::string(60, 'g');
  Edited r = Apply(image.bytes, {grow.c_str(), grow.c_str()});
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.error.Status, FRU_EDIT_OFFSET_TOO_FAR);
  EXPECT_EQ(r.error.Area, FRU_AREA_PRODUCT);
  // Two added fields take 122 bytes. The board has 2 spare bytes, so it grows by 120 and would
  // push the product area to 2104.
  EXPECT_EQ(r.error.Needed, AreaStart(image.bytes, FRU_AREA_PRODUCT) + 120);
  EXPECT_EQ(r.error.Available, 2040u);
}

// A value that fits in the area's present size changes that area's bytes
// and nothing else: the header, the other areas with the vendor's padding
// (non-zero pad bytes in the product area here) and the tail stay.
TEST(FruEditImage, AnEditThatFitsChangesOnlyItsArea) {
  FruImage image = FruImageBuilder()
                       .InternalUse()
                       .Chassis()
                       .Board()
                       .ExtraPad(FRU_AREA_BOARD, 40)
                       .Product()
                       .Records(2)
                       .PadTo(1024)
                       .Build();
  // Leaves a non-zero byte in the product's padding, which the check reports as a warning. An
  // editor that rebuilt the product area would clear it, so it serves as a trace of untouched
  // bytes.
  fru_test::ChecksumOneByteEarly(image.bytes, image.product);
  ASSERT_EQ(image.bytes.size(), 1024u);
  // The longest serial is 37 characters against 8 before, 29 bytes more, and the added field takes
  // 17. Both fit in the 40 extra pad bytes. The date changes fixed bytes and no lengths at all.
  for (const char *set : {"board.serial=X", "board.serial=SN-000123456789-ABCDEFGHIJ-0123456789",
                          "board.custom.add=0123456789abcdef", "board.date=2026-12-24"}) {
    SCOPED_TRACE(set);
    Edited r = Apply(image.bytes, {set});
    ASSERT_EQ(r.ok, 1) << r.error.Status;
    ASSERT_EQ(r.bytes.size(), image.bytes.size());
    for (size_t i = 0; i < image.bytes.size(); i++) {
      // Covers the header as well, so no area offset may change and the header checksum stays too.
      if (i < image.board.start || i > image.board.last()) {
        ASSERT_EQ(r.bytes[i], image.bytes[i]) << "offset " << i;
      }
    }
    EXPECT_EQ(r.bytes[image.board.start + 1], image.bytes[image.board.start + 1]); // its length
    FruImageProblem_T problem;
    EXPECT_EQ(CheckFruImage(r.bytes.data(), static_cast<DWORD>(r.bytes.size()), &problem), 1)
        << problem.text;
    EXPECT_EQ(problem.warning_count, 1); // the product's pad byte, kept
  }
  EXPECT_EQ(Decode(Apply(image.bytes, {"board.serial=X"}).bytes)["board.serial"], "X");
}

// Areas in an unusual order with gaps: a grown area takes the gap after it
// first; only the areas it still runs into move, as little as they must.
TEST(FruEditImage, AGrownAreaMovesOnlyTheAreasItRunsInto) {
  const FruImage image = FruImageBuilder()
                             .InternalUse(std::vector<BYTE>(20, 0x33))
                             .Chassis()
                             .Board()
                             .Product()
                             .Records(2)
                             .Order({FRU_AREA_PRODUCT, FRU_AREA_BOARD, FRU_AREA_INTERNAL_USE,
                                     FRU_AREA_MULTIRECORD, FRU_AREA_CHASSIS})
                             .Gap(16)
                             .PadTo(512)
                             .Build();
  const Snapshot before = Decode(image.bytes);
  const struct {
    const char *name;
    // The product area holds 63 bytes in 64, with a 7-character asset, so one more character fills
    // the spare byte. In the second case the area needs 63 + 24 = 87 bytes, pads to 88 and so
    // grows by 24.
    std::string set;
    // Header order is not the order in the image here: the entries are internal use, chassis,
    // board, product and records, while the image runs product, board, internal use, records,
    // chassis.
    std::vector<int> moved; // by how many bytes each area moves, in header order
  } cases[] = {
      {"in the area's spare byte", "product.asset=" + std::string(7 + 1, 'a'), {0, 0, 0, 0, 0}},
      // 24 bytes more: 16 into the gap, the board 8 on, into the gap after it.
      {"past one gap", "product.asset=" + std::string(7 + 24, 'a'), {0, 0, 8, 0, 0}},
      // 56 bytes more: the board 40 on, the internal use area 24 (it runs to
      // the next area, the gap after it included), then the records 24 and
      // the chassis area 8.
      {"past every gap", "product.asset=" + std::string(7 + 56, 'a'), {24, 8, 40, 0, 24}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Edited r = Apply(image.bytes, {c.set.c_str()});
    ASSERT_EQ(r.ok, 1) << r.error.Status;
    for (int area = 0; area < FRU_AREA_COUNT; area++)
      EXPECT_EQ(AreaStart(r.bytes, area), AreaStart(image.bytes, area) + c.moved[area])
          << FruAreaName(area);
    Snapshot expected = before;
    // The edit has a single equals sign, so the text after it is the value the decoded field must
    // show.
    expected["product.asset"] = c.set.substr(c.set.find('=') + 1);
    // The internal use entry includes the gap after that area, so this also fails if the gap is
    // shortened when the area moves.
    EXPECT_EQ(Decode(r.bytes), expected);
  }
}

// An internal use area that lies last runs to the image end: it moves
// without the erased bytes that end the image, and a refusal gives the bytes
// truly needed.
TEST(FruEditImage, AnInternalUseAreaLastMovesWithoutTheErasedTail) {
  // The data ends in a real 0xFF, followed by two 00 pad bytes and then the 0xFF padding up to
  // 1032. Trimming the tail therefore has to stop at the zeros and must not reach the data byte.
  const FruImage image = FruImageBuilder()
                             .InternalUse({0xDE, 0xAD, 0xBE, 0xEF, 0xFF})
                             .Board()
                             .Product()
                             .Order({FRU_AREA_BOARD, FRU_AREA_PRODUCT, FRU_AREA_INTERNAL_USE})
                             .PadTo(1032)
                             .Build();
  const std::string serial = "board.serial=" + std::string(40, 'S');
  Edited r = Apply(image.bytes, {serial.c_str()});
  ASSERT_EQ(r.ok, 1) << r.error.Status;
  ASSERT_EQ(r.bytes.size(), 1032u);
  const size_t moved = AreaStart(r.bytes, FRU_AREA_INTERNAL_USE);
  // The serial grows from 8 to 40 characters, so both the board and what lies after it move by 32
  // bytes.
  EXPECT_EQ(moved, image.internalUse.start + 32);
  // The format byte, the five data bytes and their two pad bytes arrive complete; the bytes after
  // them are the erased tail again.
  EXPECT_EQ(Hex(&r.bytes[moved], 8), "01deadbeefff0000");
  for (size_t i = moved + 8; i < r.bytes.size(); i++)
    ASSERT_EQ(r.bytes[i], 0xFF) << i;
  EXPECT_EQ(Decode(r.bytes)["board.serial"], std::string(40, 'S'));

  // Without room: the area's bytes up to the run of 00 that now ends the
  // image (01 de ad be ef ff), moved 32 bytes on.
  Bytes full = image.bytes;
  // Cuts the image right after the area's eight bytes, so no erased tail is left to give up. The
  // last run of equal bytes is now the two zeros, which leaves 6 bytes that must be kept.
  full.resize(image.internalUse.start + 8);
  Edited refused = Apply(full, {serial.c_str()});
  EXPECT_EQ(refused.ok, 0);
  EXPECT_EQ(refused.error.Status, FRU_EDIT_TOO_BIG);
  EXPECT_EQ(refused.error.Needed, image.internalUse.start + 32 + 6);
  EXPECT_EQ(refused.error.Available, full.size());
}

// A non-English area holds any character of the 2-byte form; an English one
// refuses what 8-bit text cannot hold when the value is laid out.
TEST(FruEditImage, UnicodeAreasTakeEveryCharacterUpToUFFFF) {
  const FruImage cjk =
      FruImageBuilder()
          .BoardLanguage(0x88) // not English
          .Board({fru_test::Utf16(u"\u5236\u9020\u5546"), fru_test::Utf16(u"\u4e3b\u677f"),
                  fru_test::Utf16(u"SN"), fru_test::Utf16(u""), fru_test::Utf16(u"")})
          .PadTo(256)
          .Build();
  // Ends in U+FFFD, the character the reader shows for broken text. Given as a proper character it
  // must be stored like any other, not taken for an error.
  const char *value = "\xE5\xBA\x8F\xE5\x88\x97-\xEF\xBF\xBD"; // U+5E8F U+5217 - U+FFFD
  const std::string set = std::string("board.serial=") + value;
  Edited r = Apply(cjk.bytes, {set.c_str()});
  ASSERT_EQ(r.ok, 1) << r.error.Status;
  Snapshot s = Decode(r.bytes);
  EXPECT_EQ(s["board.serial"], value);
  EXPECT_EQ(s["board.mfg"], "\xE5\x88\xB6\xE9\x80\xA0\xE5\x95\x86");
  // Six fixed bytes, then three characters in 1 + 6 bytes and two in 1 + 4, which leads to the
  // type/length byte of the serial.
  const size_t serial = AreaStart(r.bytes, FRU_AREA_BOARD) + 6 + 7 + 5;
  EXPECT_EQ(Hex(&r.bytes[serial], 9), "c88f5e17522d00fdff");

  const FruImage english = FruImageBuilder().Board().Build();
  // The same assignment passes Parse inside Apply, as the text alone does not tell the area's
  // language. The refusal comes from FruEditImage, which has the image, and still gives the
  // position and code point of the first character that does not fit.
  Edited refused = Apply(english.bytes, {set.c_str()});
  EXPECT_EQ(refused.ok, 0);
  EXPECT_EQ(refused.error.Status, FRU_EDIT_BAD_CHARACTER);
  EXPECT_EQ(refused.error.Position, 1u);
  EXPECT_EQ(refused.error.CodePoint, 0x5E8Fu);
}

} // namespace
