#include "fru/fru_image_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fru/fru_decode.h"
#include "fru_image_builder.h"

namespace {

using fru_test::FixChecksum;
using fru_test::FruImage;
using fru_test::FruImageBuilder;

FruImageProblem_T Check(const std::vector<BYTE> &bytes) {
  FruImageProblem_T problem;
  // The fill makes fields that the check leaves unwritten stand out: ok would be neither 0 nor 1,
  // and an unset text would not compare equal to the expected one.
  memset(&problem, 0x5A, sizeof problem);
  INT16 result = CheckFruImage(bytes.data(), static_cast<DWORD>(bytes.size()), &problem);
  // The verdict comes back twice, as the return value and in the record, and the two must agree.
  EXPECT_EQ(result, problem.ok);
  // The text has to end inside its array, even where a long message had to be cut.
  EXPECT_LT(strlen(problem.text), sizeof problem.text);
  return problem;
}

// Warnings are not looked at here; QuirksPassWithWarnings calls Check directly to count them.
void ExpectAccepted(const std::vector<BYTE> &bytes) {
  FruImageProblem_T problem = Check(bytes);
  EXPECT_EQ(problem.ok, 1) << problem.text << " at 0x" << std::hex << problem.offset;
  EXPECT_STREQ(problem.text, "");
}

// offset is where the problem must be reported, which is often not the byte that was changed: a
// flipped data byte shows up at its checksum. words and moreWords are looked for separately, so
// the wording between them is not pinned.
void ExpectRefused(const std::vector<BYTE> &bytes, size_t offset, const std::string &words,
                   const std::string &moreWords = "") {
  FruImageProblem_T problem = Check(bytes);
  EXPECT_EQ(problem.ok, 0);
  EXPECT_EQ(problem.offset, offset) << problem.text;
  EXPECT_NE(std::string(problem.text).find(words), std::string::npos) << problem.text;
  EXPECT_NE(std::string(problem.text).find(moreWords), std::string::npos) << problem.text;
}

// Written out by hand from the storage definition, independent of the builder:
// a board info area with five empty fields at 0x08 and one multirecord record
// at 0x18.
TEST(FruImageCheck, AcceptsHandWrittenImage) {
  // Header bytes 3 and 5 hold offsets in units of 8: 1 puts the board at 0x08, 3 the record at
  // 0x18. 01 + 01 + 03 = 05 gives the header checksum 0xFB. The board's length 2 means 16 bytes,
  // which sum to 0x84 before the checksum 0x7C. The record's data 10 + 20 gives 0xD0, and its
  // header 01 + 82 + 02 + D0 = 0x155 gives 0xAB; the 0x80 bit in 0x82 marks the last record.
  const std::vector<BYTE> image = {0x01, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0xFB, // common header
                                   0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xC0,
                                   0xC0, 0xC0, 0xC0, 0xC1,                    // board info
                                   0x00, 0x00, 0x00, 0x7C,                    // pad, checksum
                                   0x01, 0x82, 0x02, 0xD0, 0xAB, 0x10, 0x20}; // one record
  ExpectAccepted(image);
  std::vector<BYTE> damaged = image;
  damaged[0x0E] = 0xC1; // end marker moved up: the fields are now too few
  // The new marker adds 1 to the area's sum; the repair leaves the missing fields as the one
  // problem to find.
  FixChecksum(damaged, 8, 16);
  ExpectRefused(damaged, 0x0E, "board info area has only 0 of the 5 required fields");
}

TEST(FruImageCheck, AcceptsValidImagesWithAnySubsetOfAreas) {
  // A type/length byte and 7 characters take 8 bytes, five fields 40. With the 6 bytes before
  // them, the end marker and the checksum that makes 48, a multiple of 8, so no pad byte is left.
  const std::string exactFit(7, 'A'); // five 8-byte fields: 0xC1 sits just before the checksum
  // Covers the edges of the layout: a header whose offsets are 0, a record without data, fields
  // after the required ones (the chassis's third, the product's eighth and ninth) and an internal
  // use area whose end is known only from the area after it.
  const struct {
    const char *name;
    FruImageBuilder builder;
  } cases[] = {
      {"header only", FruImageBuilder()},
      {"internal use only", FruImageBuilder().InternalUse()},
      {"chassis only", FruImageBuilder().Chassis()},
      {"board only", FruImageBuilder().Board()},
      {"product only", FruImageBuilder().Product()},
      {"one record", FruImageBuilder().Records(1)},
      {"four records", FruImageBuilder().Records(4)},
      {"empty record", FruImageBuilder().Record(0x01, {}).Records(1)},
      {"board and product padded", FruImageBuilder().Board().Product().PadTo(2048)},
      {"all areas", FruImageBuilder().InternalUse().Chassis().Board().Product().Records(3)},
      {"all areas padded", FruImageBuilder()
                               .InternalUse(std::vector<BYTE>(40, 0x33))
                               .Chassis()
                               .Board()
                               .Product()
                               .Records(2)
                               .PadTo(512)},
      {"internal use before a record", FruImageBuilder().InternalUse().Records(1).PadTo(64)},
      {"empty and custom fields", FruImageBuilder()
                                      .Chassis({"", "", "custom"})
                                      .Product({"", "", "", "", "", "", "", "xy", "yz"})},
      {"board end marker before checksum",
       FruImageBuilder().Board({exactFit, exactFit, exactFit, exactFit, exactFit})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ExpectAccepted(c.builder.Build().bytes);
  }
}

// Each case damages a valid image with every area and returns the offset the
// check must report.
TEST(FruImageCheck, RefusesDamageAtTheOffendingByte) {
  // damage changes the image, or replaces it, and returns the offset to expect. It computes that
  // from the spans, which keep their values when bytes are changed or cut off.
  const struct {
    const char *name;
    std::function<size_t(FruImage &)> damage;
    const char *words;
    const char *moreWords;
  } cases[] = {
      // A flipped byte in each checksum-covered part.
      {"header offset byte flipped",
       [](FruImage &im) {
         // Byte 2 is the chassis offset. The check sums the header before it uses an offset, so
         // the report points at the checksum byte 7, not at the changed one.
         im.bytes[2] ^= 0x01;
         return size_t{7};
       },
       "common header checksum", ""},
      {"header checksum flipped",
       [](FruImage &im) {
         im.bytes[7] ^= 0xFF;
         return size_t{7};
       },
       "common header checksum", ""},
      {"chassis byte flipped",
       [](FruImage &im) {
         // A correct area sums to 0, so adding 1 to one byte gives exactly the sum 0x01 that the
         // message must quote.
         im.bytes[im.chassis.start + 4] += 1;
         return im.chassis.last();
       },
       "chassis info area checksum", "sum 0x01"},
      {"board date flipped",
       [](FruImage &im) {
         im.bytes[im.board.start + 3] ^= 0x01;
         return im.board.last();
       },
       "board info area checksum", ""},
      {"board checksum flipped",
       [](FruImage &im) {
         im.bytes[im.board.last()] ^= 0x80;
         return im.board.last();
       },
       "board info area checksum", ""},
      {"product pad flipped",
       [](FruImage &im) {
         // The byte before the checksum is a pad byte. Without a repaired checksum it is an error;
         // with one, a pad byte that is not zero is just a warning, as QuirksPassWithWarnings
         // shows.
         im.bytes[im.product.last() - 1] ^= 0x04;
         return im.product.last();
       },
       "product info area checksum", ""},
      // Versions, lengths and pad bytes, with checksums repaired.
      {"header version 2",
       [](FruImage &im) {
         im.bytes[0] = 0x02;
         FixChecksum(im.bytes, im.header);
         return size_t{0};
       },
       "common header format version is 2", ""},
      {"header pad set",
       [](FruImage &im) {
         // Unlike a pad byte in an info area, one in the common header refuses the image.
         im.bytes[6] = 0x01;
         FixChecksum(im.bytes, im.header);
         return size_t{6};
       },
       "common header pad byte", ""},
      {"chassis version 0",
       [](FruImage &im) {
         im.bytes[im.chassis.start] = 0x00;
         FixChecksum(im.bytes, im.chassis);
         return im.chassis.start;
       },
       "chassis info area format version", ""},
      {"board length 0",
       [](FruImage &im) {
         // No checksum repair: the length says which bytes to sum, so it has to be judged before
         // the checksum can be.
         im.bytes[im.board.start + 1] = 0;
         return im.board.start + 1;
       },
       "board info area length is 0", ""},
      {"product length past the end",
       [](FruImage &im) {
         // 0xFF means 255 * 8 = 2040 bytes, far past the 512 of the image.
         im.bytes[im.product.start + 1] = 0xFF;
         return im.product.start + 1;
       },
       "product info area length", "past the image end"},
      // Area offsets past the end and overlapping areas.
      {"board offset past the end",
       [](FruImage &im) {
         im.bytes[3] = 0xFF;
         FixChecksum(im.bytes, im.header);
         return size_t{3};
       },
       "board info area offset", "past the image end"},
      {"multirecord offset at the end",
       [](FruImage &im) {
         // 512 / 8 = 64 is the first offset that no longer lies inside the image.
         im.bytes[5] = static_cast<BYTE>(im.bytes.size() / 8);
         FixChecksum(im.bytes, im.header);
         return size_t{5};
       },
       "multirecord area offset", "past the image end"},
      {"board at the chassis offset",
       [](FruImage &im) {
         // Both areas now start at the same byte. The problem is put down to the later one in
         // header order, at its offset byte 3.
         im.bytes[3] = im.bytes[2];
         FixChecksum(im.bytes, im.header);
         return size_t{3};
       },
       "board info area", "inside the chassis info area"},
      {"chassis grown into board",
       [](FruImage &im) {
         // One unit more makes the chassis area end 8 bytes into the board area that follows it
         // directly. Its checksum no longer fits either, but the overlap is expected first, at the
         // board's offset byte.
         im.bytes[im.chassis.start + 1] += 1;
         return size_t{3};
       },
       "board info area", "inside the chassis info area"},
      {"internal use at the chassis offset",
       [](FruImage &im) {
         im.bytes[1] = im.bytes[2];
         FixChecksum(im.bytes, im.header);
         return size_t{2};
       },
       "chassis info area", "inside the internal use area"},
      {"multirecord inside product",
       [](FruImage &im) {
         // One unit past the product's start, so the offset falls inside that area and not on its
         // first byte.
         im.bytes[5] = static_cast<BYTE>(im.product.start / 8 + 1);
         FixChecksum(im.bytes, im.header);
         return size_t{5};
       },
       "multirecord area", "inside the product info area"},
      // Fields.
      {"board end marker missing",
       [](FruImage &im) {
         // 0x00 reads as an empty field of type 0, and so do the zero pad bytes after it. The walk
         // goes on to the checksum byte without meeting 0xC1, and is reported there.
         im.bytes[im.board.endMarker] = 0x00;
         FixChecksum(im.bytes, im.board);
         return im.board.last();
       },
       "board info area has no end marker", ""},
      {"product field past the area",
       [](FruImage &im) {
         // 0xFF at the first type/length byte means 63 characters, which would end at byte 67 of
         // an area of 64.
         im.bytes[im.product.start + 3] = 0xFF;
         FixChecksum(im.bytes, im.product);
         return im.product.start + 3;
       },
       "product info area field 1", "runs past"},
      {"board field onto the checksum byte",
       [](FruImage &im) {
         const std::string exactFit(7, 'A');
         im = FruImageBuilder().Board({exactFit, exactFit, exactFit, exactFit, exactFit}).Build();
         // The last field takes 8 bytes right before the end marker. Raising its length from 7 to
         // 9 makes it cover the marker and the checksum byte; 8 would swallow just the marker.
         size_t lastField = im.board.endMarker - 8;
         im.bytes[lastField] += 2; // its data now ends on the checksum byte
         FixChecksum(im.bytes, im.board);
         return lastField;
       },
       "board info area field 5", "runs past"},
      {"chassis with one field",
       [](FruImage &im) {
         im = FruImageBuilder().Chassis({"PN"}).Build();
         return im.chassis.endMarker;
       },
       "chassis info area has only 1 of the 2 required fields", ""},
      // A broken multirecord chain.
      {"record 2 header flipped",
       [](FruImage &im) {
         // The type byte is covered by the record's header checksum at start + 4, where the
         // problem is reported.
         im.bytes[im.records[1].start] ^= 0x01;
         return im.records[1].start + 4;
       },
       "multirecord area record 2", "header checksum"},
      {"record 1 data flipped",
       [](FruImage &im) {
         // Data starts at start + 5, so this is the second data byte. The header stays correct,
         // and the report goes to the data checksum at start + 3.
         im.bytes[im.records[0].start + 6] ^= 0x01;
         return im.records[0].start + 3;
       },
       "multirecord area record 1", "data checksum"},
      {"record 1 format version 3",
       [](FruImage &im) {
         // The low bits carry the version. The 0x80 bit stays clear, as record 1 is not the last,
         // and the repair covers the 5 header bytes alone.
         im.bytes[im.records[0].start + 1] = 0x03;
         FixChecksum(im.bytes, im.records[0].start, 5);
         return im.records[0].start + 1;
       },
       "multirecord area record 1", "format version is 3"},
      {"record 3 data one byte past the end",
       [](FruImage &im) {
         // Record 3 has 10 data bytes, of which 9 are left. The header is whole and correct, so
         // the length byte at start + 2 is blamed.
         im.bytes.resize(im.records[2].start + im.records[2].size - 1);
         return im.records[2].start + 2;
       },
       "multirecord area record 3", "past the image end"},
      {"record 3 header past the end",
       [](FruImage &im) {
         // Three of the five header bytes are left, so the length cannot be relied on and the
         // report names the record's start.
         im.bytes.resize(im.records[2].start + 3);
         return im.records[2].start;
       },
       "multirecord area record 3 header", "past the image end"},
      {"no end-of-list, erased bytes follow",
       [](FruImage &im) {
         // Clears the end-of-list bit. The 0xFF padding that follows must not be reported as a
         // broken fourth record; the fault belongs to record 3's format byte.
         im.bytes[im.records[2].start + 1] = 0x02;
         FixChecksum(im.bytes, im.records[2].start, 5);
         return im.records[2].start + 1;
       },
       "multirecord area record 3", "not marked end-of-list"},
      {"no end-of-list, image ends",
       [](FruImage &im) {
         im.bytes[im.records[2].start + 1] = 0x02;
         FixChecksum(im.bytes, im.records[2].start, 5);
         // The same fault with no byte after the record, where the walk meets the image end
         // instead of padding.
         im.bytes.resize(im.records[2].start + im.records[2].size);
         return im.records[2].start + 1;
       },
       "multirecord area record 3", "not marked end-of-list"},
  };
  // The cases share this image and each works on its own copy. The padding to 512 gives room
  // behind the records, which the case with erased bytes after record 3 needs.
  const FruImage valid =
      FruImageBuilder().InternalUse().Chassis().Board().Product().Records(3).PadTo(512).Build();
  ASSERT_LT(valid.board.endMarker + 1, valid.board.last()); // the board area has pad bytes
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FruImage image = valid;
    // Has to run before the check, since it both damages the image and yields the offset.
    size_t offset = c.damage(image);
    ExpectRefused(image.bytes, offset, c.words, c.moreWords);
  }
}

// The quirks real images ship with break nothing: the image passes, each
// quirk a warning at its byte; a real problem still refuses the image, with
// the warnings kept.
TEST(FruImageCheck, QuirksPassWithWarnings) {
  const FruImage valid =
      FruImageBuilder().InternalUse().Chassis().Board().Product().Records(3).PadTo(512).Build();
  const struct {
    const char *name;
    std::function<size_t(FruImage &)> quirk;
    const char *words;
  } cases[] = {
      {"board checksum one byte early",
       [](FruImage &im) {
         // The sum stays zero, so the area passes; what is left to notice is the old pad position,
         // which now holds the checksum.
         fru_test::ChecksumOneByteEarly(im.bytes, im.board);
         return im.board.last() - 1;
       },
       "board info area pad byte is 0x"},
      {"product first pad byte set",
       [](FruImage &im) {
         // Any value but 0 will do. The repair keeps the area's sum at zero, so that a warning
         // remains and not a checksum error.
         im.bytes[im.product.endMarker + 1] = 0x20;
         FixChecksum(im.bytes, im.product);
         return im.product.endMarker + 1;
       },
       "product info area pad byte is 0x20, expected 0"},
      {"internal use version 2",
       [](FruImage &im) {
         // No repair is needed, as the internal use area has no checksum.
         im.bytes[im.internalUse.start] = 0x02;
         return im.internalUse.start;
       },
       "internal use area format version is 2 (byte 0x02), expected 1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FruImage image = valid;
    size_t offset = c.quirk(image);
    FruImageProblem_T problem = Check(image.bytes);
    EXPECT_EQ(problem.ok, 1) << problem.text;
    ASSERT_EQ(problem.warning_count, 1);
    EXPECT_EQ(problem.warnings[0].offset, offset);
    EXPECT_NE(std::string(problem.warnings[0].text).find(c.words), std::string::npos)
        << problem.warnings[0].text;
  }

  // Lying last without padding, the area ends where the image ends, so the text counts its own 24
  // bytes. It starts at 8 + 56 = 64, after the header and the board area.
  const FruImage erased = FruImageBuilder()
                              .InternalUseRaw(std::vector<BYTE>(24, 0xFF))
                              .Board()
                              .Order({FRU_AREA_BOARD, FRU_AREA_INTERNAL_USE})
                              .Build();
  FruImageProblem_T problem = Check(erased.bytes);
  EXPECT_EQ(problem.ok, 1) << problem.text;
  ASSERT_EQ(problem.warning_count, 1);
  EXPECT_EQ(problem.warnings[0].offset, erased.internalUse.start);
  EXPECT_STREQ(problem.warnings[0].text, "internal use area is erased (all 24 bytes are 0xFF)");

  FruImage both = valid;
  // The quirk lies in the board area and the real damage in the product area after it, so the
  // warning is recorded by the time the image is refused and must still be there.
  fru_test::ChecksumOneByteEarly(both.bytes, both.board);
  both.bytes[both.product.last()] ^= 1;
  problem = Check(both.bytes);
  EXPECT_EQ(problem.ok, 0);
  EXPECT_EQ(problem.offset, both.product.last());
  EXPECT_EQ(problem.warning_count, 1);
}

// An area placed inside a multirecord record's data is found only once the
// records are walked.
TEST(FruImageCheck, RefusesAreaInsideMultiRecords) {
  // Two empty fields make an area of 3 + 2 + 1 + 1 = 7 bytes, rounded to 8, that is valid by
  // itself. Once an offset points to it, the overlap is the sole reason to refuse the image.
  const FruImage chassisOnly = FruImageBuilder().Chassis({"", ""}).Build();
  std::vector<BYTE> data(3, 0x00); // record data starts at area start + 5; the chassis at + 8
  data.insert(data.end(), chassisOnly.bytes.begin() + chassisOnly.chassis.start,
              chassisOnly.bytes.end());
  FruImage image = FruImageBuilder().Record(0xC0, data).Build();
  // As long as no header offset points into it, the chassis area is plain record data.
  ExpectAccepted(image.bytes);
  // The multirecord area starts at 8, so the chassis offset becomes 2 units, byte 16: 5 header
  // bytes and 3 filler bytes into the record.
  image.bytes[2] = static_cast<BYTE>(image.multiRecord.start / 8 + 1);
  FixChecksum(image.bytes, image.header);
  ExpectRefused(image.bytes, 2, "chassis info area", "inside the multirecord area");
}

TEST(FruImageCheck, RefusesErasedImages) {
  // Size 1 must be called erased, not too short. Eight zero bytes sum to zero, so a header
  // checksum test would not catch them.
  for (BYTE fill : {BYTE{0xFF}, BYTE{0x00}}) {
    for (size_t size : {size_t{1}, size_t{8}, size_t{2048}}) {
      SCOPED_TRACE(testing::Message()
                   << "fill 0x" << std::hex << int{fill} << std::dec << ", " << size << " bytes");
      ExpectRefused(std::vector<BYTE>(size, fill), 0, "erased",
                    fill == 0xFF ? "are 0xFF" : "are 0x00");
    }
  }
}

TEST(FruImageCheck, RefusesImagesShorterThanTheHeader) {
  const std::vector<BYTE> header = FruImageBuilder().Build().bytes;
  ASSERT_EQ(header.size(), 8u);
  ExpectAccepted(header);
  ExpectRefused({}, 0, "image is empty");
  // The offset is the size itself, the position of the first missing byte. The header starts with
  // 0x01, so even one byte of it is not taken for an erased image.
  for (size_t size = 1; size < header.size(); size++) {
    SCOPED_TRACE(size);
    ExpectRefused(std::vector<BYTE>(header.begin(), header.begin() + size), size,
                  "shorter than the 8-byte common header");
  }
}

// With a null record the verdict comes through the return value alone. Both outcomes are run,
// since a refusal has a text and an offset that it must then not try to store; 4 bytes are shorter
// than the header.
TEST(FruImageCheck, ProblemRecordIsOptional) {
  const std::vector<BYTE> bytes = FruImageBuilder().Board().Build().bytes;
  EXPECT_EQ(CheckFruImage(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr), 1);
  EXPECT_EQ(CheckFruImage(bytes.data(), 4, nullptr), 0);
}

} // namespace
