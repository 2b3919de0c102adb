// FRU descriptions: each made into an image, decoded by the tool (and by
// FreeIPMI's ipmi-fru, an independent decoder, where it reads that content)
// and read back through the --json document into the same bytes; refusals
// with their key, line and column; --apply keeping what it does not name,
// twice against the simulated BMC; --repair of every checksum.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fru/description.h"
#include "fru/fru_decode.h"
#include "fru/fru_edit.h"
#include "fru/fru_print.h"
#include "fru/fru_repair.h"
#include "run_fixture.h"

namespace {

using namespace vtest;
using description::Base;
using description::Description;
using description::DescriptionBuild;
using description::DescriptionRead;
using description::Error;

// The tests further down index into this image by number. They take the chassis area at 8 to 39,
// the board at 40 to 95, the product at 96 to 159 and the first multirecord header at 160, so a
// changed sample means changed numbers there.
Bytes Sample() { return ReadFile(VUDARIDO_SOURCE_DIR "/samples/sample-fru.bin"); }

// The image the description makes on Base (none: --from); empty after a
// refusal, which *pError then holds.
Bytes Make(const std::string &Yaml, const Bytes *pBase = nullptr, DWORD Capacity = 0xFFFF,
           Error *pError = nullptr) {
  Description D;
  Error E;
  Bytes Out;
  // A text that cannot be read never reaches the build, so Out stays empty and E keeps the
  // reader's place and message.
  if (DescriptionRead(Yaml.data(), Yaml.size(), &D, &E)) {
    // Left as constructed, On stands for no image, which is the --from case. With pBase it only
    // points into the caller's bytes, which must live until the build returns.
    Base On;
    if (pBase != nullptr)
      On = Base{pBase->data(), static_cast<DWORD>(pBase->size())};
    DescriptionBuild(D, On, Capacity, 0, 0, &Out, &E);
  }
  // A caller that passes no pError expects success, so any message fails the test here with its
  // place. The failure is not fatal and Out is still returned.
  if (pError != nullptr)
    *pError = E;
  else
    EXPECT_TRUE(E.text.empty()) << E.place.path << " " << E.place.line << ":" << E.place.column
                                << ": " << E.text;
  return Out;
}

// The --json document's FRU part of an image.
std::string Json(const Bytes &Image) {
  ::testing::internal::CaptureStdout();
  // PrintFruJsonMembers prints members without the object around them. The braces make a whole
  // document, which Make can then read as a description.
  printf("{");
  PrintFruJsonMembers(Image.data(), static_cast<DWORD>(Image.size()));
  printf("\n}\n");
  fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// What ipmi-fru prints of the image; null when it is not installed.
std::unique_ptr<std::string> IpmiFru(const Bytes &Image, const std::string &Path) {
  // The shell's command -v ends with a status other than zero when it finds no such program. This
  // is the one path that returns null.
  if (system("command -v ipmi-fru >/dev/null 2>&1") != 0)
    return nullptr;
  WriteFile(Path, Image);
  std::string Command = "ipmi-fru --fru-file=" + Path + " 2>&1";
  std::unique_ptr<std::string> Out(new std::string);
  // If popen fails, p is null, the loop and pclose are skipped, and the caller gets an empty
  // string rather than null.
  FILE *p = popen(Command.c_str(), "r");
  char Buffer[4096];
  size_t n;
  while (p != nullptr && (n = fread(Buffer, 1, sizeof Buffer, p)) > 0)
    Out->append(Buffer, n);
  if (p != nullptr)
    pclose(p);
  return Out;
}

// The strings in json and peer are pieces looked for anywhere in the output, in no set order. An
// empty peer list skips the comparison with ipmi-fru for that case.
struct Case {
  const char *name;
  const char *yaml;
  std::vector<std::string> json; // in the tool's --json document
  std::vector<std::string> peer; // in ipmi-fru's output
};

// Some expected values are derived. SN0001 takes 5 bytes in 6-bit ASCII against 6 as text. The
// internal use area holds a version byte and 4 data bytes, padded with three FFh to 8. A deviation
// of -60 in units of 10 mV is -600 mV to the peer. 2500000 mA does not fit 16 bits in units of 10
// mA (250000) but does in units of 100 (25000), hence current_unit_ma 100. 0x123456 is 1193046 in
// decimal.
const Case CASES[] = {
    {"every predefined field, the smallest encodings picked",
     "chassis: {type: Rack Mount Chassis, part: ch-part-1, serial: CH-SN-1}\n"
     "board:\n  mfg_date: 2024-05-06T07:08Z\n  mfg: Example Maker\n  product: Board X\n"
     "  serial: SN0001\n  part: '12345678'\n  fileid: board.fru\n"
     "product: {mfg: Maker, name: Widget, part: P-1, version: '1.0', serial: S9, asset: RACK7,"
     " fileid: ''}\n",
     {R"("type": 23)", R"("mfg_date": "2024-05-06T07:08Z")",
      R"("part": {"encoding": "text", "value": "ch-part-1"})",
      R"("serial": {"encoding": "ascii6", "value": "SN0001"})",
      R"("part": {"encoding": "bcd_plus", "value": "12345678"})",
      R"("version": {"encoding": "text", "value": "1.0"})",
      R"("asset": {"encoding": "ascii6", "value": "RACK7"})",
      R"("fileid": {"encoding": "text", "value": ""})"},
     {"FRU Chassis Type: Rack Mount Chassis", "FRU Chassis Part Number: ch-part-1",
      "FRU Board Manufacturing Date/Time: 05/06/24 - 07:08:00",
      "FRU Board Manufacturer: Example Maker", "FRU Board Serial Number: SN0001",
      "FRU Product Name: Widget", "FRU Product Asset Tag: RACK7"}},
    {"every encoding named, and custom fields",
     "board:\n  mfg: {encoding: text, value: Maker}\n  product: {encoding: ascii6, value: 'AB'}\n"
     "  serial: {encoding: bcd_plus, value: '12-34.5 '}\n"
     "  part: {encoding: binary, value: 'deadbeef'}\n  fileid: {encoding: text, value: ''}\n"
     "  custom: [lot 7, {encoding: binary, value: '00ff'}, {encoding: ascii6, value: X}]\n",
     {R"("mfg": {"encoding": "text", "value": "Maker"})",
      R"("product": {"encoding": "ascii6", "value": "AB"})",
      R"("serial": {"encoding": "bcd_plus", "value": "12-34.5 "})",
      R"("part": {"encoding": "binary", "value": "deadbeef"})",
      R"({"encoding": "text", "value": "lot 7"})", R"({"encoding": "binary", "value": "00ff"})",
      R"({"encoding": "ascii6", "value": "X"})"},
     {"FRU Board Product Name: AB", "FRU Board Part Number: DEh ADh BEh EFh",
      "FRU Board Custom Info: lot 7"}},
    {"2-byte Unicode in an area whose language is not English",
     "product:\n  language: 1\n  mfg: Größe Ω\n  name: {encoding: unicode, value: Ü}\n"
     "  custom: ['€ 5']\n",
     {R"("language": 1)", R"("mfg": {"encoding": "unicode", "value": "Größe Ω"})",
      R"("name": {"encoding": "unicode", "value": "Ü"})",
      R"({"encoding": "unicode", "value": "€ 5"})"},
     {}},
    {"the internal use area",
     "internal_use: {format_version: 1, data: '0102 0304'}\nboard: {serial: X1}\n",
     {R"("internal_use": 8)", R"("data": "01020304ffffff")"},
     {"FRU Board Serial Number: X1"}},
    {"every multirecord type",
     "multirecord:\n  records:\n"
     "  - {type: power supply information, overall_capacity_w: 600, peak_va: 65535,"
     " inrush_current_a: 40, inrush_interval_ms: 15, input1_low_10mv: 9000,"
     " input1_high_10mv: 14000, input2_low_10mv: 18000, input2_high_10mv: 26400,"
     " frequency_low_hz: 47, frequency_high_hz: 63, dropout_tolerance_ms: 20,"
     " predictive_fail: true, power_factor_correction: true, autoswitch: false, hot_swap: true,"
     " tachometer_polarity: false, hold_up_time_s: 3, peak_wattage_w: 800,"
     " combined_voltage1: 2, combined_voltage2: 3, combined_wattage_w: 400,"
     " tachometer_threshold_rps: 30}\n"
     "  - {type: 1, output: 2, standby: true, nominal_10mv: 1200,"
     " max_negative_deviation_10mv: -60, max_positive_deviation_10mv: 60,"
     " ripple_noise_mv: 120, min_current_ma: 100, max_current_ma: 20000}\n"
     "  - {type: DC load, output: 3, nominal_10mv: 500, min_voltage_10mv: 475,"
     " max_voltage_10mv: 525, ripple_noise_mv: 50, min_current_ma: 0, max_current_ma: 8000}\n"
     "  - {type: management access, subtype: 2, value: node-7}\n"
     "  - {type: management access, subtype: 7, value: 00112233445566778899aabbccddeeff}\n"
     "  - {type: base compatibility, manufacturer_id: 0x000157, entity_id: 10,"
     " compatibility_base: 5, code_start: 16, code_range_mask: ff0f}\n"
     "  - {type: extended compatibility, manufacturer_id: 343, entity_id: 11,"
     " compatibility_base: 1, code_start: 2, code_range_mask: ''}\n"
     "  - {type: extended DC output, output: 1, standby: false, nominal_10mv: 1200,"
     " max_negative_deviation_10mv: -60, max_positive_deviation_10mv: 60,"
     " ripple_noise_mv: 120, min_current_ma: 1000, max_current_ma: 2500000}\n"
     "  - {type: 10, output: 2, current_unit_ma: 10, nominal_10mv: 500,"
     " min_voltage_10mv: 475, max_voltage_10mv: 525, ripple_noise_mv: 50,"
     " min_current_ma: 0, max_current_ma: 80000}\n"
     "  - {type: 0xC0, manufacturer_id: 0x123456, oem_data: a1b2}\n"
     "  - {type: 0x10, data: '0102'}\n",
     {R"("overall_capacity_w": 600)", R"("hot_swap": true)", R"("peak_wattage_w": 800)",
      R"("max_negative_deviation_10mv": -60)", R"("max_current_ma": 20000)",
      R"("min_voltage_10mv": 475)", R"("value": "node-7")",
      R"("value": "00112233445566778899aabbccddeeff")", R"("code_range_mask": "ff0f")",
      R"("type_name": "extended compatibility")", R"("current_unit_ma": 100)",
      R"("max_current_ma": 2500000)", R"("current_unit_ma": 10)", R"("max_current_ma": 80000)",
      R"("manufacturer_id": 1193046)", R"("oem_data": "a1b2")", R"("type_name": "reserved")",
      R"("end_of_list": true)", R"("valid": true)"},
     {"FRU Power Supply Overall Capacity: 600 Watts", "FRU Power Supply Hold Up Time: 3 s",
      "FRU DC Output Maximum Negative Voltage Deviation: -600 mV",
      "FRU DC Load Maximum Current Load: 8000 mA", "FRU Management Access System Name: node-7",
      "FRU Base Compatibility Code Mask: FFh 0Fh", "FRU DC Output Maximum Current Draw: 2500000 mA",
      "FRU DC Load Maximum Current Load: 80000 mA", "FRU OEM Data: A1h B2h"}},
};

class Descriptions : public SimRun {};

// Each description made into an image that passes the check, decoded by
// the tool and by ipmi-fru as it says, and its --json document made again
// into the same bytes.
TEST_F(Descriptions, MadeDecodedAndReadBack) {
  // The one-byte image is no valid FRU and its output is dropped. The call only finds out, once
  // for all cases, whether the program is there.
  bool Peer = IpmiFru({0}, Path("probe.bin")) != nullptr;
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.name);
    Bytes Image = Make(c.yaml);
    // Fatal, because the parse and the print below need an image. A failure here also ends the
    // loop, so the later cases do not run.
    ASSERT_FALSE(Image.empty());
    FruImage_T Fru;
    // The first problem's text is read only when the expectation fails, and before the parse
    // result is freed.
    EXPECT_EQ(FruParse(Image.data(), static_cast<DWORD>(Image.size()), &Fru), 1)
        << Fru.Problems[0].Text;
    FruImageFree(&Fru);
    std::string Doc = Json(Image);
    for (const std::string &piece : c.json)
      EXPECT_NE(Doc.find(piece), std::string::npos) << piece;
    if (Peer && !c.peer.empty()) {
      // The pointer can be dereferenced without a check since the probe above found the program
      // installed.
      std::string Seen = *IpmiFru(Image, Path("peer.bin"));
      for (const std::string &piece : c.peer)
        EXPECT_NE(Seen.find(piece), std::string::npos) << piece << "\n" << Seen;
    }
    // The document names the encoding of each field, so the second build need not pick one.
    // Comparing whole images also catches padding, offsets and checksums that the pieces above do
    // not look at.
    EXPECT_EQ(Make(Doc), Image) << Doc;
  }
  // A missing peer does not fail the test. The note on stderr tells the reader of the log that
  // half of the comparison was left out.
  if (!Peer)
    std::fprintf(stderr, "ipmi-fru is not installed: the peer's reading was not checked\n");
}

