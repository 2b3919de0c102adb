/*
 * Checks the text and JSON forms in which a FRU image is printed. Most tests build an image in
 * memory, print it through a helper that captures standard output and checks the return value,
 * then look for expected pieces in a fixed order. One test compares a whole JSON document, and
 * another feeds strings straight to the two escaping functions. Expected offsets come from the
 * built image where a test damages or alters it, so bytes must be changed before the expected
 * lines are formatted.
 */
#include "fru/fru_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fru/fru_decode.h"
#include "fru_image_builder.h"
#include "reports/text_out.h"

namespace {

using fru_test::Field;
using fru_test::FruImage;
using fru_test::FruImageBuilder;

// PrintFruImage writes to standard output, so the text is caught by GoogleTest's capture, which
// cannot be nested: each call starts one and ends it before returning. A wrong result is only an
// EXPECT failure, so the output still comes back and the caller's own checks can show what was
// printed. Pass 0 as expectOk for an image that has problems.
std::string Print(const std::vector<BYTE> &bytes, INT16 format, INT16 expectOk = 1) {
  testing::internal::CaptureStdout();
  INT16 ok = PrintFruImage(bytes.data(), static_cast<DWORD>(bytes.size()), format);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ok, expectOk);
  return out;
}

// Each piece must appear, in this order.
void ExpectInOrder(const std::string &out, const std::vector<std::string> &pieces) {
  size_t at = 0;
  for (const std::string &piece : pieces) {
    size_t found = out.find(piece, at);
    // ASSERT leaves this helper only. The calling test goes on, so a text mismatch does not keep
    // the JSON form from being checked.
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << piece << "\n"
                                        << out;
    // The next search starts behind this match, so one occurrence cannot serve two pieces. That is
    // how a "Serial number" line of the board and one of the product can both be demanded.
    at = found + piece.size();
  }
}

// The whole JSON document of a small image: the field names scripts rely on.
TEST(FruPrint, JsonDocumentOfABoardArea) {
  // The board area needs 6 bytes up to the date, 23 for the five fields with their type/length
  // bytes, then an end mark and a checksum: 31 bytes, padded to 32. With the 8-byte header the
  // image is 40 bytes. BCD plus packs two characters a byte, so 0x12 0x3B reads 1, 2, 3 and B,
  // which stands for a dash. The date counts minutes from the start of 1996: 1501 is one day, one
  // hour and one minute.
  const FruImage image =
      FruImageBuilder()
          .Board({"Maker", "Board \"X\"", Field(1, {0x12, 0x3B}), Field(0, {0xAB, 0x01}), ""})
          .BoardDate(1440 + 61)
          .Build();
  // An exact comparison, so key order, indentation and the final line end count too. Absent areas
  // must stay as null rather than vanish, and an empty field keeps its encoding with an empty
  // value.
  EXPECT_EQ(Print(image.bytes, FRU_PRINT_JSON), R"({
  "size": 40,
  "header": {
    "format_version": 1,
    "internal_use": null,
    "chassis": null,
    "board": 8,
    "product": null,
    "multirecord": null
  },
  "internal_use": null,
  "chassis": null,
  "board": {
    "offset": 8,
    "size": 32,
    "format_version": 1,
    "language": 0,
    "mfg_minutes": 1501,
    "mfg_date": "1996-01-02T01:01Z",
    "mfg": {"encoding": "text", "value": "Maker"},
    "product": {"encoding": "text", "value": "Board \"X\""},
    "serial": {"encoding": "bcd_plus", "value": "123-"},
    "part": {"encoding": "binary", "value": "ab01"},
    "fileid": {"encoding": "text", "value": ""},
    "custom": []
  },
  "product": null,
  "multirecord": null,
  "valid": true,
  "problems": [],
  "problem_count": 0,
  "warnings": [],
  "warning_count": 0
}
)");
}

