// Making an image of a description: each area's bytes (kept as they are
// where the description leaves the area, or says what it already holds),
// then the areas laid out in the order of their offsets, each where the
// description or the base image puts it unless the one before it now runs
// into it, then the header and its checksum.
#include <cstring>

#include "fru/description.h"
#include "fru/description_parts.h"

namespace description {
namespace {

// HEADER_VERSION also starts a new internal use area. MR_VERSION and MR_END_OF_LIST share one
// byte, so the last record carries 0x82. HDR_CHECKSUM is both the checksum's index and the number
// of bytes it covers.
enum {
  INFO_VERSION = 0x01,
  HEADER_VERSION = 0x01,
  MR_VERSION = 0x02,
  MR_END_OF_LIST = 0x80,
  DEFAULT_CHASSIS_TYPE = 0x02, /* SMBIOS "Unknown" */
  EMPTY_TEXT_FIELD = 0xC0,
  FILL = 0xFF,
  HDR_CHECKSUM = 7
};

// Returns false in each case, so a caller can record the refusal and leave in one statement.
bool Fail(Error *pError, const Place &P, const std::string &Text) {
  pError->place = P;
  pError->text = Text;
  return false;
}

// The byte that brings the sum to 0 modulo 256: 01 00 01 sums to 2 and gives FE. A sum of 0 gives
// 0x100, which the cast turns into 0; so does a Count of 0, as for a record without data.
BYTE Checksum(const BYTE *p, size_t Count) {
  BYTE Sum = 0;
  for (size_t i = 0; i < Count; i++)
    Sum = (BYTE)(Sum + p[i]);
  return (BYTE)(0x100 - Sum);
}

// With a unit of 8, 16 stays 16 and 17 becomes 24.
DWORD RoundUp(DWORD n) { return (n + FRU_AREA_UNIT - 1) / FRU_AREA_UNIT * FRU_AREA_UNIT; }

// The language matters because the same type bits mean 8-bit text or Unicode depending on it. E
// starts as Text so that it has a value whatever the name lookup does.
Encoding EncodingOf(BYTE Type, BYTE Language) {
  Encoding E = Encoding::Text;
  EncodingByName(FruEncodingName(Type, Language), &E);
  return E;
}

// One area of the image to be: its bytes and where it wants to lie.
struct Part {
  INT16 area = 0;
  std::vector<BYTE> bytes;
  // Empty when neither the description nor the base gives an offset; such a part is laid out after
  // those that have one.
  std::optional<DWORD> want;
  Place wantPlace;
  bool kept = false; // the base image's bytes, unchanged
  DWORD start = 0;
};

// Borrows the description, the parsed base and the error, which must all outlive it. A method that
// returns false has already filled *error.
struct Builder {
  const Description &desc;
  const FruImage_T *base; // null: nothing to keep
  DWORD unixNow;
  Error *error;

  // Folds "no base" and "area not in the base" into one null, so callers test a single pointer,
  // and a non-null result also proves that base is set.
  const FruArea_T *BaseArea(INT16 Area) const {
    return base != nullptr && base->Areas[Area].Present ? &base->Areas[Area] : nullptr;
  }

  // Whether the description's field says what the base's field holds, in
  // its encoding (or naming none).
  bool SameAsBase(const Field &F, INT16 Area, const FruField_T &B) const {
    BYTE Language = FruFieldLanguage(base, Area);
    Encoding Old = EncodingOf(B.Type, Language);
    if (F.encoding != Encoding::Auto && F.encoding != Old)
      return false;
    // Offset points at the field's type/length byte; the data follows it.
    const BYTE *pData = base->pImage + B.Offset + 1;
    if (Old == Encoding::Binary)
      return F.value.size() == B.Length && memcmp(F.value.data(), pData, B.Length) == 0;
    // Ample for one field: 63 bytes, the most a length of six bits can state, unpack from 6-bit
    // ASCII to 84 characters.
    char Text[256];
    FruFieldText(pData, B.Length, B.Type, Language, Text, sizeof Text);
    return F.value == Text;
  }