// The path, line and column must match exactly, while text is only a part of the message, so the
// wording around it may change.
struct Refusal {
  const char *yaml;
  const char *path;
  int line, column;
  const char *text;
};

// What a description cannot say is refused with its key, line and column.
TEST_F(Descriptions, RefusalsNameKeyLineAndColumn) {
  // The length in a FRU field's type/length byte has 6 bits, so 63 bytes is the most. Lower case
  // matters: 70 capitals would fit as 6-bit ASCII in 53 bytes, but 70 of these need 70.
  const std::string Long(70, 'a');
  // A named string, because the table below keeps only its c_str() pointer and the text must
  // outlive the loop.
  const std::string LongYaml = "board:\n  serial: " + Long + "\n";
  // Lines and columns count from 1. An unknown key is reported where the key stands (serail at
  // 2:3), a bad value where the value stands (the 5 of custom at 2:11), and a record that lacks a
  // key where its brace opens (3:5). This table hides the CASES at the top within this test.
  const Refusal CASES[] = {
      {"board:\n  serail: X\n", "board.serail", 2, 3, "no such key"},
      {"board:\n  custom: 5\n", "board.custom", 2, 11, "must be a list"},
      {LongYaml.c_str(), "board.serial", 2, 11, "70 characters"},
      {"board:\n  serial: {encoding: bcd_plus, value: 12a}\n", "board.serial.value", 2, 39,
       "BCD plus holds"},
      {"board:\n  serial: {encoding: ascii6, value: low}\n", "board.serial.value", 2, 37,
       "no lower case"},
      {"board:\n  serial: {encoding: morse, value: x}\n", "board.serial.encoding", 2, 22,
       "the encodings are"},
      {"multirecord:\n  records:\n  - {type: 1, output: 16}\n", "multirecord.records[0].output", 3,
       23, "outside 0 to 15"},
      {"multirecord:\n  records:\n  - {type: 2, output: 1}\n", "multirecord.records[0]", 3, 5,
       "has no nominal_10mv"},
      {"multirecord:\n  records:\n  - {type: 0, data: '00', overall_capacity_w: 1}\n",
       "multirecord.records[0]", 3, 5, "data holds 1 bytes"},
      {"board: {mfg_minutes: 5, mfg_date: '2024-01-01'}\n", "board.mfg_date", 1, 36,
       "give one of them"},
      {"header: {board: 16}\nboard: {offset: 24}\n", "header.board", 1, 17, "give one of them"},
      {"board:\n  serial: [x\n", "", 3, 1, ""},
      {"board: {serial: a, serial: b}\n", "", 1, 20, "given twice"},
      {"board: &b {serial: a}\n", "", 1, 11, "anchor"},
      {"size: 4\n", "size", 1, 7, "less than the 8-byte header"},
  };
  for (const Refusal &c : CASES) {
    SCOPED_TRACE(c.yaml);
    Error E;
    EXPECT_TRUE(Make(c.yaml, nullptr, 0xFFFF, &E).empty());
    EXPECT_EQ(E.place.path, c.path);
    EXPECT_EQ(E.place.line, c.line);
    EXPECT_EQ(E.place.column, c.column);
    EXPECT_NE(E.text.find(c.text), std::string::npos) << E.text;
  }
  // What only the area can judge: a character an English area cannot hold,
  // and a total past the area.
  Error E;
  // These two refusals need an existing image. The same kind of character is accepted in the
  // Unicode case above, where the description sets another language for its area.
  Bytes Base = Sample();
  EXPECT_TRUE(Make("board:\n  serial: Ω1\n", &Base, 512, &E).empty());
  EXPECT_EQ(E.place.path, "board.serial");
  EXPECT_EQ(E.place.line, 2);
  EXPECT_NE(E.text.find("Latin 1"), std::string::npos) << E.text;
  // Make overwrites E as a whole, so nothing of the refusal before can satisfy the check that
  // follows.
  EXPECT_TRUE(Make("internal_use: {size: 600}\n", &Base, 512, &E).empty());
  EXPECT_NE(E.text.find("the FRU area holds 512"), std::string::npos) << E.text;
}

