// Printing a decoded FRU image as text or JSON.
//
// One walk over the decoded image feeds an emitter that writes either form:
// the text gets each item's label, the JSON its key, so the two always show
// the same values. Field text is escaped in both (text_out.h): a field cannot
// reorder or hide what a terminal shows, and the JSON stays valid UTF-8.
// Warnings stand under the area they concern and, in JSON, also in one list
// beside the problems.
#include "fru/fru_print.h"

#include <stdio.h>
#include <string.h>

#include "builds.h"
#include "fru/fru_decode.h"
#include "reports/text_out.h"

namespace {

// TEXT_VALUE bounds one decoded field's text including its terminator. MAX_DEPTH sizes the
// per-level arrays of the emitter, and nothing checks Depth against it. The deepest JSON nesting
// here is 4: document, multirecord object, records list, one record. Keep that in mind when adding
// a level.
enum { TEXT_VALUE = 256, MAX_DEPTH = 8 };

/* Items that one of the forms leaves out: the text shows offsets and sizes
   in a heading line instead. */
enum Only_E { BOTH = 0, JSON_ONLY = 1, TEXT_ONLY = 2 };

// Both forms go through the same calls, and each method picks its form by Json(). The caller must
// pair every Begin with its End, since Depth is the only record of what is open and it drives
// commas, keys and indentation.
struct Emitter {
  INT16 Format;
  // In JSON, the number of brackets now open; in text, the number of headings above the current
  // line. Lists raise it in JSON only.
  int Depth = 0;
  // First[Depth] is true until the open container gets its first member. The initializer sets
  // level 0 alone, so a deeper level must be set by Open, or by hand as PrintFruJsonMembers does.
  bool First[MAX_DEPTH] = {true};
  // InList[Depth] tells Key to leave out the key, because array elements have none.
  bool InList[MAX_DEPTH] = {false};

#if !BUILD_HAS(BUILDS_WITH_JSON)
  // Format has no effect here: with a constant false, each method takes its text branch.
  bool Json() const { return false; } /* a build without --json (plan.cpp) */
#else
  bool Json() const { return Format == FRU_PRINT_JSON; }
#endif

  // Text lines sit one step deeper than Depth, so even Depth 0 is indented by two spaces. The JSON
  // code indents by Depth alone, with loops of its own.
  void Indent() const {
    for (int i = 0; i < Depth + 1; i++)
      printf("  ");
  }

  static void JsonString(const char *p) { PutJsonString(p, stdout); }

  /* The start of a JSON member: comma, new line, indent, key. */
  void Key(const char *pKey) {
    // The comma is written before a member, not after it, so no caller needs to know which member
    // is last and no comma trails the final one.
    if (!First[Depth])
      putchar(',');
    First[Depth] = false;
    printf("\n");
    for (int i = 0; i < Depth; i++)
      printf("  ");
    // In a list pKey is ignored, which is why callers pass "" for elements.
    if (!InList[Depth]) {
      JsonString(pKey);
      printf(": ");
    }
  }

  void Open(char Bracket, bool List) {
    putchar(Bracket);
    // Depth moves first so that the two flags describe the new container. The parent's First was
    // already cleared by the Key call that came before.
    Depth++;
    First[Depth] = true;
    InList[Depth] = List;
  }
  void Close(char Bracket) {
    // Read before Depth drops, while the index still names the container being closed. An empty
    // one closes on the same line, as {} or []; otherwise the bracket gets its own line at the
    // parent's indentation.
    bool Empty = First[Depth];
    Depth--;
    if (!Empty) {
      printf("\n");
      for (int i = 0; i < Depth; i++)
        printf("  ");
    }
    putchar(Bracket);
  }

  // Opens the document's outer brace without a Key call, since the root has no name. Text needs no
  // frame, so Begin and Finish then print nothing.
  void Begin() {
    if (Json())
      Open('{', false);
  }
  void Finish() {
    if (Json()) {
      Close('}');
      printf("\n");
    }
  }