  // A field of the base kept under the area's language, Unicode-ness
  // changed or not: text fields are read again and stored the new way.
  bool KeepField(INT16 Area, const FruField_T &B, BYTE Language, const Place &AreaPlace,
                 std::vector<BYTE> *pOut) {
    BYTE OldLanguage = FruFieldLanguage(base, Area);
    const BYTE *p = base->pImage + B.Offset;
    // Only the text type is read differently under another language, so other types, and text
    // whose Unicode-ness stays the same, are copied raw with their type/length byte.
    if (B.Type != FRU_TYPE_TEXT ||
        FruLanguageIsUnicode(OldLanguage) == FruLanguageIsUnicode(Language)) {
      pOut->insert(pOut->end(), p, p + 1 + B.Length);
      return true;
    }
    char Text[256];
    FruFieldText(p + 1, B.Length, B.Type, OldLanguage, Text, sizeof Text);
    Field F;
    F.value = Text;
    F.encoding = FruLanguageIsUnicode(Language) ? Encoding::Unicode : Encoding::Text;
    std::vector<BYTE> Bytes;
    std::string Why;
    // The description does not name this field, so the refusal points at the area, whose new
    // language caused it.
    if (!EncodeField(F, Language, &Bytes, &Why))
      return Fail(error, AreaPlace,
                  "the field \"" + F.value + "\", kept, cannot go under language " +
                      std::to_string(Language) + ": " + Why);
    pOut->insert(pOut->end(), Bytes.begin(), Bytes.end());
    return true;
  }

  // A field the description gives, kept as the base holds it when it says
  // the same; false after a refusal.
  bool PutField(const Field &F, INT16 Area, const FruArea_T *pB, WORD Index, BYTE Language,
                std::vector<BYTE> *pOut) {
    // The index is checked before pFields is read. Custom fields are compared by position, so one
    // inserted at the front shifts the others, and they are encoded anew unless they equal the
    // base's field at their new index.
    if (pB != nullptr && Index < pB->FieldCount &&
        FruLanguageIsUnicode(FruFieldLanguage(base, Area)) == FruLanguageIsUnicode(Language) &&
        SameAsBase(F, Area, pB->pFields[Index])) {
      const BYTE *p = base->pImage + pB->pFields[Index].Offset;
      pOut->insert(pOut->end(), p, p + 1 + pB->pFields[Index].Length);
      return true;
    }
    std::vector<BYTE> Bytes;
    std::string Why;
    if (!EncodeField(F, Language, &Bytes, &Why))
      return Fail(error, F.place, Why);
    pOut->insert(pOut->end(), Bytes.begin(), Bytes.end());
    return true;
  }