// --apply changes what the description names and keeps every other byte:
// a field edited as --set edits it, the image's own document changes
// nothing, a custom list replaces the area's, null removes an area.
TEST_F(Descriptions, ApplyKeepsWhatItDoesNotName) {
  const Bytes Base = Sample();
  // The expected image comes from the code behind --set, so the two ways of editing a field are
  // held to the same bytes, checksums included.
  FruEdit_T Edit;
  FruEditError_T Why;
  ASSERT_EQ(FruEditParse("board.serial=SN-0042", &Edit, &Why), 1);
  Bytes Edited(512);
  DWORD EditedSize = 0;
  ASSERT_EQ(FruEditImage(Base.data(), 512, &Edit, 1, 0, Edited.data(), 512, &EditedSize, &Why), 1);
  // The encoding is named so that the result does not hang on which one the builder would pick for
  // SN-0042.
  EXPECT_EQ(Make("board: {serial: {encoding: text, value: SN-0042}}\n", &Base, 512), Edited);
  // The image's own document names all it prints, so a difference here means that a value was lost
  // or changed between printing and building.
  EXPECT_EQ(Make(Json(Base), &Base, 512), Base);
  EXPECT_EQ(Make("board: {serial: SN0001}\nproduct: {asset: ASSET-1}\n", &Base, 512), Base)
      << "values the FRU holds already, without their encoding";

  // Each step builds on the image before it: two custom fields are added, then one is dropped,
  // then the last. Only the list given may remain, which shows that lists are replaced and not
  // merged.
  Bytes Added = Make("product: {custom: [one, two]}\n", &Base, 512);
  Bytes Removed = Make("product: {custom: [two]}\n", &Added, 512);
  std::string Doc = Json(Removed);
  // The raw string holds line breaks and indentation, so this also depends on the printer's
  // layout.
  EXPECT_NE(Doc.find(R"("custom": [
      {"encoding": "text", "value": "two"}
    ])"),
            std::string::npos)
      << Doc;
  // The area keeps the size it grew to, as --set leaves it.
  Bytes Emptied = Make("product: {custom: []}\n", &Removed, 512);
  // Emptying the custom list must leave the predefined fields before it in place, here the asset
  // tag and the file id.
  EXPECT_NE(Json(Emptied).find(R"("asset": {"encoding": "text", "value": "ASSET-1"},
    "fileid": {"encoding": "text", "value": "product.fru"},
    "custom": [])"),
            std::string::npos);

  Bytes NoProduct = Make("product: null\n", &Base, 512);
  // Fatal, because the loops below index up to byte 159.
  ASSERT_EQ(NoProduct.size(), 512u);
  // Byte 4 of the common header is the product area's offset in units of 8 bytes, and 0 means that
  // there is no such area.
  EXPECT_EQ(NoProduct[4], 0) << "the header names no product area";
  // Starts at 8 because the header itself changes, in its offset byte and its checksum. Bytes 8 to
  // 95 are the chassis and board areas.
  for (size_t i = 8; i < 96; i++)
    EXPECT_EQ(NoProduct[i], Base[i]) << i;
  for (size_t i = 96; i < 160; i++)
    EXPECT_EQ(NoProduct[i], 0xFF) << "the product area's bytes take the fill";
}