// Text from the image never reaches the terminal as control characters: a
// field stays on its line, and an escape sequence is shown, not obeyed.
TEST(FruPrint, TextShowsControlCharactersEscaped) {
  // The literal for byte 0x9B is split because a hex escape takes in all the hex digits that
  // follow: unsplit, the 1 would become part of it.
  const FruImage image = FruImageBuilder()
                             .Board({"Ma\nker", "\x1b[2J", "a\\b",
                                     "\x9b"
                                     "1m",
                                     "tab\there"})
                             .Build();
  ExpectInOrder(Print(image.bytes, FRU_PRINT_TEXT),
                {"Manufacturer      : Ma\\nker\n", "Product name      : \\x1B[2J\n",
                 "Serial number     : a\\\\b\n", "Part number       : \\u009B1m\n",
                 "FRU file ID       : tab\\there\n"});
}

TEST(FruPrint, TextShowsEveryArea) {
  // The internal use area holds a version byte and two data bytes, padded to 8. The dump therefore
  // shows seven bytes, five of them padding, and the chassis area begins at 0x0010. A date of 0
  // must print as unspecified, not as the first minute of 1996. The OEM record's first three bytes
  // are the manufacturer ID, low byte first, so 57 01 00 gives 0x000157 and leaves 99 as its data.
  const FruImage image = FruImageBuilder()
                             .InternalUse({0xDE, 0xAD})
                             .Chassis({"CH-PART-1", "CH-SERIAL-1", "chassis extra"})
                             .Board()
                             .BoardDate(0)
                             .Product()
                             .Record(0xC0, {0x57, 0x01, 0x00, 0x99})
                             .PadTo(256)
                             .Build();
  ExpectInOrder(Print(image.bytes, FRU_PRINT_TEXT),
                {"  FRU image: 256 bytes\n",
                 "Internal use area: 0x0008 to 0x000F (8 bytes)\n",
                 "Data              : de ad 00 00 00 00 00\n",
                 "Chassis info area: 0x0010 to ",
                 "Chassis type      : Rack Mount Chassis (0x17)\n",
                 "Part number       : CH-PART-1\n",
                 "Serial number     : CH-SERIAL-1\n",
                 "Custom 1          : chassis extra\n",
                 "Board info area: ",
                 "Language          : 0 (English)\n",
                 "Mfg date          : unspecified\n",
                 "Manufacturer      : Maker\n",
                 "Product name      : Board X\n",
                 "Serial number     : BRD-SN-1\n",
                 "Part number       : BRD-PN-1\n",
                 "FRU file ID       : board.fru\n",
                 "Product info area: ",
                 "Manufacturer      : Maker\n",
                 "Product name      : Product Y\n",
                 "Part/model number : PRD-PN-1\n",
                 "Version           : 1.0\n",
                 "Serial number     : PRD-SN-1\n",
                 "Asset tag         : ASSET-1\n",
                 "FRU file ID       : product.fru\n",
                 "Multirecord area: ",
                 ": OEM (type 0xC0)\n",
                 "End of list       : yes\n",
                 "Data              : 57 01 00 99\n",
                 "Manufacturer ID   : 0x000157\n",
                 "OEM data          : 99\n",
                 "No problems found\n"});
}

