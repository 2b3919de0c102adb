// The pieces the description's reader and builder share: hex, encodings,
// field text, and the multirecord records' layouts.
#ifndef VUDARIDO_FRU_DESCRIPTION_PARTS_H
#define VUDARIDO_FRU_DESCRIPTION_PARTS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fru/description.h"

namespace description {

// A hexadecimal digit's value, or -1.
int HexDigit(char c);
// Lower-case hex digits of the bytes.
std::string HexOf(const BYTE *pData, size_t Length);
// Hex digits (blanks and colons between pairs allowed) into bytes; false with *pWhy.
bool Unhex(const std::string &Text, std::vector<BYTE> *pOut, std::string *pWhy);
// "a.b" from "a" and "b" ("b" alone when a is empty).
std::string Join(const std::string &Path, const std::string &Key);
// The same words, case and blanks, dashes and underscores ignored.
bool SameWords(const std::string &a, const char *b);

// An encoding by the name --json gives it.
bool EncodingByName(const std::string &Name, Encoding *pEncoding);
const char *EncodingName(Encoding E);
// What can be judged of a field without the area: UTF-8, no control, and
// characters the encoding it names holds. false with *pWhy.
bool CheckFieldText(const Field &F, std::string *pWhy);
// The field stored under Language: type/length byte and data. An encoding
// named is kept to; Auto takes the smallest form that reads back as the
// same text. false with *pWhy.
bool EncodeField(const Field &F, BYTE Language, std::vector<BYTE> *pOut, std::string *pWhy);

// A record's own key as given: a number, a flag, or a string.
struct RecordValue {
  enum Kind { Number, Flag, Text } kind = Number;
  long long number = 0;
  std::string text;
  Place place;
};
using RecordKeys = std::map<std::string, RecordValue>;
struct RecordError {
  Place place; // empty path: the record as a whole
  std::string text;
};
// The data of a record of Type from its keys, on Data where given (the keys
// must then say what Data says), and Extra after its layout. false with *pWhy.
bool LayOutRecord(BYTE Type, const RecordKeys &Keys, const std::optional<std::vector<BYTE>> &Data,
                  const std::optional<std::vector<BYTE>> &Extra, std::vector<BYTE> *pOut,
                  RecordError *pWhy);

} // namespace description

#endif
