// --apply, --from and --repair in a run: the description read and judged
// before anything is sent, applied to (or made into) the image, its changes
// and the mended checksums handed to the run's report.
#include "fru/descriptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fru/description.h"
#include "fru/description_parts.h"
#include "fru/fru_repair.h"
#include "platform/calendar.h"
#include "reports/reasons.h"
#include "reports/run_report.h"

namespace {

using description::Description;
using description::Error;

struct Run {
  std::string apply, from; // the files; empty: not given
  bool repair = false, dryRun = false;
  Description desc;
  std::vector<BYTE> built;
};
Run m_Run;

const char *Option() { return m_Run.apply.empty() ? "--from" : "--apply"; }
const std::string &FileName() { return m_Run.apply.empty() ? m_Run.from : m_Run.apply; }

/* "vudarido: --apply rack.yaml:12:9: board.serial: ..." */
void ReportRefused(const Error &E) {
  std::string Where = FileName() == "-" ? "standard input" : FileName();
  if (E.place.line != 0)
    Where += ":" + std::to_string(E.place.line) + ":" + std::to_string(E.place.column);
  if (!E.place.path.empty())
    Where += ": " + E.place.path;
  ReportFailure(ReasonOf(REASON_DESCRIPTION), "%s %s: %s; nothing is written", Option(),
                Where.c_str(), E.text.c_str());
}

bool ReadAll(const std::string &Name, std::string *pText) {
  FILE *f = Name == "-" ? stdin : fopen(Name.c_str(), "rb");
  if (f == nullptr) {
    ReportFailure(ReasonWithErrno(REASON_FILE_OPEN, errno), "%s %s: cannot be read: %s", Option(),
                  Name.c_str(), strerror(errno));
    return false;
  }
  char Buffer[4096];
  size_t n;
  while ((n = fread(Buffer, 1, sizeof Buffer, f)) > 0 && pText->size() <= (1u << 20))
    pText->append(Buffer, n);
  bool Failed = ferror(f) != 0;
  int Errno = errno;
  if (f != stdin)
    fclose(f);
  if (Failed)
    ReportFailure(ReasonWithErrno(REASON_FILE_READ, Errno), "%s %s: cannot be read: %s", Option(),
                  Name.c_str(), strerror(Errno));
  return !Failed;
}

// ---- The changes, as the report lists them ----

std::string FieldText(const FruImage_T &F, INT16 Area, const FruField_T &Field) {
  char Text[256];
  BYTE Language = FruFieldLanguage(&F, Area);
  FruFieldText(F.pImage + Field.Offset + 1, Field.Length, Field.Type, Language, Text, sizeof Text);
  std::string Out = Text;
  const char *Encoding = FruEncodingName(Field.Type, Language);
  if (strcmp(Encoding, "text") != 0 && strcmp(Encoding, "unicode") != 0)
    Out += std::string(" [") + Encoding + "]";
  return Out;
}

void Change(const std::string &Name, const std::string *pOld, const std::string *pNew) {
  if (pOld == nullptr ? pNew == nullptr : pNew != nullptr && *pOld == *pNew)
    return;
  RunReportChange(Name.c_str(), pOld != nullptr ? pOld->c_str() : nullptr,
                  pNew != nullptr ? pNew->c_str() : nullptr);
}
void Change(const std::string &Name, const std::string &Old, const std::string &New) {
  Change(Name, &Old, &New);
}

std::string Placement(const FruArea_T &A) {
  return "at " + std::to_string(A.Start) + ", " + std::to_string(A.End - A.Start) + " bytes";
}

std::string RecordText(const FruImage_T &F, const FruRecord_T &R) {
  char Type[16];
  snprintf(Type, sizeof Type, "type 0x%02X: ", R.Type);
  return Type + description::HexOf(F.pImage + R.Offset + FRU_MR_HEADER_SIZE, R.Length);
}

// Each field, area and record whose value differs between the two images,
// in the order they lie in the document.
void ReportChanges(const BYTE *pOld, DWORD OldSize, const BYTE *pNew, DWORD NewSize) {
  FruImage_T O, N;
  (void)FruParse(pOld, OldSize, &O);
  (void)FruParse(pNew, NewSize, &N);
  for (INT16 i = 0; i < FRU_AREA_COUNT; i++) {
    const FruArea_T &A = O.Areas[i], &B = N.Areas[i];
    std::string Key = FruAreaKey(i);
    std::string Was = Placement(A), Is = Placement(B);
    Change(Key, A.Present ? &Was : nullptr, B.Present ? &Is : nullptr);
    if (!A.Usable || !B.Usable)
      continue;
    if (i == FRU_AREA_INTERNAL_USE) {
      Change(Key + ".data", description::HexOf(O.pImage + A.Start, A.End - A.Start),
             description::HexOf(N.pImage + B.Start, B.End - B.Start));
    } else if (i == FRU_AREA_MULTIRECORD) {
      for (WORD r = 0; r < O.RecordCount || r < N.RecordCount; r++) {
        std::string Old = r < O.RecordCount ? RecordText(O, O.pRecords[r]) : "";
        std::string New = r < N.RecordCount ? RecordText(N, N.pRecords[r]) : "";
        Change("multirecord.records[" + std::to_string(r) + "]", r < O.RecordCount ? &Old : nullptr,
               r < N.RecordCount ? &New : nullptr);
      }
    } else {
      if (i == FRU_AREA_CHASSIS)
        Change("chassis.type", std::to_string(A.ChassisType), std::to_string(B.ChassisType));
      else
        Change(Key + ".language", std::to_string(A.Language), std::to_string(B.Language));
      if (i == FRU_AREA_BOARD)
        Change("board.mfg_minutes", std::to_string(A.MfgMinutes), std::to_string(B.MfgMinutes));
      WORD Predefined = FruPredefinedFields(i);
      for (WORD f = 0; f < A.FieldCount || f < B.FieldCount; f++) {
        std::string Name = f < Predefined ? Key + "." + FruFieldKey(i, f)
                                          : Key + ".custom." + std::to_string(f - Predefined + 1);
        std::string Old = f < A.FieldCount ? FieldText(O, i, A.pFields[f]) : "";
        std::string New = f < B.FieldCount ? FieldText(N, i, B.pFields[f]) : "";
        Change(Name, f < A.FieldCount ? &Old : nullptr, f < B.FieldCount ? &New : nullptr);
      }
    }
  }
  FruImageFree(&O);
  FruImageFree(&N);
}

} // namespace