TEST(FruPrint, DecodedRecordTypes) {
  // 24 bytes is the full standard layout of this record; the bytes left at zero are simply not
  // checked below.
  std::vector<BYTE> power(24, 0);
  power[0] = 0x58; // 600 W
  power[1] = 0x02;
  power[17] = 0x08; // hot swap
  // In the DC output record, 0x81 is the standby bit plus output number 1, and B0 04 is 0x04B0, or
  // 1200 units of 10 mV. The management record is a subtype byte followed by unterminated text.
  const FruImage image = FruImageBuilder()
                             .Record(0x00, power)
                             .Record(0x01, {0x81, 0xB0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                             .Record(0x03, {0x02, 'n', 'o', 'd', 'e', '7'})
                             .Record(0x05, {0x57, 0x01, 0x00, 0x0A, 0x05, 0x10, 0xF0})
                             .Build();
  const std::string text = Print(image.bytes, FRU_PRINT_TEXT);
  ExpectInOrder(text, {"power supply information (type 0x00)", "Overall capacity  : 600 W\n",
                       "Hot swap          : yes\n", "DC output (type 0x01)",
                       "Output number     : 1\n", "Standby           : yes\n",
                       "Nominal voltage   : 1200 x 10 mV\n", "management access (type 0x03)",
                       "Subrecord type    : 2 system name\n", "Value             : node7\n",
                       "extended compatibility (type 0x05)", "Manufacturer ID   : 0x000157\n",
                       "Entity ID         : 0x0A\n", "Code range mask   : f0\n"});
  const std::string json = Print(image.bytes, FRU_PRINT_JSON);
  // JSON gives the manufacturer ID as a plain number, so 0x000157 in the text form is 343 here.
  ExpectInOrder(json, {"\"overall_capacity_w\": 600", "\"hot_swap\": true", "\"standby\": true",
                       "\"nominal_10mv\": 1200", "\"subtype\": 2", "\"value\": \"node7\"",
                       "\"manufacturer_id\": 343", "\"code_range_mask\": \"f0\""});
}

// A damaged image prints what it can and names each problem with its offset.
TEST(FruPrint, DamagedImageShowsItsProblems) {
  FruImage image = FruImageBuilder().Board().Product().PadTo(128).Build();
  // Flipping a bit makes the checksum wrong whatever its value was, and leaves the fields
  // themselves readable, so the serial number must still be printed.
  image.bytes[image.board.last()] ^= 0x01;
  // The length byte counts units of 8 bytes: 0xFF claims 2040 bytes in an image of 128, so this
  // area cannot be read at all.
  image.bytes[image.product.start + 1] = 0xFF;
  const std::string text = Print(image.bytes, FRU_PRINT_TEXT, 0);
  char board[16], product[16];
  snprintf(board, sizeof board, "0x%04zX: ", image.board.last());
  snprintf(product, sizeof product, "0x%04zX: ", image.product.start + 1);
  // The product's length problem is expected ahead of the board's checksum problem, so the list
  // follows the order in which problems are found, not the order of areas in the printout.
  ExpectInOrder(text,
                {"Serial number     : BRD-SN-1\n", "Product info area at ", ": not readable\n",
                 "Problems (2):\n", std::string(product) + "product info area length",
                 std::string(board) + "board info area checksum is wrong"});
  ExpectInOrder(Print(image.bytes, FRU_PRINT_JSON, 0),
                {"\"value\": \"BRD-SN-1\"", "\"valid\": false", "\"problems\": [",
                 "\"offset\": " + std::to_string(image.product.start + 1),
                 "\"text\": \"product info area length", "\"problem_count\": 2"});
  // Too short for a header: nothing but the problem.
  ExpectInOrder(Print({0x01, 0x00}, FRU_PRINT_JSON, 0),
                {"\"size\": 2", "\"valid\": false", "shorter than the 8-byte common header"});
}

// A record longer than its type's standard layout (a power supply record of
// 29 bytes, as shipped) shows its standard fields and the bytes past them.
TEST(FruPrint, LongerRecordsShowTheirFieldsAndTheExtraBytes) {
  std::vector<BYTE> power(29, 0);
  power[0] = 0x58; // 600 W
  power[1] = 0x02;
  power[23] = 0x11; // the tachometer threshold, the last standard byte
  for (BYTE i = 0; i < 5; i++)
    power[24 + i] = static_cast<BYTE>(0xA0 + i);
  // One byte more than the 13 of the standard DC load layout, so only index 13 is extra.
  std::vector<BYTE> load(14, 0);
  load[13] = 0x5C;
  const FruImage image = FruImageBuilder().Record(0x00, power).Record(0x02, load).Build();
  ExpectInOrder(Print(image.bytes, FRU_PRINT_TEXT),
                {"Data length       : 29 bytes\n", "Overall capacity  : 600 W\n",
                 "Tach. threshold   : 17 RPS\n", "Extra data        : a0 a1 a2 a3 a4\n",
                 "DC load (type 0x02)", "Max current       : 0 mA\n", "Extra data        : 5c\n"});
  // Extra bytes are one unspaced hex string in JSON but spaced pairs in text. The key must occur
  // twice, once for each record.
  ExpectInOrder(Print(image.bytes, FRU_PRINT_JSON),
                {"\"overall_capacity_w\": 600", "\"tachometer_threshold_rps\": 17",
                 "\"extra_data\": \"a0a1a2a3a4\"", "\"max_current_ma\": 0",
                 "\"extra_data\": \"5c\""});
}

// The extended DC records show their current unit and the currents in mA.
TEST(FruPrint, ExtendedDcRecordsShowTheirCurrentsInMilliamperes) {
  // Output 1, standby, 100 mA units: 12.00 V, 250 A at most.
  const std::vector<BYTE> output = {0x91, 0xB0, 0x04, 0x3C, 0x00, 0x3C, 0x00,
                                    0x78, 0x00, 0x0A, 0x00, 0xC4, 0x09};
  // Output 2, 10 mA units: 5.00 V, 80 A at most.
  const std::vector<BYTE> load = {0x02, 0xF4, 0x01, 0xDB, 0x01, 0x0D, 0x02,
                                  0x32, 0x00, 0x00, 0x00, 0x40, 0x1F};
  // In 0x91 the top bit means standby, bit 4 selects the 100 mA unit and the low bits give output
  // 1; 0x02 has no unit bit, hence 10 mA. The last two bytes are the maximum current: C4 09 is
  // 2500, times 100 mA is 250000 mA, and 40 1F is 8000, times 10 mA is 80000 mA. The first result
  // does not fit in 16 bits, so the product needs a wider type.
  const FruImage image = FruImageBuilder().Record(0x09, output).Record(0x0A, load).Build();
  ExpectInOrder(Print(image.bytes, FRU_PRINT_TEXT),
                {"extended DC output (type 0x09)", "Standby           : yes\n",
                 "Current unit      : 100 mA\n", "Max current       : 250000 mA\n",
                 "extended DC load (type 0x0A)", "Current unit      : 10 mA\n",
                 "Min voltage       : 475 x 10 mV\n", "Max current       : 80000 mA\n"});
  ExpectInOrder(Print(image.bytes, FRU_PRINT_JSON),
                {"\"type_name\": \"extended DC output\"", "\"standby\": true",
                 "\"current_unit_ma\": 100", "\"min_current_ma\": 1000",
                 "\"max_current_ma\": 250000", "\"type_name\": \"extended DC load\"",
                 "\"current_unit_ma\": 10", "\"max_voltage_10mv\": 525",
                 "\"max_current_ma\": 80000"});
}

// True when every byte of Text belongs to a well-formed UTF-8 sequence and
// none of them is a control (other than the line ends of the layout), a
// bidirectional control or a line or paragraph separator.
bool Utf8WithNothingThatSteers(const std::string &text) {
  // Read as unsigned, since plain char may be signed and would turn bytes from 0x80 up into
  // negative values.
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.c_str());
  while (*p != 0) {
    unsigned long c;
    int length = Utf8Character(p, &c);
    // A length of 0 means malformed input. Leaving here also keeps the loop from standing still
    // and c from being used without a decoded character.
    if (length == 0)
      return false;
    // The test is on decoded characters, not bytes: 0x9D is a proper continuation byte in E6 9D
    // BF, yet as a character of its own, U+009D, it is a control.
    if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029)
      return false;
    p += length;
  }
  return true;
}

