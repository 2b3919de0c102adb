// A small generator of valid FRU images for tests (IPMI Platform Management
// FRU Information Storage Definition v1.0 layout).
//
//   FruImage Image = FruImageBuilder().Board().Product().Records(2).PadTo(256).Build();
//   Image.bytes[Image.board.start + 3] ^= 1; // damage a chosen byte
//
// Areas are laid out in header order (internal use, chassis, board, product,
// multirecord), each starting on an 8-byte boundary; the last multirecord
// record carries the end-of-list bit. Every checksum is correct.
#ifndef VUDARIDO_TESTS_FRU_IMAGE_BUILDER_H
#define VUDARIDO_TESTS_FRU_IMAGE_BUILDER_H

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

// One type/length field: a string is 8-bit ASCII; Field(type, bytes) gives any
// encoding (type is bits 7:6 of the type/length byte).
struct Field {
  BYTE type = 3;
  std::vector<BYTE> data;
  Field(const char *text) : data(text, text + std::char_traits<char>::length(text)) {}
  Field(const std::string &text) : data(text.begin(), text.end()) {}
  Field(BYTE fieldType, std::vector<BYTE> bytes) : type(fieldType), data(std::move(bytes)) {}
};

class FruImageBuilder {
public:
  using Fields = std::vector<Field>;

  FruImageBuilder &InternalUse(std::vector<BYTE> data = {0xDE, 0xAD, 0xBE, 0xEF}) {
    internalUse_ = std::move(data);
    hasInternalUse_ = true;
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
    auto place = [&bytes](Span &span, int headerField, std::vector<BYTE> area) {
      span.start = bytes.size();
      span.size = area.size();
      span.endMarker += span.start;
      bytes[headerField] = static_cast<BYTE>(span.start / 8);
      bytes.insert(bytes.end(), area.begin(), area.end());
    };
    if (hasInternalUse_) {
      std::vector<BYTE> area{0x01};
      area.insert(area.end(), internalUse_.begin(), internalUse_.end());
      area.resize(RoundUp(area.size()), 0);
      place(image.internalUse, 1, std::move(area));
    }
    if (chassis_.present)
      place(image.chassis, 2, InfoArea({chassisType_}, chassis_.fields, image.chassis));
    if (board_.present)
      place(image.board, 3,
            InfoArea({boardLanguage_, static_cast<BYTE>(boardDate_),
                      static_cast<BYTE>(boardDate_ >> 8), static_cast<BYTE>(boardDate_ >> 16)},
                     board_.fields, image.board));
    if (product_.present)
      place(image.product, 4, InfoArea({productLanguage_}, product_.fields, image.product));
    if (!records_.empty()) {
      image.multiRecord.start = bytes.size();
      bytes[5] = static_cast<BYTE>(bytes.size() / 8);
      for (size_t i = 0; i < records_.size(); i++) {
        const std::vector<BYTE> &data = records_[i].second;
        assert(data.size() <= 0xFF);
        Span record{bytes.size(), 5 + data.size()};
        BYTE format = static_cast<BYTE>(0x02 | (i + 1 == records_.size() ? 0x80 : 0x00));
        BYTE dataSum = 0;
        for (BYTE b : data)
          dataSum = static_cast<BYTE>(dataSum + b);
        bytes.insert(bytes.end(), {records_[i].first, format, static_cast<BYTE>(data.size()),
                                   static_cast<BYTE>(-dataSum), 0});
        FixChecksum(bytes, record.start, 5);
        bytes.insert(bytes.end(), data.begin(), data.end());
        image.records.push_back(record);
      }
      image.multiRecord.size = bytes.size() - image.multiRecord.start;
    }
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
  static std::vector<BYTE> InfoArea(std::vector<BYTE> fixed, const Fields &fields, Span &span) {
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
    area.resize(RoundUp(area.size() + 1), 0);
    area[1] = static_cast<BYTE>(area.size() / 8);
    FixChecksum(area, 0, area.size());
    return area;
  }

  bool hasInternalUse_ = false;
  std::vector<BYTE> internalUse_;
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
