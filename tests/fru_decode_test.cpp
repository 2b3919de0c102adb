/*
 * Runs the FRU reader over images built in memory and compares what it says with what was put in.
 * A test lays out an image with FruImageBuilder, which also returns the span of each area and
 * record, and those spans serve as the expected offsets. Parsed then runs FruParse on its own copy
 * of the bytes and keeps the result until the test ends. Damage is done to the finished bytes,
 * with FixChecksum called after it where the checksum must not add a second problem. The record,
 * date, chassis name and extent functions are also called directly, without going through the
 * parse.
 */
#include "fru/fru_decode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fru_image_builder.h"

namespace {

using fru_test::Field;
using fru_test::FixChecksum;
using fru_test::FruImage;
using fru_test::FruImageBuilder;

// The parse of one image, released at the end of the test.
struct Parsed {
  // The bytes are copied first because several tests pass the vector of a temporary image, which
  // is gone once the declaration ends. Fields are kept as offsets, so Text needs these bytes for
  // as long as the parse is used.
  explicit Parsed(const std::vector<BYTE> &bytes) : bytes_(bytes) {
    ok = FruParse(bytes_.data(), static_cast<DWORD>(bytes_.size()), &fru);
  }
  // Runs after a refused parse as well, so FruParse has to leave fru fit for FruImageFree
  // whichever result it returns.
  ~Parsed() { FruImageFree(&fru); }
  // A member-by-member copy would share the field and record arrays, and both destructors would
  // release them.
  Parsed(const Parsed &) = delete;
  Parsed &operator=(const Parsed &) = delete;

  const FruArea_T &Area(int i) const { return fru.Areas[i]; }
  // Gives a field's text as the reader prints it, in UTF-8. The area's language is looked up for
  // each call because the same type bits mean 8-bit text or Unicode depending on it.
  std::string Text(int area, WORD index) const {
    const FruArea_T &a = fru.Areas[area];
    // An ASSERT macro cannot be used in a function that returns a value. The check is therefore
    // repeated by hand, and a missing field gives a marker text instead of a read past the array.
    EXPECT_LT(index, a.FieldCount);
    if (index >= a.FieldCount)
      return "<missing>";
    const FruField_T &f = a.pFields[index];
    // The low six bits of the type/length byte give at most 63 data bytes. Shown as hex that is
    // 126 characters, so 256 bytes hold the longest output and its end.
    char text[256];
    // Offset is that of the type/length byte, so the data starts one byte after it.
    FruFieldText(bytes_.data() + f.Offset + 1, f.Length, f.Type, FruFieldLanguage(&fru, area), text,
                 sizeof text);
    return text;
  }
  // Reads pFields without the check Text makes, so the index must be below the area's FieldCount.
  std::string Encoding(int area, WORD index) const {
    const FruField_T &f = fru.Areas[area].pFields[index];
    return FruEncodingName(f.Type, FruFieldLanguage(&fru, area));
  }
  std::vector<std::string> Problems() const {
    std::vector<std::string> out;
    // ProblemCount goes on counting after the Problems array is full, so the loop needs both
    // limits. With 20 problems found it still reads FRU_MAX_PROBLEMS entries.
    for (WORD i = 0; i < fru.ProblemCount && i < FRU_MAX_PROBLEMS; i++)
      out.push_back(std::to_string(fru.Problems[i].Offset) + ": " + fru.Problems[i].Text);
    return out;
  }