// Characters that could reorder or hide what a terminal shows come out
// escaped in both forms; other characters (CJK here) as they are.
TEST(FruPrint, EscapesWhatCouldSteerATerminal) {
  using fru_test::Utf16;
  // Only the board's language is set, and its fields come out marked as unicode. The product's
  // name is read one byte to a character, so its 0x9B becomes U+009B.
  const FruImage image =
      FruImageBuilder()
          .BoardLanguage(0x88)
          .Board({Utf16(u"\u4e3b\u677f"), Utf16(u"a\u202eb\u2066c"), Utf16(u"x\u2028y\u2029"),
                  Utf16(u"\u0085\u007f\u001b"), Utf16(u"\u5e8f")})
          .Product({"Maker", Field(3, {'p', 0x9B, 'q', 0x7F}), "", "", "", "", ""})
          .Build();
  const std::string text = Print(image.bytes, FRU_PRINT_TEXT);
  ExpectInOrder(text, {"Manufacturer      : \xE4\xB8\xBB\xE6\x9D\xBF  [unicode]\n",
                       "Product name      : a\\u202Eb\\u2066c  [unicode]\n",
                       "Serial number     : x\\u2028y\\u2029  [unicode]\n",
                       "Part number       : \\u0085\\x7F\\x1B  [unicode]\n",
                       "Product name      : p\\u009Bq\\x7F\n"});
  // The pieces above cover chosen lines only; this scans the whole output, labels and layout
  // included.
  EXPECT_TRUE(Utf8WithNothingThatSteers(text)) << text;
  const std::string json = Print(image.bytes, FRU_PRINT_JSON);
  ExpectInOrder(json, {"\"value\": \"\xE4\xB8\xBB\xE6\x9D\xBF\"",
                       "\"value\": \"a\\u202eb\\u2066c\"", "\"value\": \"x\\u2028y\\u2029\"",
                       "\"value\": \"\\u0085\\u007f\\u001b\"", "\"value\": \"p\\u009bq\\u007f\""});
  EXPECT_TRUE(Utf8WithNothingThatSteers(json)) << json;
}