// --from lays the areas out one after the other, or where the description
// puts them, and sizes the image as it is told.
TEST_F(Descriptions, FromHonoursOffsetsAndSizes) {
  Bytes Packed = Make("board: {serial: A}\nproduct: {name: B}\n");
  // The board area needs 6 bytes of fixed part, 5 type/length bytes, 1 for the A, an end mark and
  // a checksum, 14 in all. The product area needs 3 + 7 + 1 + 2 = 13. Both are padded to 16, as
  // area lengths count in units of 8.
  EXPECT_EQ(Packed.size(), 8u + 16 + 16);
  EXPECT_EQ(Packed[3], 1) << "the board area right after the header";
  // (8 + 16) / 8 = 3, right behind the board area.
  EXPECT_EQ(Packed[4], 3);
  Bytes Placed = Make("size: 256\nboard: {offset: 64, size: 32, serial: A}\n"
                      "product: {offset: 128, name: B}\n");
  ASSERT_EQ(Placed.size(), 256u);
  EXPECT_EQ(Placed[3], 64 / 8);
  // The second byte of an area is its length in units of 8. The 32 bytes asked for are kept
  // although 16 would do.
  EXPECT_EQ(Placed[64 + 1], 32 / 8);
  EXPECT_EQ(Placed[4], 128 / 8);
  // Bytes that belong to no area take the fill up to the size asked.
  EXPECT_EQ(Placed[255], 0xFF);
  // An area that grew past the offset the next one wants pushes it on.
  Bytes Pushed = Make("board: {offset: 8, serial: " + std::string(40, 'x') +
                      "}\nproduct: {offset: 16, name: B}\n");
  // The board area needs 6 + 5 + 40 + 2 = 53 bytes, padded to 56, or 7 units. It begins at unit 1,
  // so the product area lands at unit 8, byte 64, instead of the byte 16 asked for.
  EXPECT_EQ(Pushed[4], Pushed[3] + Pushed[8 + 1]);
}