  std::vector<BYTE> bytes_;
  FruImage_T fru;
  INT16 ok = 0;
};

TEST(FruDecode, DecodesEveryFieldOfEveryArea) {
  // The three bytes of the date, 0x302010, all differ, so a reader that takes them in the wrong
  // order gives another number. The two custom board fields follow the five predefined ones.
  const FruImage image = FruImageBuilder()
                             .InternalUse({0xDE, 0xAD, 0xBE, 0xEF, 0x42})
                             .Chassis({"CH-PN", "CH-SN", "ch custom"})
                             .ChassisType(0x11)
                             .Board({"Maker", "Board X", "BRD-SN-1", "BRD-PN-1", "board.fru",
                                     "b custom 1", "b custom 2"})
                             .BoardDate(0x302010)
                             .Product()
                             .Records(2)
                             .PadTo(512)
                             .Build();
  Parsed p(image.bytes);
  ASSERT_EQ(p.ok, 1) << testing::PrintToString(p.Problems());
  EXPECT_EQ(p.fru.ProblemCount, 0);

  const struct {
    int area;
    // Refers to the spans inside image, which outlives the table.
    const fru_test::Span &span;
  } places[] = {{FRU_AREA_INTERNAL_USE, image.internalUse},
                {FRU_AREA_CHASSIS, image.chassis},
                {FRU_AREA_BOARD, image.board},
                {FRU_AREA_PRODUCT, image.product},
                {FRU_AREA_MULTIRECORD, image.multiRecord}};
  for (const auto &place : places) {
    SCOPED_TRACE(FruAreaName(place.area));
    EXPECT_TRUE(p.Area(place.area).Present);
    EXPECT_TRUE(p.Area(place.area).Usable);
    EXPECT_EQ(p.Area(place.area).Start, place.span.start);
    // End is the offset just past the area: a 16-byte area at 8 ends at 24.
    EXPECT_EQ(p.Area(place.area).End, place.span.start + place.span.size);
  }
  EXPECT_EQ(p.Area(FRU_AREA_CHASSIS).ChassisType, 0x11);
  EXPECT_STREQ(FruChassisTypeName(p.Area(FRU_AREA_CHASSIS).ChassisType), "Main Server Chassis");
  EXPECT_EQ(p.Area(FRU_AREA_BOARD).MfgMinutes, 0x302010u);
  EXPECT_EQ(p.Area(FRU_AREA_BOARD).Language, 0);

  // Index counts predefined and custom fields together. The chassis area has 2 predefined fields,
  // the board 5 and the product 7, so a null key is due at chassis index 2 and at board indexes 5
  // and 6.
  const struct {
    int area;
    WORD index;
    const char *key; // null for a custom field
    const char *text;
  } fields[] = {
      {FRU_AREA_CHASSIS, 0, "part", "CH-PN"},         {FRU_AREA_CHASSIS, 1, "serial", "CH-SN"},
      {FRU_AREA_CHASSIS, 2, nullptr, "ch custom"},    {FRU_AREA_BOARD, 0, "mfg", "Maker"},
      {FRU_AREA_BOARD, 1, "product", "Board X"},      {FRU_AREA_BOARD, 2, "serial", "BRD-SN-1"},
      {FRU_AREA_BOARD, 3, "part", "BRD-PN-1"},        {FRU_AREA_BOARD, 4, "fileid", "board.fru"},
      {FRU_AREA_BOARD, 5, nullptr, "b custom 1"},     {FRU_AREA_BOARD, 6, nullptr, "b custom 2"},
      {FRU_AREA_PRODUCT, 0, "mfg", "Maker"},          {FRU_AREA_PRODUCT, 1, "name", "Product Y"},
      {FRU_AREA_PRODUCT, 2, "part", "PRD-PN-1"},      {FRU_AREA_PRODUCT, 3, "version", "1.0"},
      {FRU_AREA_PRODUCT, 4, "serial", "PRD-SN-1"},    {FRU_AREA_PRODUCT, 5, "asset", "ASSET-1"},
      {FRU_AREA_PRODUCT, 6, "fileid", "product.fru"},
  };
  for (const auto &f : fields) {
    SCOPED_TRACE(std::string(FruAreaName(f.area)) + " field " + std::to_string(f.index));
    EXPECT_EQ(p.Text(f.area, f.index), f.text);
    EXPECT_EQ(p.Encoding(f.area, f.index), "text");
    if (f.key != nullptr)
      EXPECT_STREQ(FruFieldKey(f.area, f.index), f.key);
    else
      EXPECT_EQ(FruFieldKey(f.area, f.index), nullptr);
  }
  EXPECT_EQ(p.Area(FRU_AREA_CHASSIS).FieldCount, 3);
  EXPECT_EQ(p.Area(FRU_AREA_BOARD).FieldCount, 7);
  EXPECT_EQ(p.Area(FRU_AREA_PRODUCT).FieldCount, 7);

  ASSERT_EQ(p.fru.RecordCount, 2);
  for (WORD i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    const FruRecord_T &r = p.fru.pRecords[i];
    EXPECT_EQ(r.Offset, image.records[i].start);
    EXPECT_EQ(r.Type, 0xC0);
    // The span covers the 5-byte record header as well, while Length counts the data alone.
    EXPECT_EQ(r.Length, image.records[i].size - 5);
    // Bit 7 of the format byte marks the last record of the list; the low bits hold the format
    // version 2. The second of two records therefore reads 0x82 and the first 0x02.
    EXPECT_EQ(r.Format, i == 1 ? 0x82 : 0x02);
    EXPECT_TRUE(r.DataOk);
  }
}

// Each encoding, in the board area (English and not) and the chassis area,
// which has no language byte and so always reads 8-bit text.
TEST(FruDecode, DecodesEveryEncoding) {
  // BCD plus takes the high digit first: 12 AB C9 gives 1, 2, space, hyphen, point, 9. 6-bit ASCII
  // packs from the low bits up: the low six bits of 0x29 are 0x29, and adding 0x20 gives 0x49,
  // 'I'. Unicode is low byte first, so AC 20 is U+20AC. A surrogate pair joins into one character,
  // and a single byte left at the end becomes U+FFFD.
  const struct {
    const char *name;
    BYTE language;
    Field field;
    const char *text;
    const char *encoding;
  } cases[] = {
      {"binary", 0, Field(0, {0x00, 0x7F, 0xA5, 0xFF}), "007fa5ff", "binary"},
      {"empty binary", 0, Field(0, {}), "", "binary"},
      {"BCD plus", 0, Field(1, {0x12, 0xAB, 0xC9}), "12 -.9", "bcd_plus"},
      {"6-bit ASCII IPMI", 0, Field(2, {0x29, 0xDC, 0xA6}), "IPMI", "ascii6"},
      {"6-bit ASCII, 8 characters", 0, Field(2, {0x68, 0xC9, 0xB2, 0xEF, 0x9F, 0x65}), "HELLO_99",
       "ascii6"},
      {"Latin 1", 0, Field(3, {'C', 'a', 'f', 0xE9}), "Caf\xC3\xA9", "text"},
      {"NUL padding left out", 0, Field(3, {'S', 'N', '1', 0, 0}), "SN1", "text"},
      {"language 25 is English", 25, Field(3, {'A', 'B'}), "AB", "text"},
      {"Unicode when not English", 2, Field(3, {'A', 0x00, 0xAC, 0x20}), "A\xE2\x82\xAC",
       "unicode"},
      {"Unicode surrogate pair", 2, Field(3, {0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80",
       "unicode"},
      {"Unicode odd byte", 2, Field(3, {'A', 0x00, 'B'}), "A\xEF\xBF\xBD", "unicode"},
      {"BCD plus is not language dependent", 2, Field(1, {0x45}), "45", "bcd_plus"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Five empty predefined fields put the tested field at index 5, the first custom one, so each
    // case reads from the same place.
    FruImageBuilder::Fields board{"", "", "", "", "", c.field};
    Parsed p(FruImageBuilder().BoardLanguage(c.language).Board(board).Build().bytes);
    ASSERT_EQ(p.ok, 1) << testing::PrintToString(p.Problems());
    EXPECT_EQ(p.Text(FRU_AREA_BOARD, 5), c.text);
    EXPECT_EQ(p.Encoding(FRU_AREA_BOARD, 5), c.encoding);
  }
  // The chassis area reads 8-bit text under any board language.
  Parsed p(FruImageBuilder()
               .BoardLanguage(2)
               .Board()
               .Chassis({Field(3, {'A', 'B', 'C', 'D'}), "SN"})
               .Build()
               .bytes);
  ASSERT_EQ(p.ok, 1);
  EXPECT_EQ(p.Text(FRU_AREA_CHASSIS, 0), "ABCD");
  EXPECT_EQ(p.Encoding(FRU_AREA_CHASSIS, 0), "text");
}

TEST(FruDecode, AreasPresentOrAbsent) {
  // Bit n of the mask stands for the area with index n, so the 32 values cover each combination of
  // the five areas. Mask 5, for example, builds the internal use and board areas. Mask 0 leaves a
  // header with padding and must parse too.
  for (int mask = 0; mask < 32; mask++) {
    SCOPED_TRACE(mask);
    FruImageBuilder b;
    if (mask & 1)
      b.InternalUse();
    if (mask & 2)
      b.Chassis();
    if (mask & 4)
      b.Board();
    if (mask & 8)
      b.Product();
    if (mask & 16)
      b.Records(3);
    Parsed p(b.PadTo(300).Build().bytes);
    EXPECT_EQ(p.ok, 1) << testing::PrintToString(p.Problems());
    for (int area = 0; area < FRU_AREA_COUNT; area++) {
      // Works because the bits tested above follow the order of the FRU_AREA_ constants; a
      // reordered constant would need its bit moved.
      EXPECT_EQ(p.Area(area).Present, (mask >> area) & 1) << FruAreaName(area);
      EXPECT_EQ(p.Area(area).Usable, (mask >> area) & 1) << FruAreaName(area);
    }
    EXPECT_EQ(p.fru.RecordCount, mask & 16 ? 3 : 0);
    if (mask & 1) { // the internal use area runs to the next area or the image end
      // The internal use area has no length byte. With another area present it ends at 16, after
      // the 8-byte header and its own 8 bytes. Alone it takes the padding too and ends at 300,
      // which is not rounded to a multiple of 8.
      EXPECT_EQ(p.Area(FRU_AREA_INTERNAL_USE).End, mask > 1 ? 16u : 300u);
    }
  }
}

// Low byte first, as the records store their numbers: 9000 is 0x2328 and gives 28 23. Bits above
// the sixteenth are dropped.
std::vector<BYTE> Le16(int value) {
  return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
}

std::vector<BYTE> Concat(std::initializer_list<std::vector<BYTE>> parts) {
  std::vector<BYTE> out;
  for (const auto &part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(FruDecode, DecodesMultiRecordTypes) {
  // Adds up to 24 bytes, the full length of a power supply record; the same data offered as 23
  // bytes is refused near the end of this test. The values differ from field to field so that a
  // wrong offset shows.
  const std::vector<BYTE> power = Concat({Le16(0x1258),
                                          Le16(0xFFFF),
                                          {40, 15},
                                          Le16(9000),
                                          Le16(13200),
                                          Le16(18000),
                                          Le16(26400),
                                          {47, 63, 20, 0x0B},
                                          Le16(0x3320),
                                          {0x23},
                                          Le16(400),
                                          {30}});
  // The first byte, 0x82, is output 2 with the standby bit 7 set. The mask turns -60 into 0xFFC4,
  // stored as C4 FF, which must come back signed. One byte and six 16-bit numbers make 13.
  const std::vector<BYTE> output =
      Concat({{0x82}, Le16(1200), Le16(-60 & 0xFFFF), Le16(60), Le16(120), Le16(100), Le16(20000)});
  const std::vector<BYTE> load =
      Concat({{0x03}, Le16(500), Le16(475), Le16(525), Le16(50), Le16(0), Le16(8000)});
  // Three bytes of manufacturer ID, low byte first, then entity, compatibility base and code
  // start, then the masks. Eight bytes less the six fixed ones leave a MaskLength of 2.
  const std::vector<BYTE> compat = {0x57, 0x01, 0x00, 0x0A, 0x05, 0x10, 0xF0, 0x0F};
  const FruImage image = FruImageBuilder()
                             .Record(0x00, power)
                             .Record(0x01, output)
                             .Record(0x02, load)
                             .Record(0x03, {0x02, 'n', 'o', 'd', 'e'})
                             .Record(0x04, compat)
                             .Record(0xC5, {0x11, 0x22, 0x33, 0x44})
                             .Build();
  Parsed p(image.bytes);
  ASSERT_EQ(p.ok, 1) << testing::PrintToString(p.Problems());
  ASSERT_EQ(p.fru.RecordCount, 6);
  // Steps over the 5-byte record header to the record's data, which is what the decoders take.
  auto data = [&](int i) { return image.bytes.data() + image.records[i].start + 5; };

  FruPowerSupply_T ps;
  ASSERT_EQ(FruDecodePowerSupply(data(0), p.fru.pRecords[0].Length, &ps), 1);
  EXPECT_EQ(ps.OverallCapacity, 0x258); // bits 15:12 are reserved
  EXPECT_EQ(ps.PeakVa, 0xFFFF);
  EXPECT_EQ(ps.InrushCurrent, 40);
  EXPECT_EQ(ps.InrushInterval, 15);
  EXPECT_EQ(ps.LowInput1, 9000);
  EXPECT_EQ(ps.HighInput2, 26400);
  EXPECT_EQ(ps.LowFrequency, 47);
  EXPECT_EQ(ps.HighFrequency, 63);
  EXPECT_EQ(ps.DropoutTolerance, 20);
  EXPECT_EQ(ps.Flags, 0x0B);
  // Hold-up time and peak wattage share one 16-bit number: in 0x3320 the top four bits are 3 and
  // the lower twelve 0x320.
  EXPECT_EQ(ps.HoldUpTime, 3);
  EXPECT_EQ(ps.PeakWattage, 0x320);
  // The two combined voltages share the byte 0x23, the first in its high half and the second in
  // its low half.
  EXPECT_EQ(ps.CombinedVoltage1, 2);
  EXPECT_EQ(ps.CombinedVoltage2, 3);
  EXPECT_EQ(ps.CombinedWattage, 400);
  EXPECT_EQ(ps.TachometerThreshold, 30);

  FruDcRecord_T dc;
  ASSERT_EQ(FruDecodeDcRecord(0x01, data(1), p.fru.pRecords[1].Length, &dc), 1);
  EXPECT_EQ(dc.Output, 2);
  EXPECT_TRUE(dc.Standby);
  EXPECT_EQ(dc.Nominal, 1200);
  EXPECT_EQ(dc.Voltage2, -60);
  EXPECT_EQ(dc.Voltage3, 60);
  EXPECT_EQ(dc.RippleNoise, 120);
  EXPECT_EQ(dc.MinCurrent, 100);
  EXPECT_EQ(dc.MaxCurrent, 20000);
  ASSERT_EQ(FruDecodeDcRecord(0x02, data(2), p.fru.pRecords[2].Length, &dc), 1);
  EXPECT_EQ(dc.Output, 3);
  EXPECT_FALSE(dc.Standby);
  EXPECT_EQ(dc.Voltage2, 475);
  EXPECT_EQ(dc.Voltage3, 525);
  EXPECT_EQ(dc.MaxCurrent, 8000);
  // The plain record types count current in 1 mA steps. CurrentUnit reports the step and
  // MaxCurrent stays as stored, so 20000 below reads the same with a unit of 10.
  EXPECT_EQ(dc.CurrentUnit, 1);
  // The extended forms: the same 13 bytes, bit 4 of the first byte picks
  // 100 mA units over 10 mA; a load has no standby bit.
  ASSERT_EQ(FruDecodeDcRecord(0x09, data(1), p.fru.pRecords[1].Length, &dc), 1);
  EXPECT_EQ(dc.Output, 2);
  EXPECT_TRUE(dc.Standby);
  EXPECT_EQ(dc.CurrentUnit, 10);
  EXPECT_EQ(dc.MaxCurrent, 20000);
  // In 0x93 bits 7 and 4 are set over output number 3. Bit 7 would mean standby for an output, so
  // the test sees it ignored for a load. The last two bytes, 10 27, are 0x2710, or 10000 steps of
  // 100 mA.
  const BYTE load100[13] = {0x93, 0xB0, 0x04, 0xA0, 0x04, 0xC0, 0x04, 50, 0, 1, 0, 0x10, 0x27};
  ASSERT_EQ(FruDecodeDcRecord(0x0A, load100, 13, &dc), 1);
  EXPECT_EQ(dc.Output, 3);
  EXPECT_FALSE(dc.Standby);
  EXPECT_EQ(dc.CurrentUnit, 100);
  EXPECT_EQ(dc.Nominal, 1200);
  EXPECT_EQ(dc.MaxCurrent, 10000);
  EXPECT_STREQ(FruRecordTypeName(0x09), "extended DC output");
  EXPECT_STREQ(FruRecordTypeName(0x0A), "extended DC load");
  // The length fits, but type 0x05 is no DC record, so the type alone must cause the refusal.
  EXPECT_EQ(FruDecodeDcRecord(0x05, load100, 13, &dc), 0);

  EXPECT_STREQ(FruManagementAccessName(data(3)[0]), "system name");
  EXPECT_EQ(FruManagementAccessName(0), nullptr);
  EXPECT_EQ(FruManagementAccessName(8), nullptr);

  FruCompatibility_T c;
  ASSERT_EQ(FruDecodeCompatibility(data(4), p.fru.pRecords[4].Length,
                                   static_cast<DWORD>(image.records[4].start + 5), &c),
            1);
  EXPECT_EQ(c.ManufacturerId, 0x000157u);
  EXPECT_EQ(c.EntityId, 0x0A);
  EXPECT_EQ(c.CompatibilityBase, 0x05);
  EXPECT_EQ(c.CodeStart, 0x10);
  EXPECT_EQ(c.MaskLength, 2);
  // The caller passes the offset of the record's data in the image, so MaskOffset is an image
  // offset as well: six fixed bytes after that start.
  EXPECT_EQ(c.MaskOffset, image.records[4].start + 5 + 6);

  EXPECT_EQ(FruManufacturerId(data(5)), 0x332211u);
  EXPECT_STREQ(FruRecordTypeName(p.fru.pRecords[5].Type), "OEM");
  EXPECT_STREQ(FruRecordTypeName(0x06), "reserved");

  // Records whose length does not fit their type are not decoded as it.
  EXPECT_EQ(FruDecodePowerSupply(data(0), 23, &ps), 0);
  EXPECT_EQ(FruDecodeDcRecord(0x01, data(1), 12, &dc), 0);
  // Five bytes cannot hold the six fixed ones that come before the masks.
  EXPECT_EQ(FruDecodeCompatibility(data(4), 5, 0, &c), 0);
}

// A damaged image decodes as far as it goes, each problem named with its
// offset, in the order the format check meets them.
TEST(FruDecode, DamagedImagesDecodeAsFarAsTheyGo) {
  const FruImage valid =
      FruImageBuilder().Chassis().Board().Product().Records(3).PadTo(512).Build();
  const struct {
    const char *name;
    // Changes the image and returns the problems the parse must then report. The texts are built
    // from the spans because they quote offsets of this very image.
    std::function<std::vector<std::string>(FruImage &)> damage;
    std::function<void(const Parsed &)> expect;
  } cases[] = {
      {"board checksum, and a product pad byte that is only a warning",
       [](FruImage &im) {
         // Flipping the lowest bit adds 1 to the area's sum when that bit was clear, as it is in
         // this image, which gives the quoted 0x01. Had it been set, the sum would be 0xFF.
         im.bytes[im.board.last()] ^= 0x01;
         im.bytes[im.product.endMarker + 1] = 0x20;
         // Without this the changed pad byte would also break the product checksum and add a
         // problem to the list.
         FixChecksum(im.bytes, im.product);
         return std::vector<std::string>{std::to_string(im.board.last()) +
                                         ": board info area checksum is wrong (sum 0x01, "
                                         "expected 0)"};
       },
       [](const Parsed &p) {
         ASSERT_EQ(p.fru.WarningCount, 1);
         EXPECT_EQ(p.fru.Warnings[0].Area, FRU_AREA_PRODUCT);
         EXPECT_STREQ(p.fru.Warnings[0].Text, "product info area pad byte is 0x20, expected 0");
         EXPECT_EQ(p.Text(FRU_AREA_BOARD, 2), "BRD-SN-1"); // read despite the checksum
         EXPECT_EQ(p.Text(FRU_AREA_PRODUCT, 5), "ASSET-1");
         EXPECT_EQ(p.fru.RecordCount, 3);
       }},
      {"header checksum: the areas are read all the same",
       [](FruImage &im) {
         im.bytes[7] += 0x10;
         return std::vector<std::string>{
             "7: common header checksum is wrong (sum 0x10, expected 0)"};
       },
       [](const Parsed &p) {
         EXPECT_EQ(p.Text(FRU_AREA_CHASSIS, 1), "CH-SERIAL-1");
         EXPECT_EQ(p.fru.RecordCount, 3);
       }},
      {"product length past the end: the other areas stay",
       [](FruImage &im) {
         // The length byte counts 8-byte units, so 0xFF means 255 x 8 = 2040 bytes and a last byte
         // at start + 2039, well past a 512-byte image.
         im.bytes[im.product.start + 1] = 0xFF;
         return std::vector<std::string>{
             std::to_string(im.product.start + 1) + ": product info area length 2040 (0x" +
             [&] {
               char b[64];
               snprintf(b, sizeof b, "%zX to 0x%zX", im.product.start, im.product.start + 2039);
               return std::string(b);
             }() +
             ") runs past the image end (512 bytes)"};
       },
       [](const Parsed &p) {
         EXPECT_TRUE(p.Area(FRU_AREA_PRODUCT).Present);
         EXPECT_FALSE(p.Area(FRU_AREA_PRODUCT).Usable);
         EXPECT_EQ(p.Area(FRU_AREA_PRODUCT).FieldCount, 0);
         EXPECT_EQ(p.Text(FRU_AREA_BOARD, 0), "Maker");
       }},
      {"record 2 data checksum: record 3 is still read",
       [](FruImage &im) {
         // Touches the data alone. The record header keeps its own checksum, so its length can
         // still be used to find record 3. The problem is placed at start + 3, the header byte
         // that holds the data checksum.
         im.bytes[im.records[1].start + 5] += 0x02;
         return std::vector<std::string>{std::to_string(im.records[1].start + 3) +
                                         ": multirecord area record 2 at 0x" +
                                         [&] {
                                           char b[16];
                                           snprintf(b, sizeof b, "%zX", im.records[1].start);
                                           return std::string(b);
                                         }() +
                                         " data checksum is wrong (sum 0x02, expected 0)"};
       },
       [](const Parsed &p) {
         ASSERT_EQ(p.fru.RecordCount, 3);
         EXPECT_TRUE(p.fru.pRecords[0].DataOk);
         EXPECT_FALSE(p.fru.pRecords[1].DataOk);
         EXPECT_TRUE(p.fru.pRecords[2].DataOk);
       }},
      {"a board field past the checksum: the fields before it stay",
       [](FruImage &im) {
         // Six fixed bytes, then a type/length byte and 5 characters, then one and 7 characters.
         // This lands on the type/length byte of the third field.
         size_t serial = im.board.start + 6 + 6 + 8; // after "Maker" and "Board X"
         // 0xFF is 8-bit text of 63 bytes, more than the area has left. The checksum is then set
         // right so that the overrun is the one problem reported.
         im.bytes[serial] = 0xFF;
         FixChecksum(im.bytes, im.board);
         return std::vector<std::string>{std::to_string(serial) +
                                         ": board info area field 3 (type/length 0xFF, 63 bytes) "
                                         "runs past the area's checksum byte at 0x" +
                                         [&] {
                                           char b[16];
                                           snprintf(b, sizeof b, "%zX", im.board.last());
                                           return std::string(b);
                                         }()};
       },
       [](const Parsed &p) {
         EXPECT_EQ(p.Area(FRU_AREA_BOARD).FieldCount, 2);
         EXPECT_FALSE(p.Area(FRU_AREA_BOARD).Complete);
         EXPECT_EQ(p.Text(FRU_AREA_BOARD, 1), "Board X");
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own copy, so the spans in valid keep matching undamaged bytes. The
    // damage must come before the parse, which copies the bytes as they stand.
    FruImage image = valid;
    std::vector<std::string> problems = c.damage(image);
    Parsed p(image.bytes);
    EXPECT_EQ(p.ok, 0);
    EXPECT_EQ(p.Problems(), problems);
    c.expect(p);
  }
}

TEST(FruDecode, KeepsTheFirstProblemsAndCountsThemAll) {
  // Twenty records, each with its data checksum wrong.
  FruImageBuilder b;
  for (int i = 0; i < 20; i++)
    b.Record(0xC0, {1, 2, 3, 4});
  FruImage image = b.Build();
  for (const auto &r : image.records)
    image.bytes[r.start + 5] ^= 0x01;
  Parsed p(image.bytes);
  // All twenty are counted although the array holds fewer. The entry checked below is the last one
  // stored, and it must belong to the record with the same index, which shows that later problems
  // do not replace earlier ones. FRU_MAX_PROBLEMS must be at most 20 for that index to exist.
  EXPECT_EQ(p.fru.ProblemCount, 20);
  EXPECT_EQ(p.fru.RecordCount, 20);
  EXPECT_EQ(p.fru.Problems[FRU_MAX_PROBLEMS - 1].Offset,
            image.records[FRU_MAX_PROBLEMS - 1].start + 3);
}

TEST(FruDecode, DatesAreMinutesSince1996) {
  // Worked example: 0x302010 is 3153936 minutes, or 2190 days and 336 minutes. The years 1996 to
  // 2000 take 1827 days, so day 363 of 2001, counted from 0, is 30 December, and 336 minutes are
  // 5:36.
  const struct {
    DWORD minutes;
    FruDate_T date;
  } cases[] = {
      {0, {1996, 1, 1, 0, 0}},
      {1439, {1996, 1, 1, 23, 59}},
      {59 * 1440, {1996, 2, 29, 0, 0}}, // 1996 is a leap year
      {366 * 1440, {1997, 1, 1, 0, 0}},
      {0x302010, {2001, 12, 30, 5, 36}},
      {(366 + 365 * 3 + 59) * 1440 + 12 * 60 + 1, {2000, 2, 29, 12, 1}}, // 2000 is a leap year
      {0xFFFFFF, {2027, 11, 24, 20, 15}},                                // the last the field holds
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.minutes);
    FruDate_T d;
    FruMinutesToDate(c.minutes, &d);
    EXPECT_EQ(d.Year, c.date.Year);
    EXPECT_EQ(d.Month, c.date.Month);
    EXPECT_EQ(d.Day, c.date.Day);
    EXPECT_EQ(d.Hour, c.date.Hour);
    EXPECT_EQ(d.Minute, c.date.Minute);
    DWORD back = 0;
    // Going back from the expected date, not from the one just computed, tests the two directions
    // apart from each other.
    ASSERT_EQ(FruDateToMinutes(&c.date, &back), 1);
    EXPECT_EQ(back, c.minutes);
  }
  // One date before the first year, then a day, month, hour or minute out of range, then the
  // minute after 0xFFFFFF, which would need a 25th bit.
  const FruDate_T refused[] = {{1995, 12, 31, 23, 59}, {1997, 2, 29, 0, 0}, {2001, 4, 31, 0, 0},
                               {2001, 13, 1, 0, 0},    {2001, 1, 1, 24, 0}, {2001, 1, 1, 0, 60},
                               {2027, 11, 24, 20, 16}};
  for (const FruDate_T &d : refused) {
    SCOPED_TRACE(testing::Message() << d.Year << "-" << int{d.Month} << "-" << int{d.Day});
    // A value no refused date should produce; finding it unchanged shows that a refusal leaves the
    // output alone.
    DWORD minutes = 7;
    EXPECT_EQ(FruDateToMinutes(&d, &minutes), 0);
    EXPECT_EQ(minutes, 7u);
  }
}

TEST(FruDecode, ChassisTypeNames) {
  BYTE type = 0;
  // Case, spaces, hyphens and underscores do not count in the comparison: "RACKMOUNT" without a
  // break still matches "Rack Mount".
  for (const char *name : {"Rack Mount Chassis", "rack-mount-chassis", "RACKMOUNT_CHASSIS"}) {
    SCOPED_TRACE(name);
    type = 0;
    EXPECT_EQ(FruChassisTypeByName(name, &type), 1);
    EXPECT_EQ(type, 0x17);
  }
  EXPECT_EQ(FruChassisTypeByName("Stick PC", &type), 1);
  EXPECT_EQ(type, 0x24);
  EXPECT_STREQ(FruChassisTypeName(0x24), "Stick PC");
  // The start of a name is not enough, and neither is an empty one.
  EXPECT_EQ(FruChassisTypeByName("rack", &type), 0);
  EXPECT_EQ(FruChassisTypeByName("", &type), 0);
  EXPECT_EQ(FruChassisTypeName(0x00), nullptr);
  EXPECT_EQ(FruChassisTypeName(0x25), nullptr);
}

} // namespace

// How far a decoding reader must read: the parts the common header names and
// no further, the whole image where the header cannot be trusted or the
// internal use area (whose end is the next area's start) comes last; asked
// with too few bytes, the next byte count it must have.
TEST(FruDecode, DecodedExtent) {
  // A 64-byte image: offsets (in 8-byte units) of the five areas, then the
  // bytes placed at image offsets.
  auto Image = [](std::vector<BYTE> offsets, std::vector<std::pair<size_t, BYTE>> bytes) {
    // The filler matters where a case places no bytes. Read as a record header, five bytes of 0x5A
    // sum to 0xC2 and not 0, so such a header counts as damaged.
    std::vector<BYTE> image(64, 0x5A);
    image[0] = 0x01;
    for (size_t i = 0; i < 5; i++)
      image[1 + i] = offsets[i];
    image[6] = 0;
    BYTE sum = 0;
    // The eighth byte brings the sum of the header to 0 modulo 256. The case's own bytes are
    // placed afterwards, at offset 8 or later, so they do not disturb it.
    for (size_t i = 0; i < 7; i++)
      sum = BYTE(sum + image[i]);
    image[7] = BYTE(0x100 - sum);
    for (auto &b : bytes)
      image[b.first] = b.second;
    return image;
  };
  // Multirecord records at 8: type, format, length, data sum, header sum.
  auto Record = [](size_t at, BYTE format, BYTE length) {
    // The data checksum stays 0 over filler data, which does not sum to 0. The walk still has to
    // reach the next record, so it must go by the headers alone.
    BYTE h[4] = {0xC0, format, length, 0};
    BYTE sum = BYTE(h[0] + h[1] + h[2] + h[3]);
    return std::vector<std::pair<size_t, BYTE>>{
        {at, h[0]}, {at + 1, h[1]}, {at + 2, h[2]}, {at + 3, h[3]}, {at + 4, BYTE(0x100 - sum)}};
  };
  auto Join = [](std::vector<std::pair<size_t, BYTE>> a, std::vector<std::pair<size_t, BYTE>> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // With a good header this image would need 16 bytes, an 8-byte chassis area at offset 8. With
  // one checksum bit flipped, the offsets no longer count and the answer is all 64.
  std::vector<BYTE> damaged = Image({0, 1, 0, 0, 0}, {{8, 0x01}, {9, 0x01}});
  damaged[7] ^= 1;
  struct Case {
    const char *name;
    std::vector<BYTE> image;
    // How many bytes the caller claims to have read; the whole image is in memory, so a read past
    // have would go unnoticed by the buffer but give a different answer.
    DWORD have;
    DWORD want;
  } cases[] = {
      {"nothing read yet: the header", Image({0, 1, 0, 0, 0}, {}), 0, 8},
      {"chassis area: its length byte first", Image({0, 1, 0, 0, 0}, {{9, 2}}), 8, 10},
      {"chassis area of 16 bytes", Image({0, 1, 0, 0, 0}, {{9, 2}}), 10, 24},
      {"the last of two areas ends it", Image({0, 3, 1, 0, 0}, {{9, 2}, {25, 1}}), 64, 32},
      {"internal use ends where the next starts", Image({1, 3, 0, 0, 0}, {{25, 1}}), 64, 32},
      {"internal use last: the whole image", Image({3, 1, 0, 0, 0}, {{9, 1}}), 64, 64},
      {"damaged header: the whole image", damaged, 8, 64},
      {"area past the image: the whole image", Image({0, 9, 0, 0, 0}, {}), 8, 64},
      {"chassis length past the image: the whole image", Image({0, 1, 0, 0, 0}, {{9, 8}}), 64, 64},
      {"records: the first header", Image({0, 0, 0, 0, 1}, Record(8, 0x02, 3)), 8, 13},
      {"records: the next header", Image({0, 0, 0, 0, 1}, Record(8, 0x02, 3)), 13, 21},
      {"records: to the end-of-list record",
       Image({0, 0, 0, 0, 1}, Join(Record(8, 0x02, 3), Record(16, 0x82, 2))), 64, 23},
      {"records: a damaged header ends the walk", Image({0, 0, 0, 0, 1}, Record(8, 0x02, 3)), 64,
       21},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FruDecodedExtent(c.image.data(), c.have, DWORD(c.image.size())), c.want);
  }
}