  // Collects the area in C in stored order, taking each value from the description, else the base,
  // else a default. Area must be chassis, board or product, as desc.info has just these three.
  bool InfoAreaBytes(INT16 Area, std::vector<BYTE> *pOut) {
    const InfoArea &D = desc.info[Area - FRU_AREA_CHASSIS];
    const FruArea_T *pB = BaseArea(Area);
    const BYTE *pOld = pB != nullptr ? base->pImage + pB->Start : nullptr;
    std::vector<BYTE> C; // version, length, fixed bytes, fields
    C.push_back(D.version ? *D.version : pOld != nullptr ? pOld[0] : (BYTE)INFO_VERSION);
    // Holds the length byte's place until the size is known.
    C.push_back(0);
    BYTE Language = 0;
    if (Area == FRU_AREA_CHASSIS) {
      C.push_back(D.chassisType   ? *D.chassisType
                  : pB != nullptr ? pB->ChassisType
                                  : (BYTE)DEFAULT_CHASSIS_TYPE);
    } else {
      Language = D.language ? *D.language : pB != nullptr ? pB->Language : (BYTE)0;
      C.push_back(Language);
    }
    if (Area == FRU_AREA_BOARD) {
      DWORD Minutes = D.minutes ? *D.minutes : pB != nullptr ? pB->MfgMinutes : 0;
      if (D.dateNow) {
        // The first test also catches 0, no clock, and keeps the unsigned subtraction from
        // wrapping. The second keeps to the three bytes stored, about 31.9 years of minutes.
        if (unixNow < FRU_EPOCH_UNIX || (unixNow - FRU_EPOCH_UNIX) / 60 > 0xFFFFFF)
          return Fail(error, D.datePlace, "is \"now\", but this system's clock gives no time");
        Minutes = (unixNow - FRU_EPOCH_UNIX) / 60;
      }
      // Lowest byte first: 0x012345 minutes become 45 23 01.
      C.push_back((BYTE)Minutes);
      C.push_back((BYTE)(Minutes >> 8));
      C.push_back((BYTE)(Minutes >> 16));
    }
    WORD Predefined = FruPredefinedFields(Area);
    for (WORD i = 0; i < Predefined; i++) {
      if (D.fields[i].given) {
        if (!PutField(D.fields[i], Area, pB, i, Language, &C))
          return false;
      } else if (pB != nullptr && i < pB->FieldCount) {
        if (!KeepField(Area, pB->pFields[i], Language, D.place, &C))
          return false;
      } else {
        // Predefined fields are told apart by position alone, so a missing one still needs its
        // empty byte, or those after it would take the wrong meaning.
        C.push_back(EMPTY_TEXT_FIELD);
      }
    }
    // A list that is given but empty drops the base's custom fields.
    if (D.customGiven) {
      for (size_t j = 0; j < D.custom.size(); j++)
        if (!PutField(D.custom[j], Area, pB, (WORD)(Predefined + j), Language, &C))
          return false;
    } else if (pB != nullptr) {
      for (WORD i = Predefined; i < pB->FieldCount; i++)
        if (!KeepField(Area, pB->pFields[i], Language, D.place, &C))
          return false;
    }
    // The 2 are the end marker and the checksum: 22 bytes of content need 24, 23 need 32.
    DWORD Needed = RoundUp((DWORD)C.size() + 2);
    DWORD OldSize = pB != nullptr ? pB->End - pB->Start : 0;
    /* What the base holds, unchanged: its bytes as they are, pad and all. */
    if (pB != nullptr && (!D.size || *D.size == OldSize) && pB->FieldCount != 0) {
      const FruField_T &Last = pB->pFields[pB->FieldCount - 1];
      DWORD ContentEnd = Last.Offset + 1 + Last.Length - pB->Start;
      // The compare starts at byte 2 because C[1] is still the placeholder; the version is
      // compared by itself.
      if (ContentEnd == C.size() && memcmp(C.data() + 2, pOld + 2, C.size() - 2) == 0 &&
          C[0] == pOld[0]) {
        pOut->assign(pOld, pOld + OldSize);
        return true;
      }
    }
    DWORD Size = Needed;
    // For example 19 bytes of content, 2 for marker and checksum and 3 of pad make 24, which fits;
    // 4 of pad would make 25 and be refused.
    if (D.pad) {
      /* Pad bytes as given (a maker's quirk kept): they fill the area. */
      Size = (DWORD)(C.size() + 2 + D.pad->size());
      if (Size % FRU_AREA_UNIT != 0 || (D.size && *D.size != Size))
        return Fail(error, D.padPlace,
                    "holds " + std::to_string(D.pad->size()) +
                        " bytes, which do not fill the area after its fields: drop it");
    } else if (D.size && *D.size > Size) {
      Size = *D.size;
    } else if (!D.size && OldSize >= Needed) {
      // An area that got shorter keeps its old size, so the areas behind it need not move: 40
      // bytes needed in an old 64 stay 64, the rest zero.
      Size = OldSize;
    }
    // The length byte counts units of 8, so 255 of them, 2040 bytes, is the limit.
    if (Size > FRU_MAX_AREA_LENGTH)
      return Fail(error, D.place,
                  std::string("the ") + FruAreaName(Area) + " would take " + std::to_string(Size) +
                      " bytes, an area holds 2040");
    C.push_back(FRU_END_OF_FIELDS);
    if (D.pad)
      C.insert(C.end(), D.pad->begin(), D.pad->end());
    // Adds zeros up to Size, the last being the checksum's place. With a pad given, that one byte
    // is all it adds.
    C.resize(Size, 0);
    C[1] = (BYTE)(Size / FRU_AREA_UNIT);
    // Must come after the length byte is set, as the sum covers it.
    C[Size - 1] = Checksum(C.data(), Size - 1);
    *pOut = C;
    return true;
  }