// Bytes that are not UTF-8 (from a file name, say) cannot break the JSON
// document or reach the terminal raw.
TEST(FruPrint, BytesThatAreNotUtf8AreEscaped) {
  const struct {
    const char *in;
    const char *text;
    const char *json;
  } cases[] = {
      {"a\xFF"
       "b",
       "a\\xFFb", "\"a\\ufffdb\""},
      {"\xC3", "\\xC3", "\"\\ufffd\""},                                 // cut short
      {"\xC0\xAF", "\\xC0\\xAF", "\"\\ufffd\\ufffd\""},                 // overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\"\\ufffd\\ufffd\\ufffd\""}, // a surrogate
      {"\"q\\\xC3\xA9", "\"q\\\\\xC3\xA9", "\"\\\"q\\\\\xC3\xA9\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    ASSERT_NE(stream, nullptr);
    PutEscaped(c.in, stream);
    // A separator that no case contains, so that output moving from one function to the other
    // would show.
    fputc('|', stream);
    PutJsonString(c.in, stream);
    // The stream sets buffer and size when it is flushed or closed, so they may be read only after
    // this. The buffer then belongs to the caller, who must free it.
    fclose(stream);
    EXPECT_EQ(std::string(buffer, size), std::string(c.text) + "|" + c.json);
    free(buffer);
  }
}

// Warnings stand under the area they concern and, in JSON, also in the list
// beside the problems; they leave the image valid.
TEST(FruPrint, WarningsStandUnderTheirArea) {
  FruImage image = FruImageBuilder().Board().Product().Build();
  // Puts a nonzero byte just before the area's last one while the image stays valid, so the odd
  // padding has to be reported as a warning and Print still expects 1.
  fru_test::ChecksumOneByteEarly(image.bytes, image.board);
  const size_t at = image.board.last() - 1;
  char line[128];
  snprintf(line, sizeof line,
           "Warning at 0x%04zX : board info area pad byte is 0x%02X, expected 0\n", at,
           image.bytes[at]);
  // Standing between the two area headings is what proves the warning is printed under the board.
  ExpectInOrder(Print(image.bytes, FRU_PRINT_TEXT),
                {"Board info area", line, "Product info area", "No problems found\n",
                 "Warnings: 1, each under its area"});
  char element[128];
  // The line break and eight spaces are matched as well, which ties this element to the list
  // nested inside the board object.
  snprintf(element, sizeof element,
           "\"offset\": %zu,\n        \"text\": \"board info area pad byte", at);
  const std::string json = Print(image.bytes, FRU_PRINT_JSON);
  // The warnings key is demanded twice: first before the product object opens, then after the
  // problem count, where the document's own list repeats the warning.
  ExpectInOrder(json, {"\"board\": {", "\"custom\": []", "\"warnings\": [", element,
                       "\"product\": {", "\"valid\": true", "\"problem_count\": 0",
                       "\"warnings\": [", "board info area pad byte", "\"warning_count\": 1"});
}

} // namespace
