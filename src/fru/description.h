// A FRU described in a YAML 1.2 (or JSON) document, in the shape of the
// --json document's FRU keys (docs/fru-json.md), and the images made from it.
//
// DescriptionRead turns the document into a Description_T: every key known,
// every value of the right type and in range, every text representable in
// the encoding it names, every multirecord record laid out as bytes; what
// it refuses comes back with the key's path and the document's line and
// column. DescriptionBuild then makes an image of it: on a base image
// (--apply: what the description names changes, everything else stays as
// it is, byte for byte where the layout allows) or on nothing (--from: a
// whole image, laid out at the offsets the description gives or, without
// them, one area after the other in header order).
//
// Linux only (the UEFI and DOS builds leave descriptions out): the YAML
// parser is libfyaml, linked statically like libmbedcrypto.
#ifndef VUDARIDO_FRU_DESCRIPTION_H
#define VUDARIDO_FRU_DESCRIPTION_H

#include <optional>
#include <string>
#include <vector>

#include "fru/fru_decode.h"
#include "types.h"

namespace description {

// Where a value stands in the document: its key path ("board.custom[1]")
// and its line and column, both counted from 1 (0: the document as a whole).
struct Place {
  std::string path;
  int line = 0;
  int column = 0;
};

// A refusal: where, and why in words.
struct Error {
  Place place;
  std::string text;
};

// What a key of an area or of the document says: not there, null, a value.
enum class Presence { Absent, Null, Given };

// The encodings a field may name; Auto: the smallest form that holds the value.
enum class Encoding { Auto, Binary, BcdPlus, Ascii6, Text, Unicode };

// A type/length field: its text (binary: the bytes, already unhexed).
struct Field {
  bool given = false;
  std::string value; // UTF-8 text, or the raw bytes of a binary field
  Encoding encoding = Encoding::Auto;
  Place place;
};

// A chassis, board or product info area.
struct InfoArea {
  Presence presence = Presence::Absent;
  Place place;
  std::optional<DWORD> offset, size;
  Place offsetPlace, sizePlace;
  std::optional<BYTE> version;
  std::optional<BYTE> language;    // board and product
  std::optional<BYTE> chassisType; // chassis
  std::optional<DWORD> minutes;    // board: 0 = unspecified
  bool dateNow = false;            // board: mfg_date "now"
  Place datePlace;
  Field fields[FRU_PRODUCT_FIELDS]; // the predefined ones, in the area's order
  bool customGiven = false;         // the list replaces the area's custom fields
  std::vector<Field> custom;
  std::optional<std::vector<BYTE>> pad; // the bytes between end marker and checksum
  Place padPlace;
};

struct InternalUse {
  Presence presence = Presence::Absent;
  Place place;
  std::optional<DWORD> offset, size;
  Place offsetPlace;
  std::optional<BYTE> version;
  std::optional<std::vector<BYTE>> data;
};

// One multirecord record, its data laid out already.
struct Record {
  BYTE type = 0;
  std::vector<BYTE> data;
  Place place;
};

struct MultiRecord {
  Presence presence = Presence::Absent;
  Place place;
  std::optional<DWORD> offset;
  Place offsetPlace;
  bool recordsGiven = false;
  std::vector<Record> records;
};

struct Description {
  std::optional<DWORD> size; // the image's size
  Place sizePlace;
  std::optional<BYTE> headerVersion;
  InternalUse internalUse;
  InfoArea info[3]; // chassis, board, product (FruAreaIndex_E - FRU_AREA_CHASSIS)
  MultiRecord multiRecord;
};

// Parses the Length bytes of Text as one YAML 1.2 document. true with
// *pOut, or false with *pError.
bool DescriptionRead(const char *Text, size_t Length, Description *pOut, Error *pError);

// What DescriptionBuild makes the image on.
struct Base {
  const BYTE *image = nullptr; // null: --from, nothing kept
  DWORD size = 0;
};

// The image the description makes on Base, at most Capacity bytes. With no
// base image its size is FixedSize when not 0 (the FRU area, or --size),
// else the description's own size, else where its last area ends; bytes no
// area holds are 0xFF. UnixNow: seconds since 1970 for mfg_date "now" (0:
// no clock). The image passes the format check. true with *pOut, or false
// with *pError (its place empty when the image as a whole is refused).
bool DescriptionBuild(const Description &Desc, const Base &On, DWORD Capacity, DWORD FixedSize,
                      DWORD UnixNow, std::vector<BYTE> *pOut, Error *pError);

} // namespace description

#endif