  bool InternalUseBytes(std::vector<BYTE> *pOut) {
    const InternalUse &D = desc.internalUse;
    const FruArea_T *pB = BaseArea(FRU_AREA_INTERNAL_USE);
    if (pB != nullptr)
      pOut->assign(base->pImage + pB->Start, base->pImage + pB->End);
    else
      pOut->assign(1, HEADER_VERSION);
    // Keeps the version byte and replaces all that follows. A larger size then fills up with FF:
    // 10 bytes of data and size 32 give 21 bytes of FF.
    if (D.data) {
      pOut->resize(1);
      pOut->insert(pOut->end(), D.data->begin(), D.data->end());
    }
    if (D.version)
      (*pOut)[0] = *D.version;
    if (D.size && *D.size > pOut->size())
      pOut->resize(*D.size, FILL);
    return true;
  }

  bool MultiRecordBytes(std::vector<BYTE> *pOut) {
    const MultiRecord &D = desc.multiRecord;
    const FruArea_T *pB = BaseArea(FRU_AREA_MULTIRECORD);
    if (!D.recordsGiven) {
      if (pB == nullptr)
        return Fail(error, D.place, "has no records: the area holds one record at least");
      pOut->assign(base->pImage + pB->Start, base->pImage + pB->End);
      return true;
    }
    pOut->clear();
    for (size_t i = 0; i < D.records.size(); i++) {
      const Record &R = D.records[i];
      // The length is a single byte, so the data must be at most 255 bytes by now. The fifth byte
      // waits for the header's own checksum, which covers the four before it.
      BYTE Header[FRU_MR_HEADER_SIZE] = {
          R.type, (BYTE)(MR_VERSION | (i + 1 == D.records.size() ? MR_END_OF_LIST : 0)),
          (BYTE)R.data.size(), Checksum(R.data.data(), R.data.size()), 0};
      Header[4] = Checksum(Header, 4);
      pOut->insert(pOut->end(), Header, Header + FRU_MR_HEADER_SIZE);
      pOut->insert(pOut->end(), R.data.begin(), R.data.end());
    }
    return true;
  }