void DescriptionsReset(void) { m_Run = Run(); }

void DescriptionsSet(const char *pApply, const char *pFrom, BOOL Repair, BOOL DryRun) {
  m_Run.apply = pApply != nullptr ? pApply : "";
  m_Run.from = pFrom != nullptr ? pFrom : "";
  m_Run.repair = Repair != 0;
  m_Run.dryRun = DryRun != 0;
}

INT16 DescriptionsPrepare(void) {
  if (FileName().empty())
    return 1;
  std::string Text;
  if (!ReadAll(FileName(), &Text))
    return 0;
  Error E;
  if (!description::DescriptionRead(Text.data(), Text.size(), &m_Run.desc, &E)) {
    ReportRefused(E);
    return 0;
  }
  return 1;
}

BOOL DescriptionsEditing(void) { return m_Run.repair || !m_Run.apply.empty(); }
BOOL DescriptionsBuilding(void) { return !m_Run.from.empty(); }

const char *DescriptionsFromName(void) {
  static std::string Name;
  Name = "--from " + (m_Run.from == "-" ? std::string("standard input") : m_Run.from);
  return Name.c_str();
}

INT16 DescriptionsEdit(const BYTE *pIn, DWORD InSize, DWORD Capacity, BYTE *pOut, DWORD *pOutSize,
                       BOOL *pCheckFailed) {
  std::vector<BYTE> Image(pIn, pIn + InSize);
  *pCheckFailed = 0;
  *pOutSize = 0;
  if (m_Run.repair) {
    std::vector<description::Mended> List;
    std::string Why;
    if (!description::RepairChecksums(&Image, &List, &Why)) {
      ReportFailure(ReasonOf(REASON_DESCRIPTION), "--repair: %s; nothing is written", Why.c_str());
      *pCheckFailed = 1;
      return 0;
    }
    for (const auto &M : List) {
      char Old[8], New[8];
      snprintf(Old, sizeof Old, "0x%02X", M.old);
      snprintf(New, sizeof New, "0x%02X", M.now);
      if (!m_Run.dryRun)
        ReportNote("--repair: %s at 0x%04X: %s -> %s", M.what.c_str(), (unsigned)M.offset, Old,
                   New);
      RunReportChange(M.what.c_str(), Old, New);
    }
    if (List.empty())
      ReportNote("--repair: every checksum holds already");
  }
  if (!m_Run.apply.empty()) {
    std::vector<BYTE> Applied;
    Error E;
    description::Base On{Image.data(), (DWORD)Image.size()};
    if (!description::DescriptionBuild(m_Run.desc, On, Capacity, 0, PlatformCalendarSeconds(),
                                       &Applied, &E)) {
      ReportRefused(E);
      *pCheckFailed = E.place.path.empty() && E.text.find("format check") != std::string::npos;
      return 0;
    }
    ReportChanges(Image.data(), (DWORD)Image.size(), Applied.data(), (DWORD)Applied.size());
    if (Applied == Image)
      ReportNote("--apply %s: the FRU holds what it describes already",
                 m_Run.apply == "-" ? "standard input" : m_Run.apply.c_str());
    Image = Applied;
  }
  if (Image.size() > Capacity) {
    ReportFailure(ReasonOf(REASON_IMAGE_TOO_LARGE),
                  "the image would take %lu bytes, the FRU area holds %lu",
                  (unsigned long)Image.size(), (unsigned long)Capacity);
    return 0;
  }
  memcpy(pOut, Image.data(), Image.size());
  *pOutSize = (DWORD)Image.size();
  return 1;
}

const BYTE *DescriptionsBuild(DWORD AreaSize, DWORD SizeWanted, DWORD *pSize) {
  Error E;
  description::Base Nothing;
  DWORD Fixed = AreaSize != 0 ? AreaSize : SizeWanted;
  DWORD Capacity = AreaSize != 0 ? AreaSize : 0xFFFF;
  *pSize = 0;
  if (!description::DescriptionBuild(m_Run.desc, Nothing, Capacity, Fixed,
                                     PlatformCalendarSeconds(), &m_Run.built, &E)) {
    ReportRefused(E);
    return nullptr;
  }
  *pSize = (DWORD)m_Run.built.size();
  return m_Run.built.data();
}