// Whole runs: --apply twice against the simulated BMC, the second writes
// nothing; a refused description sends no write and says where.
TEST_F(Descriptions, ApplyTwiceAgainstTheSimulatedBmc) {
  bmc.devices[0] = Sample();
  WriteFile(Path("rack.yaml"), {'b', 'o', 'a', 'r', 'd', ':', ' ', '{', 's', 'e',
                                'r', 'i', 'a', 'l', ':', ' ', 'R', '7', '}', '\n'});
  RunResult First = Run({"--apply", Path("rack.yaml")});
  EXPECT_EQ(First.status, 0) << First.err;
  EXPECT_EQ(First.out, kBanner + kChecked + kUpdated + kVerified);
  // A piece is an offset and a length. The board area's checksum at byte 95 changes with the
  // serial number and lies in the same piece, 64 to 127, so one write carries both.
  EXPECT_EQ(Pieces(kWriteFruData), (std::vector<Piece>{{64, 64}}))
      << "the one piece that holds the serial number";
  EXPECT_NE(Json(bmc.devices[0]).find(R"("serial": {"encoding": "text", "value": "R7"})"),
            std::string::npos);
  // Copied first, because the assignment below replaces the whole simulated BMC, its devices
  // included.
  const Bytes After = bmc.devices[0];
  bmc = sim::SimBmc{}; // fresh logs, the area as the first run left it
  bmc.devices[0] = After;
  sim::UseSimBmc(bmc);
  RunResult Second = Run({"--apply", Path("rack.yaml")});
  EXPECT_EQ(Second.status, 0) << Second.err;
  // Counts from the fresh logs. Without the reset the first run's write would still be in them.
  EXPECT_EQ(CommandCount(kWriteFruData), 0u);
  EXPECT_NE(Second.err.find("holds what it describes already"), std::string::npos) << Second.err;
  // 512 bytes in pieces of 64 make 8.
  EXPECT_NE(Second.err.find("0 of 8 pieces written"), std::string::npos) << Second.err;
  EXPECT_EQ(bmc.devices[0], After);

  WriteFile(Path("bad.yaml"), Bytes{'b', 'o', 'a', 'r', 'd', ':', '\n', ' ', ' ', 's', 'e', 'r',
                                    'a', 'i', 'l', ':', ' ', 'x', '\n'});
  RunResult Bad = Run({"--apply", Path("bad.yaml")});
  EXPECT_EQ(Bad.status, 1);
  EXPECT_EQ(Bad.out, kBanner + kEditRefused);
  EXPECT_NE(Bad.err.find("bad.yaml:2:3: board.serail: no such key"), std::string::npos) << Bad.err;
  // The logs were not reset since the second run, so this covers both runs.
  EXPECT_EQ(CommandCount(kWriteFruData), 0u);
}

