// A small generator of valid FRU images for tests (IPMI Platform Management
// FRU Information Storage Definition v1.0 layout).
//
//   FruImage Image = FruImageBuilder().Board().Product().Records(2).PadTo(256).Build();
//   Image.bytes[Image.board.start + 3] ^= 1; // damage a chosen byte
//
// Areas are laid out in header order (internal use, chassis, board, product,
// multirecord) unless Order() gives another, each starting on an 8-byte
// boundary, with Gap() bytes of 0xFF between them; the last multirecord
// record carries the end-of-list bit. Every checksum is correct.
//
// The quirks real images ship with: ExtraPad() (an info area with more zero
// padding than it needs), InternalUseRaw() (an erased internal use area, say),
// ChecksumOneByteEarly() (pad bytes that are not zero), Utf16() fields for a
// non-English area.
#ifndef VUDARIDO_TESTS_FRU_IMAGE_BUILDER_H
#define VUDARIDO_TESTS_FRU_IMAGE_BUILDER_H

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "types.h"

namespace fru_test {

// Where one part of a built image lies; size 0 means the part is absent.
struct Span {
  size_t start = 0;
  size_t size = 0;
  size_t endMarker = 0; // info areas: position of the 0xC1 end marker
  bool present() const { return size != 0; }
  size_t last() const { return start + size - 1; } // the checksum byte of an info area
};

struct FruImage {
  std::vector<BYTE> bytes;
  Span header{0, 8};
  Span internalUse, chassis, board, product, multiRecord;
  std::vector<Span> records; // each multirecord record, header and data
};

// Rewrites the last byte of bytes[start, start + size) so that the range sums
// to zero modulo 256: repairs a checksum after a test changed a covered byte.
inline void FixChecksum(std::vector<BYTE> &bytes, size_t start, size_t size) {
  BYTE sum = 0;
  for (size_t i = start; i + 1 < start + size; i++)
    sum = static_cast<BYTE>(sum + bytes[i]);
  bytes[start + size - 1] = static_cast<BYTE>(-sum);
}
inline void FixChecksum(std::vector<BYTE> &bytes, const Span &part) {
  FixChecksum(bytes, part.start, part.size);
}

// An info area whose checksum sits one byte early: the byte before the last is
// the checksum, the last one 0. The area still sums to zero; its last pad
// byte is not 0.
inline void ChecksumOneByteEarly(std::vector<BYTE> &bytes, const Span &part) {
  bytes[part.last()] = 0;
  FixChecksum(bytes, part.start, part.size - 1);
}

// One type/length field: a string is 8-bit ASCII; Field(type, bytes) gives any
// encoding (type is bits 7:6 of the type/length byte).
struct Field {
  BYTE type = 3;
  std::vector<BYTE> data;
  Field(const char *text) : data(text, text + std::char_traits<char>::length(text)) {}
  Field(const std::string &text) : data(text.begin(), text.end()) {}
  Field(BYTE fieldType, std::vector<BYTE> bytes) : type(fieldType), data(std::move(bytes)) {}
};

// A 2-byte Unicode text field (least significant byte first), for an area
// whose language is not English.
inline Field Utf16(const std::u16string &text) {
  std::vector<BYTE> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  return Field(3, std::move(bytes));
}

class FruImageBuilder {
public:
  using Fields = std::vector<Field>;

