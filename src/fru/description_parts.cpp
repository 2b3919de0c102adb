// Hex, field encodings and multirecord layouts of the FRU descriptions.
#include "fru/description_parts.h"

#include <cstring>

#include "reports/text_out.h"

namespace description {

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::string HexOf(const BYTE *pData, size_t Length) {
  static const char HEX[] = "0123456789abcdef";
  std::string Text;
  for (size_t i = 0; i < Length; i++) {
    Text += HEX[pData[i] >> 4];
    Text += HEX[pData[i] & 0x0F];
  }
  return Text;
}

bool Unhex(const std::string &Text, std::vector<BYTE> *pOut, std::string *pWhy) {
  pOut->clear();
  int High = -1;
  for (size_t i = 0; i < Text.size(); i++) {
    char c = Text[i];
    if ((c == ' ' || c == ':') && High < 0)
      continue;
    int Digit = HexDigit(c);
    if (Digit < 0) {
      *pWhy = "is no hex: character " + std::to_string(i + 1) + " is not a hex digit";
      return false;
    }
    if (High < 0) {
      High = Digit;
    } else {
      pOut->push_back((BYTE)(High << 4 | Digit));
      High = -1;
    }
  }
  if (High >= 0) {
    *pWhy = "is no hex: an odd number of digits (two make a byte)";
    return false;
  }
  return true;
}

std::string Join(const std::string &Path, const std::string &Key) {
  return Path.empty() ? Key : Path + "." + Key;
}

static std::string Folded(const char *p) {
  std::string Out;
  for (; *p != 0; p++) {
    char c = *p;
    if (c >= 'A' && c <= 'Z')
      c = (char)(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      Out += c;
  }
  return Out;
}

bool SameWords(const std::string &a, const char *b) {
  std::string A = Folded(a.c_str());
  return !A.empty() && A == Folded(b);
}

// ---- Fields ----------------------------------------------------------------

static const struct {
  const char *name;
  Encoding encoding;
} ENCODINGS[] = {{"text", Encoding::Text},
                 {"unicode", Encoding::Unicode},
                 {"bcd_plus", Encoding::BcdPlus},
                 {"ascii6", Encoding::Ascii6},
                 {"binary", Encoding::Binary}};

bool EncodingByName(const std::string &Name, Encoding *pEncoding) {
  for (const auto &E : ENCODINGS)
    if (Name == E.name) {
      *pEncoding = E.encoding;
      return true;
    }
  return false;
}

const char *EncodingName(Encoding E) {
  for (const auto &Known : ENCODINGS)
    if (Known.encoding == E)
      return Known.name;
  return "auto";
}

namespace {

enum {
  TYPE_SHIFT = 6,
  MAX_AUTO_CHARACTERS = 63 /* as --set takes them: a longer value names its encoding */
};

const char BCD_PLUS[] = "0123456789 -.";

int BcdNibble(unsigned long c) {
  if (c == '?')
    return 0x0D; /* how the decoder shows the nibbles BCD plus leaves undefined */
  const char *p = c < 0x80 && c != 0 ? strchr(BCD_PLUS, (int)c) : nullptr;
  return p != nullptr ? (int)(p - BCD_PLUS) : -1;
}

bool InAscii6(unsigned long c) { return c >= 0x20 && c <= 0x5F; }

// The code points of UTF-8 text; false with *pWhy at the first that is not
// UTF-8, NUL, or past U+FFFF.
bool CodePoints(const std::string &Text, std::vector<unsigned long> *pOut, std::string *pWhy) {
  const unsigned char *p = (const unsigned char *)Text.c_str();
  const unsigned char *pEnd = p + Text.size();
  size_t Position = 0;
  while (p < pEnd) {
    unsigned long c;
    Position++;
    int Length = *p == 0 ? 1 : Utf8Character(p, &c);
    if (*p == 0)
      c = 0;
    if (Length == 0) {
      *pWhy = "character " + std::to_string(Position) + " is not UTF-8";
      return false;
    }
    /* Controls are taken (the --json output escapes them, and a FRU may
       hold them); NUL is what makers pad text with, and reads as nothing. */
    if (c == 0 || c > 0xFFFF) {
      char Hex[16];
      snprintf(Hex, sizeof Hex, "U+%04lX", c);
      *pWhy =
          "character " + std::to_string(Position) + " (" + Hex + ") " +
          (c > 0xFFFF ? "is past U+FFFF, which no field holds" : "is NUL, which reads as nothing");
      return false;
    }
    pOut->push_back(c);
    p += Length;
  }
  return true;
}

// Bytes of each form for N characters; 0 when the form cannot hold them
// exactly (a BCD plus or 6-bit value that would read back longer).
size_t BcdBytes(const std::vector<unsigned long> &C) {
  for (unsigned long c : C)
    if (BcdNibble(c) < 0)
      return 0;
  return (C.size() + 1) / 2;
}
size_t Ascii6Bytes(const std::vector<unsigned long> &C) {
  for (unsigned long c : C)
    if (!InAscii6(c))
      return 0;
  return (C.size() * 6 + 7) / 8;
}
bool ExactBcd(const std::vector<unsigned long> &C) { return C.size() % 2 == 0; }
bool ExactAscii6(const std::vector<unsigned long> &C) { return Ascii6Bytes(C) * 8 / 6 == C.size(); }
bool Latin1(const std::vector<unsigned long> &C) {
  for (unsigned long c : C)
    if (c > 0xFF)
      return false;
  return true;
}

std::string TooLong(size_t Bytes) {
  return "the value takes " + std::to_string(Bytes) + " bytes, a field holds 63";
}

} // namespace

bool CheckFieldText(const Field &F, std::string *pWhy) {
  if (F.encoding == Encoding::Binary)
    return true; /* bytes, measured as read */
  std::vector<unsigned long> C;
  if (!CodePoints(F.value, &C, pWhy))
    return false;
  switch (F.encoding) {
  case Encoding::BcdPlus:
    if (BcdBytes(C) == 0 && !C.empty()) {
      *pWhy = "BCD plus holds the digits, space, - and . only";
      return false;
    }
    if (BcdBytes(C) > FRU_MAX_FIELD_LENGTH) {
      *pWhy = TooLong(BcdBytes(C));
      return false;
    }
    return true;
  case Encoding::Ascii6:
    if (Ascii6Bytes(C) == 0 && !C.empty()) {
      *pWhy = "6-bit ASCII holds space to _ (0x20 to 0x5F: no lower case) only";
      return false;
    }
    if (Ascii6Bytes(C) > FRU_MAX_FIELD_LENGTH) {
      *pWhy = TooLong(Ascii6Bytes(C));
      return false;
    }
    return true;
  case Encoding::Text:
    if (!Latin1(C)) {
      *pWhy = "8-bit text holds ASCII and Latin 1 (up to U+00FF) only";
      return false;
    }
    if (C.size() > FRU_MAX_FIELD_LENGTH) {
      *pWhy = TooLong(C.size());
      return false;
    }
    if (C.size() == 1) {
      *pWhy = "one character of 8-bit text reads as the end of the area's fields (0xC1); "
              "name ascii6 or unicode";
      return false;
    }
    return true;
  case Encoding::Unicode:
    if (C.size() * 2 > FRU_MAX_FIELD_LENGTH) {
      *pWhy = TooLong(C.size() * 2);
      return false;
    }
    return true;
  default:
    if (C.size() > MAX_AUTO_CHARACTERS) {
      *pWhy = "the value has " + std::to_string(C.size()) +
              " characters, a field 63 (a longer one names its encoding: ascii6 holds 84, "
              "bcd_plus 126)";
      return false;
    }
    return true;
  }
}

bool EncodeField(const Field &F, BYTE Language, std::vector<BYTE> *pOut, std::string *pWhy) {
  pOut->clear();
  BOOL UnicodeArea = FruLanguageIsUnicode(Language);
  if (F.encoding == Encoding::Binary) {
    pOut->push_back((BYTE)(FRU_TYPE_BINARY << TYPE_SHIFT | F.value.size()));
    pOut->insert(pOut->end(), F.value.begin(), F.value.end());
    return true;
  }
  std::vector<unsigned long> C;
  if (!CodePoints(F.value, &C, pWhy))
    return false;
  Encoding E = F.encoding;
  if (E == Encoding::Text && UnicodeArea) {
    *pWhy = "the area's language (" + std::to_string(Language) +
            ") is not English: its text fields are 2-byte Unicode (encoding unicode)";
    return false;
  }
  if (E == Encoding::Unicode && !UnicodeArea) {
    *pWhy = "the area's language is English: its text fields are 8-bit text (encoding text)";
    return false;
  }
  if (E == Encoding::Auto) {
    /* The smallest form that reads back as the same text; text (or
       Unicode) where it is no larger. */
    size_t Wide = UnicodeArea ? C.size() * 2 : Latin1(C) && C.size() != 1 ? C.size() : 0xFFFF;
    size_t Best = Wide;
    E = UnicodeArea ? Encoding::Unicode : Encoding::Text;
    size_t Six = Ascii6Bytes(C), Bcd = BcdBytes(C);
    if (!C.empty() && Six != 0 && ExactAscii6(C) && Six < Best) {
      Best = Six;
      E = Encoding::Ascii6;
    }
    if (!C.empty() && Bcd != 0 && ExactBcd(C) && Bcd < Best) {
      Best = Bcd;
      E = Encoding::BcdPlus;
    }
    if (Best == 0xFFFF) {
      *pWhy = Latin1(C) ? "a one-character value must be a character of 6-bit ASCII (space to "
                          "_, no lower case): one byte of 8-bit text reads as the area's end "
                          "marker"
                        : "8-bit text holds ASCII and Latin 1 (up to U+00FF) only, in an area "
                          "whose language is English";
      return false;
    }
    if (Best > FRU_MAX_FIELD_LENGTH) {
      *pWhy = TooLong(Best);
      return false;
    }
  }
  Field Named = F;
  Named.encoding = E;
  if (!CheckFieldText(Named, pWhy))
    return false;
  std::vector<BYTE> Data;
  BYTE Type = FRU_TYPE_TEXT;
  switch (E) {
  case Encoding::BcdPlus:
    Type = FRU_TYPE_BCD_PLUS;
    for (size_t i = 0; i < C.size(); i += 2) {
      int Low = i + 1 < C.size() ? BcdNibble(C[i + 1]) : BcdNibble(' ');
      Data.push_back((BYTE)(BcdNibble(C[i]) << 4 | Low));
    }
    break;
  case Encoding::Ascii6: {
    Type = FRU_TYPE_ASCII6;
    Data.assign(Ascii6Bytes(C), 0);
    for (size_t k = 0; k < C.size(); k++) {
      unsigned Bits = (unsigned)(C[k] - 0x20), Bit = (unsigned)k * 6;
      Data[Bit / 8] = (BYTE)(Data[Bit / 8] | (Bits << (Bit % 8)));
      if (Bit % 8 > 2)
        Data[Bit / 8 + 1] = (BYTE)(Data[Bit / 8 + 1] | (Bits >> (8 - Bit % 8)));
    }
    break;
  }
  case Encoding::Unicode:
    for (unsigned long c : C) {
      Data.push_back((BYTE)c);
      Data.push_back((BYTE)(c >> 8));
    }
    break;
  default:
    for (unsigned long c : C)
      Data.push_back((BYTE)c);
    break;
  }
  pOut->push_back((BYTE)(Type << TYPE_SHIFT | Data.size()));
  pOut->insert(pOut->end(), Data.begin(), Data.end());
  return true;
}

// ---- Multirecord records ---------------------------------------------------

namespace {

// One key of a record's layout: Bits bits at Shift in the little-endian
// value of Width bytes at Offset.
struct Slot {
  const char *key;
  BYTE offset, width, shift, bits;
  enum Kind { Unsigned, Signed, Flag, Current } kind;
};

const Slot POWER[] = {{"overall_capacity_w", 0, 2, 0, 12, Slot::Unsigned},
                      {"peak_va", 2, 2, 0, 16, Slot::Unsigned},
                      {"inrush_current_a", 4, 1, 0, 8, Slot::Unsigned},
                      {"inrush_interval_ms", 5, 1, 0, 8, Slot::Unsigned},
                      {"input1_low_10mv", 6, 2, 0, 16, Slot::Unsigned},
                      {"input1_high_10mv", 8, 2, 0, 16, Slot::Unsigned},
                      {"input2_low_10mv", 10, 2, 0, 16, Slot::Unsigned},
                      {"input2_high_10mv", 12, 2, 0, 16, Slot::Unsigned},
                      {"frequency_low_hz", 14, 1, 0, 8, Slot::Unsigned},
                      {"frequency_high_hz", 15, 1, 0, 8, Slot::Unsigned},
                      {"dropout_tolerance_ms", 16, 1, 0, 8, Slot::Unsigned},
                      {"predictive_fail", 17, 1, 0, 1, Slot::Flag},
                      {"power_factor_correction", 17, 1, 1, 1, Slot::Flag},
                      {"autoswitch", 17, 1, 2, 1, Slot::Flag},
                      {"hot_swap", 17, 1, 3, 1, Slot::Flag},
                      {"tachometer_polarity", 17, 1, 4, 1, Slot::Flag},
                      {"hold_up_time_s", 18, 2, 12, 4, Slot::Unsigned},
                      {"peak_wattage_w", 18, 2, 0, 12, Slot::Unsigned},
                      {"combined_voltage1", 20, 1, 4, 4, Slot::Unsigned},
                      {"combined_voltage2", 20, 1, 0, 4, Slot::Unsigned},
                      {"combined_wattage_w", 21, 2, 0, 16, Slot::Unsigned},
                      {"tachometer_threshold_rps", 23, 1, 0, 8, Slot::Unsigned}};
const Slot DC_OUTPUT[] = {{"output", 0, 1, 0, 4, Slot::Unsigned},
                          {"standby", 0, 1, 7, 1, Slot::Flag},
                          {"nominal_10mv", 1, 2, 0, 16, Slot::Signed},
                          {"max_negative_deviation_10mv", 3, 2, 0, 16, Slot::Signed},
                          {"max_positive_deviation_10mv", 5, 2, 0, 16, Slot::Signed},
                          {"ripple_noise_mv", 7, 2, 0, 16, Slot::Unsigned},
                          {"min_current_ma", 9, 2, 0, 16, Slot::Current},
                          {"max_current_ma", 11, 2, 0, 16, Slot::Current}};
const Slot DC_LOAD[] = {{"output", 0, 1, 0, 4, Slot::Unsigned},
                        {"nominal_10mv", 1, 2, 0, 16, Slot::Signed},
                        {"min_voltage_10mv", 3, 2, 0, 16, Slot::Signed},
                        {"max_voltage_10mv", 5, 2, 0, 16, Slot::Signed},
                        {"ripple_noise_mv", 7, 2, 0, 16, Slot::Unsigned},
                        {"min_current_ma", 9, 2, 0, 16, Slot::Current},
                        {"max_current_ma", 11, 2, 0, 16, Slot::Current}};
const Slot ACCESS[] = {{"subtype", 0, 1, 0, 8, Slot::Unsigned}};
const Slot COMPAT[] = {{"manufacturer_id", 0, 3, 0, 24, Slot::Unsigned},
                       {"entity_id", 3, 1, 0, 8, Slot::Unsigned},
                       {"compatibility_base", 4, 1, 0, 8, Slot::Unsigned},
                       {"code_start", 5, 1, 0, 8, Slot::Unsigned}};
const Slot OEM[] = {{"manufacturer_id", 0, 3, 0, 24, Slot::Unsigned}};

enum { DC_UNITS_100MA = 0x10 };

struct Layout {
  const Slot *slots = nullptr;
  size_t count = 0;
  size_t fixed = 0;           // bytes of the layout before the tail (or all of it)
  const char *tail = nullptr; // the key of the bytes after the fixed ones
  bool variable = false;      // the tail is the record's own (no extra_data)
};

template <size_t N> Layout Of(const Slot (&Slots)[N], size_t Fixed, const char *Tail = nullptr) {
  Layout L;
  L.slots = Slots;
  L.count = N;
  L.fixed = Fixed;
  L.tail = Tail;
  L.variable = Tail != nullptr;
  return L;
}

Layout LayoutOf(BYTE Type) {
  if (Type == FRU_MR_POWER_SUPPLY)
    return Of(POWER, 24);
  if (FruIsDcRecord(Type))
    return FruIsDcOutput(Type) ? Of(DC_OUTPUT, 13) : Of(DC_LOAD, 13);
  if (Type == FRU_MR_MANAGEMENT_ACCESS)
    return Of(ACCESS, 1, "value");
  if (Type == FRU_MR_BASE_COMPATIBILITY || Type == FRU_MR_EXTENDED_COMPATIBILITY)
    return Of(COMPAT, 6, "code_range_mask");
  if (Type >= FRU_MR_OEM_FIRST)
    return Of(OEM, 3, "oem_data");
  return Layout();
}

void PutSlot(std::vector<BYTE> *pB, const Slot &S, unsigned long Value) {
  unsigned long Word = 0;
  for (int i = S.width - 1; i >= 0; i--)
    Word = Word << 8 | (*pB)[S.offset + (size_t)i];
  unsigned long Mask = ((1UL << S.bits) - 1) << S.shift;
  Word = (Word & ~Mask) | ((Value << S.shift) & Mask);
  for (int i = 0; i < S.width; i++)
    (*pB)[S.offset + (size_t)i] = (BYTE)(Word >> (8 * i));
}

bool Refuse(RecordError *pWhy, const Place &P, const std::string &Text) {
  pWhy->place = P;
  pWhy->text = Text;
  return false;
}

bool IsExtendedDc(BYTE Type) {
  return Type == FRU_MR_EXTENDED_DC_OUTPUT || Type == FRU_MR_EXTENDED_DC_LOAD;
}

// The unit of an extended DC record's currents when no key names it: the
// finer one that holds both.
unsigned PickCurrentUnit(const RecordKeys &Keys) {
  for (unsigned Unit : {10u, 100u}) {
    bool Holds = true;
    for (const char *Key : {"min_current_ma", "max_current_ma"}) {
      auto It = Keys.find(Key);
      if (It != Keys.end() && It->second.kind == RecordValue::Number)
        Holds = Holds && It->second.number % Unit == 0 && It->second.number / Unit <= 0xFFFF;
    }
    if (Holds)
      return Unit;
  }
  return 100;
}

// The tail of a variable record from its key: text or hex.
bool TailBytes(BYTE Type, BYTE SubType, const RecordValue &V, std::vector<BYTE> *pOut,
               RecordError *pWhy) {
  std::string Why;
  pOut->clear();
  if (V.kind != RecordValue::Text)
    return Refuse(pWhy, V.place, "must be a string");
  bool Text = Type == FRU_MR_MANAGEMENT_ACCESS && SubType != 7;
  if (!Text) {
    if (!Unhex(V.text, pOut, &Why))
      return Refuse(pWhy, V.place, Why);
    return true;
  }
  const unsigned char *p = (const unsigned char *)V.text.c_str();
  while (*p != 0) {
    unsigned long c;
    int Length = Utf8Character(p, &c);
    if (Length == 0 || c > 0xFF || c < 0x20 || (c >= 0x7F && c < 0xA0))
      return Refuse(pWhy, V.place,
                    "holds ASCII and Latin 1 (up to U+00FF) only, no control characters");
    pOut->push_back((BYTE)c);
    p += Length;
  }
  return true;
}

} // namespace

bool LayOutRecord(BYTE Type, const RecordKeys &Keys, const std::optional<std::vector<BYTE>> &Data,
                  const std::optional<std::vector<BYTE>> &Extra, std::vector<BYTE> *pOut,
                  RecordError *pWhy) {
  Layout L = LayoutOf(Type);
  bool AnyKey = !Keys.empty();
  const Place None;
  if (!AnyKey && !Data)
    return Refuse(pWhy, None, "has neither data nor the keys of its type");
  if (L.slots == nullptr || (!AnyKey && !Extra)) {
    if (Extra && L.slots == nullptr)
      return Refuse(pWhy, None, "has extra_data, but its type has no layout to go past");
    *pOut = *Data;
    return true;
  }
  if (Extra && L.variable)
    return Refuse(pWhy, None, "has extra_data, but its type's last key runs to its end");
  if (Data && Data->size() < L.fixed)
    return Refuse(pWhy, None,
                  "data holds " + std::to_string(Data->size()) + " bytes, its type's layout " +
                      std::to_string(L.fixed));
  std::vector<BYTE> B = Data ? *Data : std::vector<BYTE>(L.fixed, 0);
  auto CurrentUnit = Keys.find("current_unit_ma");
  unsigned Unit = 1;
  if (IsExtendedDc(Type)) {
    if (CurrentUnit != Keys.end()) {
      if (CurrentUnit->second.kind != RecordValue::Number ||
          (CurrentUnit->second.number != 10 && CurrentUnit->second.number != 100))
        return Refuse(pWhy, CurrentUnit->second.place, "must be 10 or 100 (mA)");
      Unit = (unsigned)CurrentUnit->second.number;
    } else {
      Unit = Data ? ((B[0] & DC_UNITS_100MA) != 0 ? 100 : 10) : PickCurrentUnit(Keys);
    }
    B[0] = (BYTE)(Unit == 100 ? B[0] | DC_UNITS_100MA : B[0] & ~DC_UNITS_100MA);
  } else if (CurrentUnit != Keys.end()) {
    return Refuse(pWhy, CurrentUnit->second.place,
                  "belongs to the extended DC records (types 9 and 10), whose currents count "
                  "10 or 100 mA");
  }
  for (size_t i = 0; i < L.count; i++) {
    const Slot &S = L.slots[i];
    auto It = Keys.find(S.key);
    if (It == Keys.end()) {
      if (!Data)
        return Refuse(pWhy, None,
                      std::string("has no ") + S.key + " (and no data to take it from)");
      continue;
    }
    const RecordValue &V = It->second;
    bool IsFlag = S.kind == Slot::Flag;
    if ((V.kind == RecordValue::Flag) != IsFlag || V.kind == RecordValue::Text)
      return Refuse(pWhy, V.place, IsFlag ? "must be true or false" : "must be a number");
    long long Value = V.number, Max = (1LL << S.bits) - 1, Min = 0;
    if (S.kind == Slot::Signed) {
      Min = -(1LL << (S.bits - 1));
      Max = (1LL << (S.bits - 1)) - 1;
    }
    if (S.kind == Slot::Current) {
      if (Value < 0 || Value % Unit != 0 || Value / Unit > Max)
        return Refuse(pWhy, V.place,
                      "is " + std::to_string(Value) + " mA: the record holds 0 to " +
                          std::to_string(Max * Unit) + " mA in steps of " + std::to_string(Unit));
      Value /= Unit;
    } else if (Value < Min || Value > Max) {
      return Refuse(pWhy, V.place,
                    "is " + std::to_string(Value) + ", outside " + std::to_string(Min) + " to " +
                        std::to_string(Max));
    }
    if (Type == FRU_MR_MANAGEMENT_ACCESS && (Value < 1 || Value > 7))
      return Refuse(pWhy, V.place,
                    "is " + std::to_string(Value) + "; the subrecord types are 1 to 7");
    PutSlot(&B, S, (unsigned long)Value & ((1UL << S.bits) - 1));
  }
  if (L.variable) {
    auto Tail = Keys.find(L.tail);
    if (Tail != Keys.end()) {
      std::vector<BYTE> Bytes;
      if (!TailBytes(Type, B[0], Tail->second, &Bytes, pWhy))
        return false;
      B.resize(L.fixed);
      B.insert(B.end(), Bytes.begin(), Bytes.end());
    }
  } else if (Extra) {
    B.resize(L.fixed);
    B.insert(B.end(), Extra->begin(), Extra->end());
  }
  if (B.size() > 255)
    return Refuse(pWhy, None, "takes " + std::to_string(B.size()) + " data bytes, a record 255");
  if (Data && B != *Data)
    return Refuse(pWhy, None,
                  "data (" + HexOf(Data->data(), Data->size()) +
                      ") and the record's keys (which make " + HexOf(B.data(), B.size()) +
                      ") disagree: drop data, or the keys");
  *pOut = B;
  return true;
}

} // namespace description