// --repair mends each checksum alone and all at once, on --file and on the
// BMC's area, and refuses what a checksum cannot mend.
TEST_F(Descriptions, RepairMendsEveryChecksum) {
  const Bytes Good = Sample();
  // Each offset is a checksum: the header's last byte, the last byte of each area, then bytes 3
  // and 4 of the record header. The record header's checksum at 164 also covers the data checksum
  // at 163. With 163 broken, the data checksum has to be mended first; after that 164 fits again
  // and is not listed.
  const struct {
    const char *what;
    std::vector<size_t> at;
  } BREAKS[] = {{"header", {7}},
                {"chassis", {8 + 31}},
                {"board", {40 + 55}},
                {"product", {96 + 63}},
                {"record data", {160 + 3}},
                {"record header", {160 + 4}},
                {"all of them", {7, 39, 95, 159, 163, 164}}};
  for (const auto &b : BREAKS) {
    SCOPED_TRACE(b.what);
    Bytes Broken = Good;
    // XOR with a value other than zero changes the byte for certain, so each checksum named is
    // really wrong.
    for (size_t at : b.at)
      Broken[at] ^= 0x5A;
    WriteFile(Path("fru.bin"), Broken);
    RunResult Dry = Run({"--file", Path("fru.bin"), "--repair", "--dry-run"});
    EXPECT_EQ(Dry.status, 0) << Dry.err;
    // A dry run succeeds but must leave the file as broken as it was, or the real run below would
    // have nothing to mend.
    EXPECT_EQ(ReadFile(Path("fru.bin")), Broken);
    RunResult r = Run({"--file", Path("fru.bin"), "--repair"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(Path("fru.bin")), Good);
    size_t Listed = 0;
    // Counts the messages by searching on from one place past the last hit. One per broken byte
    // shows that nothing intact was reported as mended.
    for (size_t at = r.err.find("--repair: "); at != std::string::npos;
         at = r.err.find("--repair: ", at + 1))
      Listed++;
    EXPECT_EQ(Listed, b.at.size()) << r.err;
    EXPECT_EQ(Run({"--file", Path("fru.bin"), "--check"}).status, 0);
  }
  Bytes All = Good;
  for (size_t at : {7, 39, 95, 159, 163, 164})
    All[at] ^= 0x5A;
  bmc.devices[0] = All;
  RunResult Area = Run({"--repair"});
  EXPECT_EQ(Area.status, 0) << Area.err;
  EXPECT_EQ(bmc.devices[0], Good);
  // 0x005F is 95, the last byte of the board area (40 + 55).
  EXPECT_NE(Area.err.find("board.checksum at 0x005F"), std::string::npos) << Area.err;

  Bytes Overrun = Good;
  // 0x40 units are 512 bytes, and from offset 96 that ends at 608, past the 512 of the sample. The
  // place of the checksum follows from the length, so there is no telling where it belongs.
  Overrun[96 + 1] = 0x40; // the product area's length runs past the image
  WriteFile(Path("over.bin"), Overrun);
  RunResult Refused = Run({"--file", Path("over.bin"), "--repair"});
  EXPECT_EQ(Refused.status, 1);
  EXPECT_EQ(Refused.out, kBanner + kCheckFailed);
  EXPECT_NE(Refused.err.find("a checksum cannot mend that"), std::string::npos) << Refused.err;
  // The refusal must come before any write to the file.
  EXPECT_EQ(ReadFile(Path("over.bin")), Overrun);
}

// --from makes a new --file of the size asked; the command line refuses
// what cannot go together.
TEST_F(Descriptions, FromMakesANewFile) {
  // An empty mapping still asks for a board area, unlike null, which removes one.
  WriteFile(Path("d.yaml"), Bytes{'b', 'o', 'a', 'r', 'd', ':', ' ', '{', '}', '\n'});
  RunResult r = Run({"--from", Path("d.yaml"), "--file", Path("new.bin"), "--size", "256"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBanner + kChecked + kUpdated + kVerified);
  Bytes Made = ReadFile(Path("new.bin"));
  ASSERT_EQ(Made.size(), 256u);
  EXPECT_EQ(Run({"--file", Path("new.bin"), "--check"}).status, 0);
  // Status 2 is for options that do not go together, while refused content gives 1 in the tests
  // above. The three lines try --from with -i, --size without --from, and --from with --apply.
  EXPECT_EQ(Run({"--from", Path("d.yaml"), "-i", Path("new.bin")}).status, 2);
  EXPECT_EQ(Run({"--size", "64", "--file", Path("new.bin")}).status, 2);
  EXPECT_EQ(Run({"--from", Path("d.yaml"), "--apply", Path("d.yaml")}).status, 2);
}

} // namespace
