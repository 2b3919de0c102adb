// Whole runs of --print, --json, --set (with and without -i) and --file.
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "fru/fru_decode.h"
#include "fru_image_builder.h"
#include "platform/file_replace.h"
#include "run_fixture.h"

using namespace vtest;

namespace {

using fru_test::FruImage;
using fru_test::FruImageBuilder;

// What standard output shows after the banner when an edit goes through: the check's part, the
// update's and the verify's. The tests compare whole output, so the order of the three matters.
const std::string kEdited = kChecked + kUpdated + kVerified;

// Reads the file anew on each call, so a test can damage the bytes it got without changing what
// the next call returns.
Bytes Sample() { return ReadFile(std::string(VUDARIDO_SOURCE_DIR) + "/samples/sample-fru.bin"); }

// The field lines of --print ("Serial number : SN0001" as
// "Serial number=SN0001"), in order; headings have no blank before their colon.
std::vector<std::string> TextValues(const std::string &out) {
  std::vector<std::string> values;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first " : ", so a value that holds another one stays whole. For "  Asset tag
    // : RACK7" label is 2, colon 19 and end 10, which gives "Asset tag" and the value from
    // position 22 on.
    size_t colon = line.find(" : ");
    size_t label = line.find_first_not_of(' ');
    // A line without indentation counts as a heading even if it holds " : ", and one with only
    // blanks before the colon has no label. An empty line leaves through the first test, before
    // its npos label is used.
    if (colon == std::string::npos || label == 0 || label >= colon)
      continue;
    // The search runs backwards from the blank before the colon, so the padding that lines up the
    // colons is dropped.
    size_t end = line.find_last_not_of(' ', colon);
    values.push_back(line.substr(label, end + 1 - label) + "=" + line.substr(colon + 3));
  }
  return values;
}

// The "value" strings of --json's fields, in order, as escaped in the JSON.
std::vector<std::string> JsonValues(const std::string &out) {
  static const std::string key = "\"value\": \"";
  std::vector<std::string> values;
  // The next search starts at the beginning of the value just read. It finds no false key there,
  // because a quote within a JSON string is escaped and the key's bare quotes cannot match it.
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at)) {
    at += key.size();
    size_t end = at;
    // A backslash takes the character after it along, so an escaped quote does not end the value.
    // If the closing quote is missing, end can pass out.size() by one, and substr stops at the end
    // of the text.
    while (end < out.size() && out[end] != '"')
      end += out[end] == '\\' ? 2 : 1;
    values.push_back(out.substr(at, end - at));
  }
  return values;
}

// The text lines of the fields that JSON gives as {"encoding", "value"}.
std::vector<std::string> TextFieldValues(const std::string &out) {
  // These must match the wording of --print. A label missing here would drop its field from the
  // text side, and the comparison with JsonValues would fail.
  static const std::vector<std::string> labels = {
      "Part number", "Serial number",     "Manufacturer", "Product name",
      "FRU file ID", "Part/model number", "Version",      "Asset tag"};
  std::vector<std::string> values;
  for (const std::string &kv : TextValues(out)) {
    std::string label = kv.substr(0, kv.find('='));
    // Custom fields are matched by the start of their label, whatever follows it. The cut at the
    // first '=' leaves a value that has its own '=' whole.
    if (std::find(labels.begin(), labels.end(), label) != labels.end() ||
        label.rfind("Custom ", 0) == 0)
      values.push_back(kv.substr(kv.find('=') + 1));
  }
  return values;
}

class FruFields : public SimRun {
protected:
  // A --file run must send no command and not even acquire the BMC; acquireCalls catches a run
  // that acquires it and then asks nothing. Nothing is cleared first, so the check covers the
  // whole test up to this call.
  void ExpectNoBmcTouched() {
    EXPECT_TRUE(bmc.Log().empty());
    EXPECT_TRUE(bmc.Commands().empty());
    EXPECT_EQ(bmc.acquireCalls, 0);
  }
};

