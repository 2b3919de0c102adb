// The pure parts of the DOS platform layer: the seconds clock over the BIOS
// tick count, the command tail, and the names DOS takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_names.h"

namespace {

constexpr double kTickSeconds = 86400.0 / DOS_TICKS_PER_DAY;

// Ticks of a wait of 5 seconds that begins at the reading Start: the clock
// is read once per tick from there, as the KCS waits poll it.
uint32_t WaitTicks(uint32_t Start) {
  DosClock_T Clock{};
  uint32_t Goal = DosClockSeconds(&Clock, Start % DOS_TICKS_PER_DAY) + 5;
  for (uint32_t t = Start + 1;; t++)
    if (DosClockSeconds(&Clock, t % DOS_TICKS_PER_DAY) >= Goal)
      return t - Start;
}

TEST(DosClock, CountsWholeSecondsAndGoesOnPastMidnight) {
  DosClock_T Clock{};
  EXPECT_EQ(DosClockSeconds(&Clock, 0), 0u);
  EXPECT_EQ(DosClockSeconds(&Clock, 18), 0u); // 0.989 s
  EXPECT_EQ(DosClockSeconds(&Clock, 19), 1u); // 1.044 s
  EXPECT_EQ(DosClockSeconds(&Clock, DOS_TICKS_PER_DAY - 1), 86399u);
  EXPECT_EQ(DosClockSeconds(&Clock, 0), 86400u); // midnight: the count starts again
  EXPECT_EQ(DosClockSeconds(&Clock, 19), 86401u);
}

TEST(DosClock, AWaitOfFiveLastsFourToFiveSecondsToWithinATickAcrossMidnight) {
  // Every start tick from 30 s before midnight to 30 s after. The wait
  // begins somewhere in its start tick and ends when the count reaches the
  // tick it returns: its real length lies between Ticks - 1 and Ticks.
  for (uint32_t Start = DOS_TICKS_PER_DAY - 550; Start < DOS_TICKS_PER_DAY + 550; Start++) {
    SCOPED_TRACE(Start);
    uint32_t Ticks = WaitTicks(Start);
    EXPECT_GT((Ticks - 1) * kTickSeconds, 4.0 - kTickSeconds);
    EXPECT_LE(Ticks * kTickSeconds, 5.0 + kTickSeconds);
  }
}

std::vector<std::string> Split(const std::string &Tail) {
  unsigned char Psp[128] = {};
  char Text[128];
  char *Argv[8];
  char Program[] = "VUDARIDO";
  Psp[0] = (unsigned char)Tail.size();
  memcpy(Psp + 1, Tail.data(), Tail.size());
  Psp[1 + Tail.size()] = '\r';
  int Argc = DosSplitCommandTail(Psp, Text, Argv, 8, Program);
  EXPECT_EQ(Argv[Argc], nullptr);
  return std::vector<std::string>(Argv + 1, Argv + Argc);
}

TEST(DosCommandTail, SplitsAtBlanksAndKeepsQuotedBlanks) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Split(""), V{});
  EXPECT_EQ(Split("   "), V{});
  EXPECT_EQ(Split(" /I IMAGE.BIN\t-o  OUT.BIN "), (V{"/I", "IMAGE.BIN", "-o", "OUT.BIN"}));
  EXPECT_EQ(Split("-i \"A B\" x"), (V{"-i", "A B", "x"}));
  EXPECT_EQ(Split("-p1 CA4"), (V{"-p1", "CA4"}));
  // No more arguments than the vector holds (7 places, the program's and
  // the terminating null among them).
  EXPECT_EQ(Split("1 2 3 4 5 6 7 8 9"), (V{"1", "2", "3", "4", "5", "6"}));
}

TEST(DosNames, TakesWhatDosTakesAndRefusesWhatItWouldCut) {
  const struct {
    const char *Path;
    int Valid;
  } Cases[] = {
      {"IMAGE.BIN", 1},
      {"image.bin", 1},
      {"A", 1},
      {"ABCDEFGH.IJK", 1},
      {"C:SAVE.BIN", 1},
      {"C:\\FRU\\SAVE.BIN", 1},
      {"..\\SAVE.BIN", 1},
      {"DIR/SUB/X.Y", 1},
      {"NAME.", 1},
      {"ABCDEFGHI.BIN", 0},
      {"IMAGE.BINS", 0},
      {"A.B.C", 0},
      {"MY FILE.BIN", 0},
      {"A+B.BIN", 0},
      {"A?.BIN", 0},
      {"", 0},
      {"DIR\\", 0},
      {".BIN", 0},
      {"LONGDIRNAME\\A.BIN", 0},
  };
  for (const auto &c : Cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(DosPathValid(c.Path), c.Valid);
  }
}

TEST(DosNames, DirectoryPartEndsAtTheLastSeparatorOrTheDrive) {
  EXPECT_EQ(DosDirectoryLength("SAVE.BIN"), 0u);
  EXPECT_EQ(DosDirectoryLength("C:SAVE.BIN"), 2u);
  EXPECT_EQ(DosDirectoryLength("C:\\FRU\\SAVE.BIN"), 7u);
  EXPECT_EQ(DosDirectoryLength("FRU/SAVE.BIN"), 4u);
}

} // namespace

TEST(DosNames, SaveNamesKeepTheDirectoryAndExtensionIn83Form) {
  struct Case {
    const char *path;
    char which;
    const char *name; // null: does not fit
  } cases[] = {
      {"SAVE.BIN", 'N', "SAVE~N.BIN"},
      {"C:\\FRU\\BACKUP01.BIN", 'O', "C:\\FRU\\BACKUP~O.BIN"},
      {"A:AREA", 'N', "A:AREA~N"},
      {"FRU/LONGNAME.B", 'O', "FRU/LONGNA~O.B"},
  };
  for (const Case &c : cases) {
    char name[80];
    ASSERT_EQ(DosDerivedName(c.path, c.which, name, sizeof name), 1) << c.path;
    EXPECT_STREQ(name, c.name);
  }
  char small[10];
  EXPECT_EQ(DosDerivedName("C:\\SAVE.BIN", 'N', small, sizeof small), 0);
}