  /* An object: JSON gets a member, text a heading line. */
  void BeginObject(const char *pKey, const char *pHeading) {
    if (Json()) {
      Key(pKey);
      Open('{', false);
    } else {
      Indent();
      printf("%s\n", pHeading);
      Depth++;
    }
  }
  void EndObject() {
    if (Json())
      Close('}');
    else
      Depth--;
  }
  // Text has no list of its own: the elements print at the current depth, and EndList likewise
  // leaves Depth alone.
  void BeginList(const char *pKey) {
    if (Json()) {
      Key(pKey);
      Open('[', true);
    }
  }
  void EndList() {
    if (Json())
      Close(']');
  }
  /* A list element that is an object. */
  void BeginElement(const char *pHeading) { BeginObject("", pHeading); }

  // The label is padded to 17 columns and followed by " : ", so values start 20 columns after the
  // indentation. Hex counts on that width for its continuation lines.
  void Label(const char *pLabel) const {
    Indent();
    printf("%-17s : ", pLabel);
  }

  // Only restricts an item to one form. The argument for the other form is then unused, so callers
  // pass "" for a label in a JSON_ONLY item and for a key in a TEXT_ONLY one.
  void Str(const char *pKey, const char *pLabel, const char *pText, int Only = BOTH) {
    if (Json() && Only != TEXT_ONLY) {
      Key(pKey);
      JsonString(pText);
    } else if (!Json() && Only != JSON_ONLY) {
      Label(pLabel);
      PutEscaped(pText, stdout);
      printf("\n");
    }
  }
  // The unit reaches the text only; JSON stays a bare number, so a key has to carry the unit
  // itself, as in "peak_wattage_w".
  void Num(const char *pKey, const char *pLabel, unsigned long Value, const char *pUnit = "",
           int Only = BOTH) {
    if (Json() && Only != TEXT_ONLY) {
      Key(pKey);
      printf("%lu", Value);
    } else if (!Json() && Only != JSON_ONLY) {
      Label(pLabel);
      // The space is tied to the unit so that a number without one leaves no trailing blank.
      printf("%lu%s%s\n", Value, pUnit[0] != 0 ? " " : "", pUnit);
    }
  }
  void SignedNum(const char *pKey, const char *pLabel, long Value, const char *pUnit) {
    if (Json()) {
      Key(pKey);
      printf("%ld", Value);
    } else {
      Label(pLabel);
      printf("%ld %s\n", Value, pUnit);
    }
  }
  /* A number that text shows in hexadecimal. */
  void HexNum(const char *pKey, const char *pLabel, unsigned long Value, int Digits) {
    if (Json()) {
      Key(pKey);
      printf("%lu", Value);
    } else {
      Label(pLabel);
      printf("0x%0*lX\n", Digits, Value);
    }
  }
  void Bool(const char *pKey, const char *pLabel, bool Value, int Only = BOTH) {
    if (Json() && Only != TEXT_ONLY) {
      Key(pKey);
      printf("%s", Value ? "true" : "false");
    } else if (!Json() && Only != JSON_ONLY) {
      Label(pLabel);
      printf("%s\n", Value ? "yes" : "no");
    }
  }
  // Marks an absent item in JSON, so the key is still there for a script to find. Text skips the
  // item altogether.
  void Null(const char *pKey) {
    if (Json()) {
      Key(pKey);
      printf("null");
    }
  }
  // JSON gets one unbroken string of two digits per byte. Text puts 16 bytes on a line, so 20
  // bytes make a row of 16 and a row of 4. With Length 0, JSON has "" and text only the label.
  void Hex(const char *pKey, const char *pLabel, const BYTE *pData, DWORD Length) {
    if (Json()) {
      Key(pKey);
      putchar('"');
      for (DWORD i = 0; i < Length; i++)
        printf("%02x", pData[i]);
      putchar('"');
    } else {
      Label(pLabel);
      for (DWORD i = 0; i < Length; i++) {
        if (i != 0 && i % 16 == 0) {
          printf("\n");
          Indent();
          // 18 blanks plus 2 make the 20 columns that Label takes, which puts the next row under
          // the first byte.
          printf("%-18s  ", "");
        }
        printf("%s%02x", i % 16 != 0 ? " " : "", pData[i]);
      }
      printf("\n");
    }
  }
  /* A type/length field: JSON {"encoding", "value"}; text the value, and the
     encoding when it is not plain text. */
  void Field(const char *pKey, const char *pLabel, const char *pEncoding, const char *pValue) {
    if (Json()) {
      Key(pKey);
      printf("{\"encoding\": ");
      JsonString(pEncoding);
      printf(", \"value\": ");
      JsonString(pValue);
      putchar('}');
    } else {
      Label(pLabel);
      PutEscaped(pValue, stdout);
      if (strcmp(pEncoding, "text") == 0)
        printf("\n");
      else
        printf("  [%s]\n", pEncoding);
    }
  }
};

// Builds the heading for the text form. The first letter of the area name is raised to upper case
// by arithmetic, which needs the name to start with a lower-case ASCII letter. End is one past the
// last byte: Start 0x0008 and End 0x0048 read "0x0008 to 0x0047 (64 bytes)". An unusable area
// shows its start only.
void AreaHeading(const FruArea_T &A, INT16 Index, char *pOut, size_t Capacity) {
  if (!A.Usable)
    snprintf(pOut, Capacity, "%c%s at 0x%04lX: not readable", FruAreaName(Index)[0] - 'a' + 'A',
             FruAreaName(Index) + 1, (unsigned long)A.Start);
  else
    snprintf(pOut, Capacity, "%c%s: 0x%04lX to 0x%04lX (%lu bytes)",
             FruAreaName(Index)[0] - 'a' + 'A', FruAreaName(Index) + 1, (unsigned long)A.Start,
             (unsigned long)(A.End - 1), (unsigned long)(A.End - A.Start));
}

/* Offset, size (and version) of an area, for JSON; the text has them in the
   heading. */
void AreaPlace(Emitter &E, const FruArea_T &A, bool WithVersion, bool WholeVersion = false) {
  E.Num("offset", "", A.Start, "", JSON_ONLY);
  // An area that cannot be read has size 0 here, so End is used only when Usable is set.
  E.Num("size", "", A.Usable ? A.End - A.Start : 0, "", JSON_ONLY);
  /* The internal use area's version byte is its own: shown whole (an erased
     area's is 255), so that a description made of it gives the same byte. */
  if (WithVersion && A.Usable)
    E.Num("format_version", "Format version", WholeVersion ? A.Version : A.Version & 0x0F);
}

#if BUILD_HAS(BUILDS_WITH_JSON)
/* An info area's pad bytes (between its end marker and its checksum) when
   one is not 0, as some makers ship them: in hex, so that a description
   made of the area keeps them. */
void AreaPad(Emitter &E, const FruImage_T &Fru, const FruArea_T &A) {
  if (!E.Json() || !A.Complete || A.FieldCount == 0)
    return;
  const FruField_T &Last = A.pFields[A.FieldCount - 1];
  // Offset is the field's type/length byte. Past it lie the data, the end marker and then the pad;
  // the checksum is the last byte of the area and stays out. With Offset 0x20, Length 5 and End
  // 0x30, the marker is at 0x26 and the pad runs from 0x27 to 0x2E, 8 bytes. If no pad exists,
  // From equals To and the loop does not run.
  DWORD From = Last.Offset + 1 + Last.Length + 1, To = A.End - 1;
  for (DWORD i = From; i < To; i++)
    if (Fru.pImage[i] != 0) {
      // One nonzero byte is enough to emit the whole run, zeros included, so each byte keeps its
      // position.
      E.Hex("pad", "Pad bytes", Fru.pImage + From, To - From);
      return;
    }
}
#endif

/* One problem or warning in JSON: {"offset": N, "text": "..."}. */
void Finding(Emitter &E, DWORD Offset, const char *pText) {
  E.BeginElement("");
  E.Num("offset", "", Offset);
  E.Str("text", "", pText);
  E.EndObject();
}

/* The warnings that concern Area, under it; FRU_AREA_COUNT: all of them, the
   JSON list beside the problems (empty or not). */
void AreaWarnings(Emitter &E, const FruImage_T &Fru, INT16 Area) {
  // The count can be larger than the array that holds the warnings, so the loops stop at the
  // smaller of the two.
  WORD Kept = Fru.WarningCount < FRU_MAX_WARNINGS ? Fru.WarningCount : (WORD)FRU_MAX_WARNINGS;
  bool All = Area == FRU_AREA_COUNT;
  // Starting from All means the full list is written even with no warnings, as [], while an area
  // without warnings gets no "warnings" member.
  bool Any = All;
  for (WORD i = 0; i < Kept; i++)
    Any = Any || Fru.Warnings[i].Area == Area;
  if (!Any)
    return;
  E.BeginList("warnings");
  for (WORD i = 0; i < Kept; i++) {
    const FruWarning_T &W = Fru.Warnings[i];
    if (!All && W.Area != Area)
      continue;
    if (E.Json()) {
      Finding(E, W.Offset, W.Text);
    } else {
      char Label[32];
      // The label takes 17 characters for an offset of up to four hex digits, exactly the width
      // Label pads to.
      snprintf(Label, sizeof Label, "Warning at 0x%04lX", (unsigned long)W.Offset);
      E.Str("", Label, W.Text, TEXT_ONLY);
    }
  }
  E.EndList();
}

// F.Offset points at the type/length byte, so the data starts one byte later. The area's language
// goes into both the decoding and the encoding name, which keeps the two in agreement.
void PrintField(Emitter &E, const FruImage_T &Fru, INT16 Area, const FruField_T &F,
                const char *pKey, const char *pLabel) {
  char Text[TEXT_VALUE];
  BYTE Language = FruFieldLanguage(&Fru, Area);
  FruFieldText(Fru.pImage + F.Offset + 1, F.Length, F.Type, Language, Text, sizeof Text);
  E.Field(pKey, pLabel, FruEncodingName(F.Type, Language), Text);
}

// Prints one chassis, board or product area. Items come in a fixed order: place, the area's own
// values, named fields, custom fields, pad, warnings.
void PrintInfoArea(Emitter &E, const FruImage_T &Fru, INT16 Area) {
  const FruArea_T &A = Fru.Areas[Area];
  char Heading[96];
  AreaHeading(A, Area, Heading, sizeof Heading);
  E.BeginObject(FruAreaKey(Area), Heading);
  AreaPlace(E, A, true);
  // Nothing past the place can be read in an unusable area, but the object was already opened and
  // has to be closed before leaving.
  if (!A.Usable) {
    E.EndObject();
    return;
  }
  if (Area == FRU_AREA_CHASSIS) {
    const char *pName = FruChassisTypeName(A.ChassisType);
    char Text[64];
    // Text joins name and number, JSON keeps them apart. A type 0x45 with no known name reads
    // "unknown (0x45)" in text, and 69 with "unknown" in JSON.
    snprintf(Text, sizeof Text, "%s (0x%02X)", pName != NULL ? pName : "unknown",
             (unsigned)A.ChassisType);
    E.Num("type", "", A.ChassisType, "", JSON_ONLY);
    E.Str("type_name", "Chassis type", pName != NULL ? pName : "unknown", JSON_ONLY);
    E.Str("", "Chassis type", Text, TEXT_ONLY);
  } else {
    char Text[64];
    snprintf(Text, sizeof Text, "%u (%s)", (unsigned)A.Language,
             FruLanguageIsUnicode(A.Language) ? "not English: text fields are 2-byte Unicode"
                                              : "English");
    E.Num("language", "", A.Language, "", JSON_ONLY);
    E.Str("", "Language", Text, TEXT_ONLY);
  }
  if (Area == FRU_AREA_BOARD) {
    char Date[40];
    FruDate_T D;
    FruMinutesToDate(A.MfgMinutes, &D);
    E.Num("mfg_minutes", "", A.MfgMinutes, "", JSON_ONLY);
    // Zero minutes means no date was given, so the converted date in D is not used: JSON has null
    // next to the raw 0, text says "unspecified".
    if (A.MfgMinutes == 0) {
      E.Null("mfg_date");
      E.Str("", "Mfg date", "unspecified", TEXT_ONLY);
    } else {
      // JSON gets the ISO 8601 form with T and Z, text a more readable one; the same buffer serves
      // both in turn.
      snprintf(Date, sizeof Date, "%04u-%02u-%02uT%02u:%02uZ", (unsigned)D.Year, (unsigned)D.Month,
               (unsigned)D.Day, (unsigned)D.Hour, (unsigned)D.Minute);
      E.Str("mfg_date", "", Date, JSON_ONLY);
      snprintf(Date, sizeof Date, "%04u-%02u-%02u %02u:%02u UTC", (unsigned)D.Year,
               (unsigned)D.Month, (unsigned)D.Day, (unsigned)D.Hour, (unsigned)D.Minute);
      E.Str("", "Mfg date", Date, TEXT_ONLY);
    }
  }
  WORD Predefined = FruPredefinedFields(Area);
  // Walks the named fields, not the ones found, so an area that ends early still has all its keys
  // in JSON, with null for the fields it lacks.
  for (WORD i = 0; i < Predefined; i++) {
    if (i < A.FieldCount)
      PrintField(E, Fru, Area, A.pFields[i], FruFieldKey(Area, i), FruFieldLabel(Area, i));
    else
      E.Null(FruFieldKey(Area, i));
  }
  E.BeginList("custom");
  // What follows the named fields is custom, numbered from 1 in text: with 5 named fields and 7
  // found, indexes 5 and 6 become "Custom 1" and "Custom 2". With fewer fields than names the loop
  // does not run and JSON has an empty list.
  for (WORD i = Predefined; i < A.FieldCount; i++) {
    char Label[24];
    snprintf(Label, sizeof Label, "Custom %u", (unsigned)(i - Predefined + 1));
    PrintField(E, Fru, Area, A.pFields[i], "", Label);
  }
  E.EndList();
#if BUILD_HAS(BUILDS_WITH_JSON)
  // Must come after EndList, so that "pad" is a member of the area and not an element of "custom".
  AreaPad(E, Fru, A);
#endif
  AreaWarnings(E, Fru, Area);
  E.EndObject();
}

void PrintPowerSupply(Emitter &E, const FruPowerSupply_T &P) {
  E.Num("overall_capacity_w", "Overall capacity", P.OverallCapacity, "W");
  // 0xFFFF stands for no value: the text says so after the number, while JSON shows 65535 and
  // leaves the test to its reader.
  E.Num("peak_va", "Peak VA", P.PeakVa, P.PeakVa == 0xFFFF ? "(not specified)" : "VA");
  E.Num("inrush_current_a", "Inrush current", P.InrushCurrent, "A");
  E.Num("inrush_interval_ms", "Inrush interval", P.InrushInterval, "ms");
  E.Num("input1_low_10mv", "Input 1 low", P.LowInput1, "x 10 mV");
  E.Num("input1_high_10mv", "Input 1 high", P.HighInput1, "x 10 mV");
  E.Num("input2_low_10mv", "Input 2 low", P.LowInput2, "x 10 mV");
  E.Num("input2_high_10mv", "Input 2 high", P.HighInput2, "x 10 mV");
  E.Num("frequency_low_hz", "Frequency low", P.LowFrequency, "Hz");
  E.Num("frequency_high_hz", "Frequency high", P.HighFrequency, "Hz");
  E.Num("dropout_tolerance_ms", "Dropout tolerance", P.DropoutTolerance, "ms");
  // Each flag is one bit of the same byte; converting to bool turns any nonzero result of the
  // mask, such as 0x08, into true.
  E.Bool("predictive_fail", "Predictive fail", P.Flags & 0x01);
  E.Bool("power_factor_correction", "Power factor corr.", P.Flags & 0x02);
  E.Bool("autoswitch", "Autoswitch", P.Flags & 0x04);
  E.Bool("hot_swap", "Hot swap", P.Flags & 0x08);
  E.Bool("tachometer_polarity", "Tach. pulses/pol.", P.Flags & 0x10);
  E.Num("hold_up_time_s", "Hold-up time", P.HoldUpTime, "s");
  E.Num("peak_wattage_w", "Peak wattage", P.PeakWattage, "W");
  E.Num("combined_voltage1", "Combined voltage 1", P.CombinedVoltage1,
        "(0 12V, 1 -12V, 2 5V, 3 3.3V)");
  E.Num("combined_voltage2", "Combined voltage 2", P.CombinedVoltage2,
        "(0 12V, 1 -12V, 2 5V, 3 3.3V)");
  E.Num("combined_wattage_w", "Combined wattage", P.CombinedWattage, "W");
  E.Num("tachometer_threshold_rps", "Tach. threshold", P.TachometerThreshold, "RPS");
}

void PrintDcRecord(Emitter &E, BYTE Type, const FruDcRecord_T &D) {
  // Output and load records share one layout, but the two voltages after the nominal one are
  // deviations in an output record and limits in a load record. This flag picks their keys and
  // labels.
  bool Output = FruIsDcOutput(Type);
  E.Num("output", "Output number", D.Output);
  if (Output)
    E.Bool("standby", "Standby", D.Standby);
  // A unit of 1 mA is the plain case and is not mentioned.
  if (D.CurrentUnit != 1)
    E.Num("current_unit_ma", "Current unit", D.CurrentUnit, "mA");
  E.SignedNum("nominal_10mv", "Nominal voltage", D.Nominal, "x 10 mV");
  E.SignedNum(Output ? "max_negative_deviation_10mv" : "min_voltage_10mv",
              Output ? "Max neg. deviation" : "Min voltage", D.Voltage2, "x 10 mV");
  E.SignedNum(Output ? "max_positive_deviation_10mv" : "max_voltage_10mv",
              Output ? "Max pos. deviation" : "Max voltage", D.Voltage3, "x 10 mV");
  E.Num("ripple_noise_mv", "Ripple and noise", D.RippleNoise, "mV");
  // The raw count is scaled to mA, so the keys mean the same for every record type: a count of 250
  // in units of 100 mA prints 25000. The widening cast comes before the multiplication because the
  // product can pass 16 bits.
  E.Num("min_current_ma", "Min current", (unsigned long)D.MinCurrent * D.CurrentUnit, "mA");
  E.Num("max_current_ma", "Max current", (unsigned long)D.MaxCurrent * D.CurrentUnit, "mA");
}

/* What the record's type says about its data; records too short for their
   type show their bytes only, longer ones their standard fields and the
   bytes past them. */
void PrintRecordContents(Emitter &E, const FruImage_T &Fru, const FruRecord_T &R) {
  const BYTE *pData = Fru.pImage + R.Offset + FRU_MR_HEADER_SIZE;
  FruPowerSupply_T Power;
  FruDcRecord_T Dc;
  FruCompatibility_T Compat;
  if (R.Type == FRU_MR_POWER_SUPPLY && FruDecodePowerSupply(pData, R.Length, &Power)) {
    PrintPowerSupply(E, Power);
  } else if (FruDecodeDcRecord(R.Type, pData, R.Length, &Dc)) {
    PrintDcRecord(E, R.Type, Dc);
  } else if (R.Type == FRU_MR_MANAGEMENT_ACCESS && R.Length >= 1) {
    const char *pName = FruManagementAccessName(pData[0]);
    E.Num("subtype", "Subrecord type", pData[0], pName != NULL ? pName : "(reserved)");
    // Subtype 7 has its value shown as bytes; the others are shown as text. Both use the key
    // "value", so a script has to look at the subtype to tell them apart.
    if (pData[0] == 7) {
      E.Hex("value", "Value", pData + 1, R.Length - 1u);
    } else {
      char Text[TEXT_VALUE * 2];
      DWORD n = 0;
      // Starts at 1 to skip the subtype byte and converts one byte per call, with n tracking the
      // end of the text so far. The bound stops the loop while there is still room for a character
      // and the terminator.
      for (DWORD i = 1; i < R.Length && n + 2 < sizeof Text; i++)
        n += FruFieldText(pData + i, 1, FRU_TYPE_TEXT, 0, Text + n, (DWORD)(sizeof Text - n));
      Text[n] = 0;
      E.Str("value", "Value", Text);
    }
  } else if ((R.Type == FRU_MR_BASE_COMPATIBILITY || R.Type == FRU_MR_EXTENDED_COMPATIBILITY) &&
             FruDecodeCompatibility(pData, R.Length, R.Offset + FRU_MR_HEADER_SIZE, &Compat)) {
    E.HexNum("manufacturer_id", "Manufacturer ID", Compat.ManufacturerId, 6);
    E.HexNum("entity_id", "Entity ID", Compat.EntityId, 2);
    E.HexNum("compatibility_base", "Compatibility base", Compat.CompatibilityBase, 2);
    E.HexNum("code_start", "Code start", Compat.CodeStart, 2);
    E.Hex("code_range_mask", "Code range mask", Fru.pImage + Compat.MaskOffset, Compat.MaskLength);
  } else if (R.Type >= FRU_MR_OEM_FIRST && R.Length >= 3) {
    E.HexNum("manufacturer_id", "Manufacturer ID", FruManufacturerId(pData), 6);
    E.Hex("oem_data", "OEM data", pData + 3, R.Length - 3u);
  }
  BYTE Extra = FruRecordExtra(R.Type, R.Length);
  // The extra bytes are the tail of the data: a power supply record of 28 bytes has 4, starting at
  // pData + 24.
  if (Extra != 0)
    E.Hex("extra_data", "Extra data", pData + R.Length - Extra, Extra);
}

// Loops over the records the parser kept, so a chain that gave none still prints its heading and,
// in JSON, an empty list.
void PrintMultiRecords(Emitter &E, const FruImage_T &Fru) {
  const FruArea_T &A = Fru.Areas[FRU_AREA_MULTIRECORD];
  char Heading[96];
  AreaHeading(A, FRU_AREA_MULTIRECORD, Heading, sizeof Heading);
  E.BeginObject(FruAreaKey(FRU_AREA_MULTIRECORD), Heading);
  AreaPlace(E, A, false);
  E.BeginList("records");
  for (WORD i = 0; i < Fru.RecordCount; i++) {
    const FruRecord_T &R = Fru.pRecords[i];
    // Heading can be reused because BeginObject has already printed the area's heading. Text
    // counts records from 1, while JSON readers index the list from 0.
    snprintf(Heading, sizeof Heading, "Record %u at 0x%04lX: %s (type 0x%02X)", (unsigned)(i + 1),
             (unsigned long)R.Offset, FruRecordTypeName(R.Type), (unsigned)R.Type);
    E.BeginElement(Heading);
    E.Num("offset", "", R.Offset, "", JSON_ONLY);
    E.Num("type", "", R.Type, "", JSON_ONLY);
    E.Str("type_name", "", FruRecordTypeName(R.Type), JSON_ONLY);
    // The format byte holds two things: the version in its low four bits and the end-of-list mark
    // in its top bit.
    E.Num("format_version", "Format version", R.Format & 0x0F);
    E.Bool("end_of_list", "End of list", (R.Format & 0x80) != 0);
    E.Num("length", "Data length", R.Length, "bytes");
    E.HexNum("header_checksum", "Header checksum", R.HeaderChecksum, 2);
    E.HexNum("data_checksum", "Data checksum", R.DataChecksum, 2);
    E.Bool("data_checksum_ok", "Data checksum ok", R.DataOk);
    E.Hex("data", "Data", Fru.pImage + R.Offset + FRU_MR_HEADER_SIZE, R.Length);
    PrintRecordContents(E, Fru, R);
    E.EndObject();
  }
  E.EndList();
  E.EndObject();
}

void PrintProblems(Emitter &E, const FruImage_T &Fru) {
  // As with warnings, the count may exceed what is stored; Kept bounds the loops, and the full
  // count is printed beside them.
  WORD Kept = Fru.ProblemCount < FRU_MAX_PROBLEMS ? Fru.ProblemCount : (WORD)FRU_MAX_PROBLEMS;
  if (E.Json()) {
    E.Bool("valid", "", Fru.ProblemCount == 0);
    E.BeginList("problems");
    for (WORD i = 0; i < Kept; i++)
      Finding(E, Fru.Problems[i].Offset, Fru.Problems[i].Text);
    E.EndList();
    // The full count, which can be larger than the length of the list above it.
    E.Num("problem_count", "", Fru.ProblemCount);
    AreaWarnings(E, Fru, FRU_AREA_COUNT);
    E.Num("warning_count", "", Fru.WarningCount);
    return;
  }
  E.Indent();
  if (Fru.ProblemCount == 0) {
    printf("No problems found\n");
  } else {
    printf("Problems (%u):\n", (unsigned)Fru.ProblemCount);
    for (WORD i = 0; i < Kept; i++) {
      E.Indent();
      printf("  0x%04lX: %s\n", (unsigned long)Fru.Problems[i].Offset, Fru.Problems[i].Text);
    }
    if (Fru.ProblemCount > Kept) {
      E.Indent();
      printf("  (%u more not shown)\n", (unsigned)(Fru.ProblemCount - Kept));
    }
  }
  if (Fru.WarningCount != 0) {
    E.Indent();
    printf("Warnings: %u, each under its area; they do not stop a write\n",
           (unsigned)Fru.WarningCount);
  }
}

/* The image's items, inside the document's braces for JSON. */
INT16 PrintItems(Emitter &E, const BYTE *pImage, DWORD Size) {
  FruImage_T Fru;
  INT16 Ok = FruParse(pImage, Size, &Fru);
  char Heading[96];
  snprintf(Heading, sizeof Heading, "FRU image: %lu bytes", (unsigned long)Size);
  if (!E.Json()) {
    E.Indent();
    printf("%s\n", Heading);
    // Puts everything else under the heading line. It is not lowered again, as the emitter is not
    // used for text after this.
    E.Depth++;
  }
  E.Num("size", "", Size, "", JSON_ONLY);
  if (Fru.HasHeader) {
    E.BeginObject("header", "Common header");
    E.Num("format_version", "Format version", Fru.HeaderVersion & 0x0F);
    // JSON lists each area's start, or null if absent. Text prints nothing in this loop, because
    // the areas' own headings show the offsets.
    for (INT16 i = 0; i < FRU_AREA_COUNT; i++) {
      if (Fru.Areas[i].Present)
        E.Num(FruAreaKey(i), "", Fru.Areas[i].Start, "", JSON_ONLY);
      else
        E.Null(FruAreaKey(i));
    }
    E.EndObject();
    const FruArea_T &Internal = Fru.Areas[FRU_AREA_INTERNAL_USE];
    if (Internal.Present) {
      AreaHeading(Internal, FRU_AREA_INTERNAL_USE, Heading, sizeof Heading);
      E.BeginObject(FruAreaKey(FRU_AREA_INTERNAL_USE), Heading);
      AreaPlace(E, Internal, true, true);
      // The first byte is the version printed above, so the data is one shorter than the area:
      // Start 8 and End 80 give 71 bytes from offset 9.
      if (Internal.Usable)
        E.Hex("data", "Data", pImage + Internal.Start + 1, Internal.End - Internal.Start - 1);
      AreaWarnings(E, Fru, FRU_AREA_INTERNAL_USE);
      E.EndObject();
    } else {
      E.Null(FruAreaKey(FRU_AREA_INTERNAL_USE));
    }
    for (INT16 i = FRU_AREA_CHASSIS; i <= FRU_AREA_PRODUCT; i++) {
      if (Fru.Areas[i].Present)
        PrintInfoArea(E, Fru, i);
      else
        E.Null(FruAreaKey(i));
    }
    if (Fru.Areas[FRU_AREA_MULTIRECORD].Present)
      PrintMultiRecords(E, Fru);
    else
      E.Null(FruAreaKey(FRU_AREA_MULTIRECORD));
  }
  PrintProblems(E, Fru);
  // Comes after the last print, since the field and record pointers are used up to there.
  FruImageFree(&Fru);
  return Ok;
}

} // namespace

INT16 PrintFruImage(const BYTE *pImage, DWORD Size, INT16 Format) {
  Emitter E;
  E.Format = Format;
  E.Begin();
  INT16 Ok = PrintItems(E, pImage, Size);
  E.Finish();
  return Ok;
}

// Depth 1 and First[1] stand in for the Open call that PrintFruImage makes through Begin. The
// caller must already have written the opening brace, and a comma too if members precede these, as
// the first key here brings none.
INT16 PrintFruJsonMembers(const BYTE *pImage, DWORD Size) {
  Emitter E;
  E.Format = FRU_PRINT_JSON;
  E.Depth = 1;
  E.First[1] = true;
  return PrintItems(E, pImage, Size);
}