  FruImageBuilder &InternalUse(std::vector<BYTE> data = {0xDE, 0xAD, 0xBE, 0xEF}) {
    internalUse_ = std::move(data);
    hasInternalUse_ = true;
    internalUseRaw_ = false;
    return *this;
  }
  // The internal use area's bytes as they are, version byte included (24
  // bytes of 0xFF: an erased one).
  FruImageBuilder &InternalUseRaw(std::vector<BYTE> area) {
    internalUse_ = std::move(area);
    hasInternalUse_ = true;
    internalUseRaw_ = true;
    return *this;
  }
  // bytes more zero padding (a multiple of 8) in info area `area` (1 to 3).
  FruImageBuilder &ExtraPad(int area, size_t bytes) {
    assert(area >= 1 && area <= 3 && bytes % 8 == 0);
    extraPad_[area] = bytes;
    return *this;
  }
  // The order the areas lie in, by header index (0 internal use to 4
  // multirecord); areas not named follow in header order.
  FruImageBuilder &Order(std::vector<int> order) {
    order_ = std::move(order);
    return *this;
  }
  // bytes of 0xFF (a multiple of 8) between one area and the next.
  FruImageBuilder &Gap(size_t bytes) {
    assert(bytes % 8 == 0);
    gap_ = bytes;
    return *this;
  }
  // Fields are written as 8-bit ASCII type/length fields; "" gives an empty
  // one, and one-character fields are not allowed (that would be 0xC1).
  FruImageBuilder &Chassis(Fields fields = {"CH-PART-1", "CH-SERIAL-1"}) {
    chassis_ = {true, std::move(fields)};
    return *this;
  }
  FruImageBuilder &Board(Fields fields = {"Maker", "Board X", "BRD-SN-1", "BRD-PN-1",
                                          "board.fru"}) {
    board_ = {true, std::move(fields)};
    return *this;
  }
  FruImageBuilder &Product(Fields fields = {"Maker", "Product Y", "PRD-PN-1", "1.0", "PRD-SN-1",
                                            "ASSET-1", "product.fru"}) {
    product_ = {true, std::move(fields)};
    return *this;
  }
  // The fixed bytes of the info areas (defaults: rack mount chassis, English,
  // board made 0x302010 minutes after 1996-01-01).
  FruImageBuilder &ChassisType(BYTE type) {
    chassisType_ = type;
    return *this;
  }
  FruImageBuilder &BoardLanguage(BYTE language) {
    boardLanguage_ = language;
    return *this;
  }
  FruImageBuilder &BoardDate(DWORD minutes) {
    boardDate_ = minutes;
    return *this;
  }
  FruImageBuilder &ProductLanguage(BYTE language) {
    productLanguage_ = language;
    return *this;
  }
  FruImageBuilder &Record(BYTE type, std::vector<BYTE> data) {
    records_.emplace_back(type, std::move(data));
    return *this;
  }
  // Adds count OEM records of different lengths and contents.
  FruImageBuilder &Records(int count) {
    for (int i = 0; i < count; i++) {
      std::vector<BYTE> data(4 + 3 * static_cast<size_t>(records_.size()));
      for (size_t k = 0; k < data.size(); k++)
        data[k] = static_cast<BYTE>(0x11 * (records_.size() + 1) + k);
      Record(0xC0, std::move(data));
    }
    return *this;
  }
  // Fills the image with 0xFF after the last area up to size bytes.
  FruImageBuilder &PadTo(size_t size) {
    padTo_ = size;
    return *this;
  }