TEST_F(FruFields, FilePrintShowsEverySampleFieldAndJsonTheSameValues) {
  WriteFile(Path("fru.bin"), Sample());
  RunResult text = Run({"--file", Path("fru.bin"), "--print"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.err, "");
  // rfind with position 0 matches at the start of the text or not at all, so this is a prefix
  // test; the same idiom comes back below.
  ASSERT_EQ(text.out.rfind(kBanner, 0), 0u);
  // In the order header, chassis, board, product, record, which is why the first two entries are
  // equal. The date is 0x302010 = 3153936 minutes after 1996-01-01: 2190 days and 336 minutes,
  // thus 2001-12-30 05:36. The data bytes 11 12 13 14 sum to 0x4A, so their checksum is 0xB6; the
  // first three, low byte first, are the manufacturer ID, and 14 is left as OEM data.
  const std::vector<std::string> expected = {
      "Format version=1",
      "Format version=1",
      "Chassis type=Rack Mount Chassis (0x17)",
      "Part number=CH-PART-1",
      "Serial number=CH-SERIAL-1",
      "Format version=1",
      "Language=0 (English)",
      "Mfg date=2001-12-30 05:36 UTC",
      "Manufacturer=Example Maker",
      "Product name=Example Board",
      "Serial number=SN0001",
      "Part number=PN-100",
      "FRU file ID=FRU-1",
      "Format version=1",
      "Language=0 (English)",
      "Manufacturer=Maker",
      "Product name=Product Y",
      "Part/model number=PRD-PN-1",
      "Version=1.0",
      "Serial number=PRD-SN-1",
      "Asset tag=ASSET-1",
      "FRU file ID=product.fru",
      "Format version=2",
      "End of list=yes",
      "Data length=4 bytes",
      "Header checksum=0x04",
      "Data checksum=0xB6",
      "Data checksum ok=yes",
      "Data=11 12 13 14",
      "Manufacturer ID=0x131211",
      "OEM data=14",
  };
  EXPECT_EQ(TextValues(text.out), expected);
  ExpectNoBmcTouched();

  RunResult json = Run({"--file", Path("fru.bin"), "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, kBanner); // the banner moves to standard error
  ASSERT_EQ(json.out.rfind("{\n", 0), 0u) << json.out;
  // JsonValues leaves escapes in place, so this direct comparison works because the sample's text
  // values hold no character that JSON escapes.
  EXPECT_EQ(JsonValues(json.out), TextFieldValues(text.out));
  // Values that JSON writes differently from the text: the date in ISO form, the data without
  // blanks, the manufacturer ID in decimal (0x131211 = 1249809).
  for (const char *piece :
       {"\"type_name\": \"Rack Mount Chassis\"", "\"mfg_date\": \"2001-12-30T05:36Z\"",
        "\"data\": \"11121314\"", "\"manufacturer_id\": 1249809", "\"valid\": true"})
    EXPECT_NE(json.out.find(piece), std::string::npos) << piece;
  // Nothing but one newline may follow the closing brace. Taking size() - 2 stays in range because
  // the assertion above found at least two characters at the start.
  EXPECT_EQ(json.out.back(), '\n');
  EXPECT_EQ(json.out[json.out.size() - 2], '}');
}

// The done-when case: two fields of a copy of the sample change, the copy
// passes --check, and every other field reads as before.
TEST_F(FruFields, FileSetChangesTwoFieldsAndNothingElse) {
  const std::string copy = Path("copy.bin");
  WriteFile(copy, Sample());
  // Taken before the edit, so the expected list comes from the file itself and a change to another
  // field shows up.
  const std::vector<std::string> before = TextValues(Run({"--file", copy, "--print"}).out);
  RunResult r = Run(
      {"--file", copy, "--set", "board.serial=SN-000123456789", "--set", "product.asset=RACK7"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBanner + kEdited);
  EXPECT_EQ(r.err, "");
  // The serial number grows from 6 to 15 characters, and the growth has to come out of the room
  // already in the image, not from a longer file.
  EXPECT_EQ(ReadFile(copy).size(), 512u);

  RunResult check = Run({"--file", copy, "--check"});
  EXPECT_EQ(check.out, kBanner + kChecked);
  EXPECT_EQ(check.status, 0);

  // std::replace compares whole entries, so the board's SN0001 is hit while the chassis's and the
  // product's serial numbers stay as they are.
  std::vector<std::string> expected = before;
  std::replace(expected.begin(), expected.end(), std::string("Serial number=SN0001"),
               std::string("Serial number=SN-000123456789"));
  std::replace(expected.begin(), expected.end(), std::string("Asset tag=ASSET-1"),
               std::string("Asset tag=RACK7"));
  EXPECT_EQ(TextValues(Run({"--file", copy, "--print"}).out), expected);
  ExpectNoBmcTouched();
}

TEST_F(FruFields, FileRunsRefuseWithTheRightStatusAndLeaveTheFile) {
  const Bytes exact = FruImageBuilder().Board().Product().Build().bytes;
  Bytes damaged = Sample();
  damaged[0x5F] ^= 0x01; // the board area's checksum byte
  const struct {
    const char *name;
    Bytes contents;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string reason;
  } cases[] = {
      {"unknown field",
       Sample(),
       {"--set", "board.colour=red"},
       1,
       kBanner + kEditRefused,
       "--set board.colour: no such field"},
      {"malformed --set",
       Sample(),
       {"--set", "board.serial"},
       2,
       kBanner + MisuseLine("--set") + kUsage,
       "give FIELD=VALUE"},
      {"malformed date",
       Sample(),
       {"--set", "board.date=24.12.2026"},
       1,
       kBanner + kEditRefused,
       "not a date"},
      {"a character 8-bit text cannot hold",
       Sample(),
       {"--set", "board.serial=SN\xE2\x82\xAC"},
       1,
       kBanner + kEditRefused,
       "character 3 of the value (U+20AC) cannot be stored"},
      {"too big for the area",
       exact,
       {"--set", "board.serial=SN-000123456789"},
       1,
       kBanner + kEditRefused,
       "8 bytes too many; nothing was written"},
      {"damaged image",
       damaged,
       {"--set", "board.serial=S1"},
       1,
       kBanner + kCheckFailed,
       "does not pass the format check, so no field is changed: board info area checksum is "
       "wrong (sum 0xFF, expected 0) (offset 0x005F)"},
      {"no such custom field",
       Sample(),
       {"--set", "board.custom.1=x1"},
       1,
       kBanner + kEditRefused,
       "the board info area has 0 custom fields; board.custom.add"},
      {"check of a damaged file",
       damaged,
       {"--check"},
       1,
       kBanner + kCheckFailed,
       "board info area checksum is wrong (sum 0xFF, expected 0) (offset 0x005F)"},
      {"with -o",
       Sample(),
       {"-o", "x.bin", "--print"},
       2,
       kBanner + kUsage,
       "--file FILE works on the file alone"},
      {"with --sim",
       Sample(),
       {"--sim", "x.bin", "--print"},
       2,
       kBanner + kUsage,
       "--file FILE works on the file alone"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("area.bin");
    WriteFile(file, c.contents);
    std::vector<std::string> args = {"--file", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(file), c.contents);
  }
  RunResult missing = Run({"--file", Path("none.bin"), "--print"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
  ExpectNoBmcTouched();
}

TEST_F(FruFields, FileSetKeepsTheOldFileWhenTheStoreFails) {
  const std::string file = Path("area.bin");
  WriteFile(file, Sample());
  // Fails as a full disk would. It goes in after the file has been written and comes out right
  // after the run, since g_FileOps is global and later stores would fail too. errno has to be set:
  // the expected message ends in its text.
  g_FileOps.write = [](int, const void *, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  RunResult r = Run({"--file", file, "--set", "board.serial=SN2"});
  FileOpsReset();
  EXPECT_EQ(r.status, 1);
  // The edited image passed its check before the store was tried, so kChecked appears and
  // kVerified does not.
  EXPECT_EQ(r.out, kBanner + kChecked + kUpdateFailed);
  EXPECT_NE(r.err.find("cannot store the edited FRU area in " + file +
                       ": write failed: No space left on device"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(file), Sample());
}

// Without -i the area is read, edited, checked, written where it changed,
// verified; -o saves it as it was.
TEST_F(FruFields, SetEditsTheAreaInPlace) {
  Bytes area = Sample();
  bmc.devices[0] = area;
  const std::string backup = Path("backup.bin");
  RunResult r = Run({"--set", "product.asset=RACK7", "-o", backup, "--print"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.rfind(kBanner + kSaved + kEdited + "  FRU image: 512 bytes\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Asset tag         : RACK7\n"), std::string::npos);
  EXPECT_NE(r.err.find("1 of 8 pieces written, 7 already right"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(backup), area);
  // "ASSET-1" became "RACK7": the product area kept its size, one piece changed.
  EXPECT_EQ(Pieces(kWriteFruData), (std::vector<Piece>{{128, 64}}));
  // Read for the save, read again by --verify's double read, edited, read
  // once more just before the write (to see that the piece to be replaced
  // is as first read), verified.
  EXPECT_EQ(CommandCount(kReadFruData), 4 * 8u);
  WriteFile(Path("now.bin"), bmc.devices[0]);
  RunResult now = Run({"--file", Path("now.bin"), "--json"});
  EXPECT_NE(now.out.find("\"asset\": {\"encoding\": \"text\", \"value\": \"RACK7\"}"),
            std::string::npos);
  EXPECT_NE(now.out.find("\"valid\": true"), std::string::npos);

  // A grown board area moves the product and multirecord areas.
  bmc.devices[0] = area;
  bmc.ClearLog();
  r = Run({"--set", "board.serial=SN-000123456789"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBanner + kEdited);
  EXPECT_EQ(bmc.devices[0][4], area[4] + 2); // the product area starts 16 bytes later
  EXPECT_EQ(bmc.devices[0][5], area[5] + 2);
}

// An edit in place writes whole pieces, bytes it does not change included:
// the area is read twice and the edit goes on only when both reads agree, so
// a byte read wrongly (in the piece the edit changes) is never written back.
TEST_F(FruFields, SetInPlaceStopsBeforeAnyWriteWhenTwoReadsDiffer) {
  const Bytes area = Sample();
  for (int flakyRead : {1, 2}) {
    SCOPED_TRACE(flakyRead);
    FreshBmc();
    bmc.devices[0] = area;
    bmc.faults.flakyOffset = 0x90; // in the piece at 128 that the new asset tag goes into
    bmc.faults.flakyRead = flakyRead;
    RunResult r = Run({"--set", "product.asset=RACK7"});
    EXPECT_EQ(r.out, kBanner + kUpdateFailed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(CommandCount(kWriteFruData), 0u);
    EXPECT_EQ(bmc.devices[0], area);
    EXPECT_EQ(Pieces(kReadFruData).size(), 2 * 8u);
    EXPECT_NE(r.err.find("a second read of the area differs from the first at offset 0x0090"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("cannot be trusted and nothing was written\n"), std::string::npos)
        << r.err;
  }
  // Two reads that agree: the area once more before the write, the edit,
  // then the verification's read.
  FreshBmc();
  bmc.devices[0] = area;
  RunResult r = Run({"--set", "product.asset=RACK7"});
  EXPECT_EQ(r.out, kBanner + kEdited);
  EXPECT_EQ(Pieces(kWriteFruData), (std::vector<Piece>{{128, 64}}));
  EXPECT_EQ(CommandCount(kReadFruData), 4 * 8u);
}

TEST_F(FruFields, SetRefusalsWriteNothing) {
  const Bytes exact = FruImageBuilder().Board().Product().Build().bytes;
  Bytes erased(512, 0xFF);
  // bmcAsked separates refusals that follow from the arguments from those that need the area's
  // contents. A type/length byte has 6 bits for the length, hence the limit of 63. The
  // 15-character asset tag takes the product area from 63 bytes to 71, rounded from 64 to 72, with
  // no room behind it. The board-only image is padded to 512 so that lack of space cannot be the
  // reason.
  const struct {
    const char *name;
    Bytes area;
    std::vector<std::string> args;
    bool bmcAsked; // the refusal comes after reading the area
    std::string reason;
  } cases[] = {
      {"unknown field", Sample(), {"--set", "product.colour=red"}, false, "no such field"},
      {"value too long",
       Sample(),
       {"--set", "board.serial=" + std::string(64, 'x')},
       false,
       "the value takes 64 bytes, a field holds 63"},
      {"an erased area",
       erased,
       {"--set", "board.serial=S1"},
       true,
       "image is erased (all 512 bytes are 0xFF)"},
      {"too big for the area",
       exact,
       {"--set", "product.asset=RACK-0000000007"},
       true,
       "8 bytes too many"},
      {"no product area",
       FruImageBuilder().Board().PadTo(512).Build().bytes,
       {"--set", "product.asset=A1"},
       true,
       "the image has no product info area"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    bmc.devices[0] = c.area;
    // Without this, commands sent for an earlier case would count for this one and upset the test
    // on Commands() below.
    bmc.ClearLog();
    RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(CommandCount(kWriteFruData), 0u);
    EXPECT_EQ(bmc.Commands().empty(), !c.bmcAsked);
    EXPECT_EQ(bmc.devices[0], c.area);
  }
}

// An empty --set value (an empty shell variable, most likely) is refused
// before anything is sent; --clear blanks a field wherever --set works.
TEST_F(FruFields, EmptySetValueIsRefusedAndClearBlanksTheField) {
  bmc.devices[0] = Sample();
  const struct {
    std::vector<std::string> args;
    std::string blamed, reason;
  } refused[] = {
      {{"--set", "board.serial="},
       "--set",
       "vudarido: --set board.serial=: the value is empty, which would blank board.serial (an "
       "empty shell variable?); to blank a field, give --clear board.serial\n"},
      {{"--set=product.asset=", "-o", Path("b.bin")},
       "--set",
       "vudarido: --set product.asset=: the value is empty, which would blank product.asset (an "
       "empty shell variable?); to blank a field, give --clear product.asset\n"},
      {{"--clear", "board.serial=SN1"},
       "--clear",
       "vudarido: --clear board.serial=SN1: give the field alone, as board.serial\n"},
      {{"--clear", ""}, "--clear", "vudarido: --clear: the field is empty\n"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1 % c.args.size()]);
    bmc.ClearLog();
    RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kBanner + MisuseLine(c.blamed) + kUsage);
    EXPECT_EQ(r.err, c.reason);
    ExpectNoBmcTouched();
    EXPECT_FALSE(std::filesystem::exists(Path("b.bin")));
  }

  // In place, with an image, in a file: the field is there and empty.
  const std::string image = Path("template.bin"), file = Path("fru.bin");
  WriteFile(image, Sample());
  WriteFile(file, Sample());
  const std::vector<std::vector<std::string>> runs = {
      {"--clear", "board.serial", "--set", "product.asset=RACK7"},
      {"-i", image, "--clear", "board.serial", "--set", "product.asset=RACK7"},
      {"--file", file, "--clear", "board.serial", "--set", "product.asset=RACK7"}};
  for (const auto &args : runs) {
    SCOPED_TRACE(args[0]);
    bmc.devices[0] = Sample();
    RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kBanner + kEdited);
    WriteFile(Path("now.bin"), args[0] == "--file" ? ReadFile(file) : bmc.devices[0]);
    RunResult now = Run({"--file", Path("now.bin"), "--print"});
    const std::vector<std::string> values = TextValues(now.out);
    EXPECT_NE(std::find(values.begin(), values.end(), "Asset tag=RACK7"), values.end());
    // The board's serial number is the second field of its kind, after the chassis's.
    std::vector<std::string> serials;
    for (const auto &v : values)
      if (v.rfind("Serial number=", 0) == 0)
        serials.push_back(v);
    ASSERT_EQ(serials.size(), 3u) << now.out;
    EXPECT_EQ(serials[1], "Serial number=");
  }
  EXPECT_EQ(ReadFile(image), Sample()) << "the template stays as it is";

  // A field --set does not know is refused as --set refuses it.
  FreshBmc();
  bmc.devices[0] = Sample();
  RunResult r = Run({"--clear", "board.colour"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kEditRefused);
  EXPECT_NE(r.err.find("board.colour: no such field"), std::string::npos) << r.err;
  ExpectNoBmcTouched();
}

// With -i the edits change the image in memory: the file stays, the area gets
// the edited image, --print shows it.
TEST_F(FruFields, SetWithAnImageEditsItInMemory) {
  const std::string image = Path("template.bin");
  const Bytes exact = FruImageBuilder().Board().Product().Build().bytes;
  WriteFile(image, exact);
  // An erased area twice the size of the 128-byte image leaves it room to grow, and the 0xFF fill
  // shows how far the write went.
  FreshBmc(256, 0xFF);
  RunResult r = Run({"-i", image, "--set", "board.serial=SN-000123456789", "--set",
                     "board.date=now", "--print", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // With --json, standard output belongs to the JSON, so the banner and the progress lines are
  // expected on standard error.
  EXPECT_EQ(r.err, kBanner + kChecked + kUpdated + kVerified);
  ASSERT_EQ(r.out.rfind("{\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\"value\": \"SN-000123456789\""), std::string::npos);
  EXPECT_EQ(r.out.find("\"mfg_date\": \"2001-12-30T05:36Z\""),
            std::string::npos); // now, not the old
  EXPECT_EQ(ReadFile(image), exact);
  // The image grew by 8 bytes into the area; the rest of the area stays erased.
  WriteFile(Path("area.bin"),
            Bytes(bmc.devices[0].begin(), bmc.devices[0].begin() + exact.size() + 8));
  // Cut off at 128 + 8 = 136 bytes, the written part passes the check by itself, so no area
  // reaches into the erased rest.
  RunResult check = Run({"--file", Path("area.bin"), "--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(bmc.devices[0][exact.size() + 8], 0xFF);

  // An image that does not parse is refused before any write.
  Bytes broken = exact;
  // Byte 7 is the header checksum, so the header no longer sums to zero.
  broken[7] ^= 1;
  WriteFile(image, broken);
  // A fresh BMC again, so that the write count below leaves out the successful run above.
  FreshBmc(256, 0xFF);
  r = Run({"-i", image, "--set", "board.serial=S1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kUpdateFailed);
  EXPECT_NE(r.err.find("common header checksum"), std::string::npos) << r.err;
  EXPECT_EQ(CommandCount(kWriteFruData), 0u);
}

TEST_F(FruFields, PrintReadsTheAreaOnce) {
  bmc.devices[0] = Sample();
  RunResult r = Run({"--print"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.rfind(kBanner + "  FRU image: 512 bytes\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Serial number     : SN0001\n"), std::string::npos);
  // One pass over the area in 8 pieces; a second read would make the two lists differ.
  EXPECT_EQ(Pieces(kReadFruData), Division(512, 64));
  EXPECT_EQ(CommandCount(kWriteFruData), 0u);

  // With -o the save step's bytes are shown; no second read.
  bmc.ClearLog();
  r = Run({"-o", Path("saved.bin"), "--print"});
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.out.rfind(kBanner + kSaved + "  FRU image: 512 bytes\n", 0), 0u) << r.out;
  EXPECT_EQ(Pieces(kReadFruData), Division(512, 64));

  // A damaged area prints, with its problems, and the run still succeeds.
  bmc.devices[0][0x5F] ^= 1;
  bmc.ClearLog();
  r = Run({"--print"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("0x005F: board info area checksum is wrong"), std::string::npos) << r.out;
}

// Images as boards ship them: pad bytes that are not zero before the board
// area's checksum, an erased internal use area. --check passes them with
// each warning and its offset on standard error, and --set edits them, on a
// file, on the BMC's area and with -i.
TEST_F(FruFields, ImagesWithQuirksPassTheCheckWithWarningsAndTakeEdits) {
  FruImage pads = FruImageBuilder().Board().Product().PadTo(256).Build();
  // The board area runs from 0x08 to 0x3F. Its checksum moves to 0x3E and 0x3F becomes 0, so the
  // area still sums to zero and 0x3E is the pad byte warned about.
  fru_test::ChecksumOneByteEarly(pads.bytes, pads.board);
  // The internal use area has no length byte, so it reaches to the next area or the image end.
  // Placed last, at 128, its 16 raw bytes run on into the 0xFF padding, and the warning counts 256
  // - 128 = 128 bytes.
  const FruImage erased = FruImageBuilder()
                              .InternalUseRaw(Bytes(16, 0xFF))
                              .Board()
                              .Product()
                              .Order({FRU_AREA_BOARD, FRU_AREA_PRODUCT, FRU_AREA_INTERNAL_USE})
                              .PadTo(256)
                              .Build();
  char padWarning[96], erasedWarning[96];
  snprintf(padWarning, sizeof padWarning,
           "warning: board info area pad byte is 0x%02X, "
           "expected 0 (offset 0x%04zX)",
           pads.bytes[pads.board.last() - 1], pads.board.last() - 1);
  snprintf(erasedWarning, sizeof erasedWarning,
           "warning: internal use area is erased (all %zu bytes are 0xFF) (offset 0x%04zX)",
           erased.bytes.size() - erased.internalUse.start, erased.internalUse.start);
  // The table refers to both images and points into both buffers, so they have to outlive it.
  const struct {
    const char *name;
    const Bytes &image;
    const char *warning;
  } cases[] = {{"pad bytes", pads.bytes, padWarning},
               {"erased internal use", erased.bytes, erasedWarning}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("fru.bin"), c.image);
    RunResult check = Run({"--file", Path("fru.bin"), "--check"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, kBanner + kChecked);
    EXPECT_NE(check.err.find(c.warning), std::string::npos) << check.err;
    EXPECT_NE(check.err.find("1 warning; none of them stops the image"), std::string::npos)
        << check.err;

    RunResult file = Run({"--file", Path("fru.bin"), "--set", "board.serial=SN-42"});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, kBanner + kEdited);
    RunResult shown = Run({"--file", Path("fru.bin"), "--print"});
    EXPECT_NE(shown.out.find("Serial number     : SN-42\n"), std::string::npos) << shown.out;

    FreshBmc(256);
    bmc.devices[0] = c.image;
    // Edits the product area, not the board area that holds the odd pad byte. With A2 for ASSET-1
    // the product area needs 58 bytes instead of 63, both rounded to 64, so nothing after it
    // moves.
    RunResult area = Run({"--set", "product.asset=A2"});
    EXPECT_EQ(area.status, 0) << area.err;
    EXPECT_EQ(area.out, kBanner + kEdited);
    // The edited image keeps the quirk, and the check before the write names it.
    EXPECT_NE(area.err.find(std::string("the edited FRU area: ") + c.warning), std::string::npos)
        << area.err;

    // A new file, since the --set on fru.bin above has already changed that one.
    WriteFile(Path("in.bin"), c.image);
    RunResult flash = Run({"-i", Path("in.bin"), "--check", "--set", "board.serial=SN-44"});
    EXPECT_EQ(flash.status, 0) << flash.err;
    EXPECT_EQ(flash.out, kBanner + kEdited);
  }
}

} // namespace