  // The area's part (false: refused); *pGone when the description removes
  // it or neither it nor the base has it.
  bool MakePart(INT16 Area, Part *pPart, bool *pGone) {
    Presence P;
    std::optional<DWORD> Offset;
    Place OffsetPlace, AreaPlace;
    if (Area == FRU_AREA_INTERNAL_USE) {
      P = desc.internalUse.presence;
      Offset = desc.internalUse.offset;
      OffsetPlace = desc.internalUse.offsetPlace;
    } else if (Area == FRU_AREA_MULTIRECORD) {
      P = desc.multiRecord.presence;
      Offset = desc.multiRecord.offset;
      OffsetPlace = desc.multiRecord.offsetPlace;
    } else {
      const InfoArea &D = desc.info[Area - FRU_AREA_CHASSIS];
      P = D.presence;
      Offset = D.offset;
      OffsetPlace = D.offsetPlace;
    }
    const FruArea_T *pB = BaseArea(Area);
    *pGone = P == Presence::Null || (P == Presence::Absent && pB == nullptr);
    // Leaves *pPart untouched, so the caller must look at *pGone before using it.
    if (*pGone)
      return true;
    pPart->area = Area;
    pPart->want = Offset ? Offset : pB != nullptr ? std::optional<DWORD>(pB->Start) : std::nullopt;
    pPart->wantPlace = OffsetPlace;
    // The base must have the area here, since absent from both was ruled out above.
    if (P == Presence::Absent) {
      pPart->bytes.assign(base->pImage + pB->Start, base->pImage + pB->End);
      pPart->kept = true;
      return true;
    }
    bool Ok = Area == FRU_AREA_INTERNAL_USE  ? InternalUseBytes(&pPart->bytes)
              : Area == FRU_AREA_MULTIRECORD ? MultiRecordBytes(&pPart->bytes)
                                             : InfoAreaBytes(Area, &pPart->bytes);
    // A described area that came out byte for byte as before counts as kept too. Comparing sizes
    // first keeps memcmp inside both buffers.
    pPart->kept = Ok && pB != nullptr && pPart->bytes.size() == pB->End - pB->Start &&
                  memcmp(pPart->bytes.data(), base->pImage + pB->Start, pPart->bytes.size()) == 0;
    return Ok;
  }
};

} // namespace

bool DescriptionBuild(const Description &Desc, const Base &On, DWORD Capacity, DWORD FixedSize,
                      DWORD UnixNow, std::vector<BYTE> *pOut, Error *pError) {
  *pError = Error();
  pOut->clear();
  FruImage_T Fru;
  bool HasBase = On.image != nullptr;
  if (HasBase && !FruParse(On.image, On.size, &Fru)) {
    // The problem's text is copied before the parsed image is freed.
    std::string Text = "the FRU fails the format check (" + std::string(Fru.Problems[0].Text) +
                       "): --repair mends checksums";
    FruImageFree(&Fru);
    return Fail(pError, Place(), Text);
  }
  Builder B{Desc, HasBase ? &Fru : nullptr, UnixNow, pError};
  std::vector<Part> Parts;
  bool Ok = true;
  // Stops at the first refusal, so its error is not overwritten by a later area.
  for (INT16 i = 0; Ok && i < FRU_AREA_COUNT; i++) {
    Part P;
    bool Gone = false;
    Ok = B.MakePart(i, &P, &Gone);
    if (Ok && !Gone)
      Parts.push_back(P);
  }

  /* In the order of their offsets (those without one after the rest, in
     header order), each where it wants to be unless the one before runs
     into it: then on the next 8-byte boundary after that one. */
  std::vector<Part> Order;
  for (const Part &P : Parts)
    if (P.want) {
      size_t n = 0;
      // With <=, parts that want the same offset stay in header order. Order holds only parts with
      // an offset during this pass, so reading want is valid.
      while (n < Order.size() && *Order[n].want <= *P.want)
        n++;
      Order.insert(Order.begin() + (long)n, P);
    }
  for (const Part &P : Parts)
    if (!P.want)
      Order.push_back(P);
  /* An internal use area that the base has last, up to its end, moves
     without the run of erased bytes that ends the image. */
  BYTE Fill = FILL;
  if (HasBase && !Order.empty()) {
    DWORD LastEnd = 0;
    for (INT16 i = 0; i < FRU_AREA_COUNT; i++)
      if (Fru.Areas[i].Present && Fru.Areas[i].End > LastEnd)
        LastEnd = Fru.Areas[i].End;
    // Space that areas give up is filled like the byte behind the base's last area.
    if (LastEnd < On.size)
      Fill = On.image[LastEnd];
    Part &Last = Order.back();
    BYTE End = On.image[On.size - 1];
    if (Last.area == FRU_AREA_INTERNAL_USE && Last.kept && (End == 0xFF || End == 0x00)) {
      // Take a 256-byte image whose area at 128 ends in 100 bytes of FF. Moved whole to 136 it
      // would end at 264 and outgrow the image; trimmed to 28 bytes it ends at 164, and Fill
      // supplies the FFs again. One byte, the version, is kept at least.
      while (Last.bytes.size() > 1 && Last.bytes.back() == End)
        Last.bytes.pop_back();
      Fill = End;
    }
  }
  DWORD End = FRU_HEADER_SIZE;
  for (size_t n = 0; Ok && n < Order.size(); n++) {
    Part &P = Order[n];
    // If the area before now ends at 61, this one starts at 64 even if it wanted 48; had it wanted
    // 80, the gap would stay.
    P.start = RoundUp(End);
    if (P.want && *P.want > P.start)
      P.start = *P.want;
    if (P.start > FRU_MAX_AREA_LENGTH)
      Ok = Fail(pError, P.wantPlace,
                std::string("the ") + FruAreaName(P.area) + " would start at " +
                    std::to_string(P.start) + ", past 2040, the furthest a header offset reaches");
    End = P.start + (DWORD)P.bytes.size();
  }
  // An image on a base never shrinks. Without a base the size may be too small for the areas,
  // which the next check refuses.
  DWORD Size = HasBase          ? (On.size > End ? On.size : End)
               : FixedSize != 0 ? FixedSize
               : Desc.size      ? *Desc.size
                                : End;
  if (Ok && Size < End)
    Ok = Fail(pError, FixedSize == 0 && Desc.size ? Desc.sizePlace : Place(),
              "the areas take " + std::to_string(End) + " bytes, the image has " +
                  std::to_string(Size));
  if (Ok && Size > Capacity)
    Ok = Fail(pError, Place(),
              "the image would take " + std::to_string(Size) + " bytes, the FRU area holds " +
                  std::to_string(Capacity));
  if (Ok) {
    std::vector<BYTE> &Out = *pOut;
    Out.assign(Size, Fill);
    if (HasBase) {
      // Fits, as Size is at least On.size with a base. It carries over the bytes between and
      // behind the areas.
      memcpy(Out.data(), On.image, On.size);
      for (INT16 i = 0; i < FRU_AREA_COUNT; i++) {
        if (!Fru.Areas[i].Present)
          continue;
        bool Stays = false;
        for (const Part &P : Order)
          Stays = Stays || (P.area == i && P.kept && P.start == Fru.Areas[i].Start);
        // Erases areas that were removed, changed or moved. This must precede the copying of the
        // parts, since a new part may lie where an old area was.
        if (!Stays)
          memset(Out.data() + Fru.Areas[i].Start, Fill, Fru.Areas[i].End - Fru.Areas[i].Start);
      }
    }
    // An offset of 0 in the header means the area is not there, so removed areas need no further
    // step.
    BYTE Offsets[FRU_AREA_COUNT] = {0};
    for (const Part &P : Order) {
      memcpy(Out.data() + P.start, P.bytes.data(), P.bytes.size());
      // Offsets are stored in units of 8: a start of 72 becomes 9. The division relies on starts
      // being multiples of the unit.
      Offsets[P.area] = (BYTE)(P.start / FRU_AREA_UNIT);
    }
    Out[0] = Desc.headerVersion ? *Desc.headerVersion
             : HasBase          ? On.image[0]
                                : (BYTE)HEADER_VERSION;
    memcpy(Out.data() + 1, Offsets, FRU_AREA_COUNT);
    Out[6] = 0;
    // Comes last in the header, as it covers the version, the offsets and the zero byte before it.
    Out[HDR_CHECKSUM] = Checksum(Out.data(), HDR_CHECKSUM);
    FruImage_T Result;
    // Parses the finished image once more, so a combination of areas that breaks the format is
    // refused here and not handed out.
    if (!FruParse(Out.data(), Size, &Result))
      Ok = Fail(pError, Place(),
                std::string("the image made fails the format check: ") + Result.Problems[0].Text);
    FruImageFree(&Result);
  }
  // Freed only now, because the layout and the erasing above still read Fru.Areas.
  if (HasBase)
    FruImageFree(&Fru);
  if (!Ok)
    pOut->clear();
  return Ok;
}

} // namespace description