  FruImage Build() const {
    FruImage image;
    std::vector<BYTE> &bytes = image.bytes;
    bytes.assign(8, 0);
    bytes[0] = 0x01;
    // Each area's bytes, with its positions relative to its start.
    std::vector<BYTE> areas[5];
    Span *spans[5] = {&image.internalUse, &image.chassis, &image.board, &image.product,
                      &image.multiRecord};
    if (hasInternalUse_) {
      std::vector<BYTE> area = internalUse_;
      if (!internalUseRaw_) {
        area.insert(area.begin(), 0x01);
        area.resize(RoundUp(area.size()), 0);
      }
      areas[0] = std::move(area);
    }
    if (chassis_.present)
      areas[1] = InfoArea({chassisType_}, chassis_.fields, extraPad_[1], image.chassis);
    if (board_.present)
      areas[2] = InfoArea({boardLanguage_, static_cast<BYTE>(boardDate_),
                           static_cast<BYTE>(boardDate_ >> 8), static_cast<BYTE>(boardDate_ >> 16)},
                          board_.fields, extraPad_[2], image.board);
    if (product_.present)
      areas[3] = InfoArea({productLanguage_}, product_.fields, extraPad_[3], image.product);
    for (size_t i = 0; i < records_.size(); i++) {
      const std::vector<BYTE> &data = records_[i].second;
      assert(data.size() <= 0xFF);
      std::vector<BYTE> &area = areas[4];
      Span record{area.size(), 5 + data.size()};
      BYTE format = static_cast<BYTE>(0x02 | (i + 1 == records_.size() ? 0x80 : 0x00));
      BYTE dataSum = 0;
      for (BYTE b : data)
        dataSum = static_cast<BYTE>(dataSum + b);
      area.insert(area.end(), {records_[i].first, format, static_cast<BYTE>(data.size()),
                               static_cast<BYTE>(-dataSum), 0});
      FixChecksum(area, record.start, 5);
      area.insert(area.end(), data.begin(), data.end());
      image.records.push_back(record);
    }
    std::vector<int> order = order_;
    for (int i = 0; i < 5; i++)
      if (std::find(order.begin(), order.end(), i) == order.end())
        order.push_back(i);
    bool first = true;
    for (int i : order) {
      if (areas[i].empty())
        continue;
      if (!first)
        bytes.resize(RoundUp(bytes.size()) + gap_, 0xFF);
      first = false;
      Span &span = *spans[i];
      span.start = bytes.size();
      span.size = areas[i].size();
      if (span.endMarker != 0)
        span.endMarker += span.start;
      bytes[1 + i] = static_cast<BYTE>(span.start / 8);
      bytes.insert(bytes.end(), areas[i].begin(), areas[i].end());
    }
    for (Span &record : image.records)
      record.start += image.multiRecord.start;
    FixChecksum(bytes, image.header);
    if (bytes.size() < padTo_)
      bytes.resize(padTo_, 0xFF);
    return image;
  }

private:
  struct InfoFields {
    bool present = false;
    Fields fields;
  };

  static size_t RoundUp(size_t size) { return (size + 7) / 8 * 8; }

  // version, length, fixed bytes, fields, 0xC1, zero pad, checksum; sets the
  // end marker's position relative to the area start.
  static std::vector<BYTE> InfoArea(std::vector<BYTE> fixed, const Fields &fields, size_t extraPad,
                                    Span &span) {
    std::vector<BYTE> area{0x01, 0};
    area.insert(area.end(), fixed.begin(), fixed.end());
    for (const Field &field : fields) {
      // 0xC1 is the end marker, so a one-byte field cannot be 8-bit ASCII.
      assert(field.data.size() <= 0x3F && (field.type != 3 || field.data.size() != 1));
      area.push_back(static_cast<BYTE>(field.type << 6 | field.data.size()));
      area.insert(area.end(), field.data.begin(), field.data.end());
    }
    span.endMarker = area.size();
    area.push_back(0xC1);
    area.resize(RoundUp(area.size() + 1) + extraPad, 0);
    area[1] = static_cast<BYTE>(area.size() / 8);
    FixChecksum(area, 0, area.size());
    return area;
  }

  bool hasInternalUse_ = false;
  bool internalUseRaw_ = false;
  std::vector<BYTE> internalUse_;
  size_t extraPad_[4] = {0, 0, 0, 0};
  std::vector<int> order_;
  size_t gap_ = 0;
  InfoFields chassis_, board_, product_;
  BYTE chassisType_ = 0x17;
  BYTE boardLanguage_ = 0;
  DWORD boardDate_ = 0x302010;
  BYTE productLanguage_ = 0;
  std::vector<std::pair<BYTE, std::vector<BYTE>>> records_;
  size_t padTo_ = 0;
};

} // namespace fru_test

#endif
