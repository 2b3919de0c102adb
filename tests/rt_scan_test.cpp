// The pre-OS builds' "%x" conversion, against the Linux C library's sscanf.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include "rt/rt_scan.h"

namespace {

// Gives RtVsscanf the call form of sscanf, so both can be called with the same arguments.
int OurSscanf(const char *text, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int count = RtVsscanf(text, format, args);
  va_end(args);
  return count;
}

// Covers leading blanks, signs, a prefix with no digit after it, empty input and values too large
// for the type, with either sign.
const char *const kTexts[] = {"ca2",
                              "  CA3",
                              "0x1f",
                              "0X1F",
                              " -1",
                              "+10",
                              "0x",
                              "0xg",
                              "x1",
                              "",
                              "  ",
                              "-",
                              "g",
                              "1g",
                              "0",
                              "00x5",
                              "\t\n7",
                              "-0x2",
                              "FF FF",
                              "ffffffffffffffffff",
                              "-ffffffffffffffffff",
                              "100000000",
                              "0x0000000000000000000000000001"};

TEST(RtScan, LongHexLikeTheCLibrary) {
  for (const char *text : kTexts) {
    SCOPED_TRACE(std::string("[") + text + "]");
    // Both start with the same value, so when nothing converts, the comparison also shows that the
    // variable was left alone.
    unsigned long ours = 12345, libc = 12345;
    EXPECT_EQ(OurSscanf(text, "%lx", &ours), sscanf(text, "%lx", &libc));
    EXPECT_EQ(ours, libc);
  }
}

TEST(RtScan, IntAndShortHexLikeTheCLibrary) {
  for (const char *text : kTexts) {
    SCOPED_TRACE(std::string("[") + text + "]");
    // The narrower types show what happens to upper bits: "100000000" is 2^32, one more than a
    // 32-bit unsigned int holds.
    unsigned int ours = 777, libc = 777;
    unsigned short oursShort = 7, libcShort = 7;
    EXPECT_EQ(OurSscanf(text, "%x", &ours), sscanf(text, "%x", &libc));
    EXPECT_EQ(ours, libc);
    EXPECT_EQ(OurSscanf(text, "%hx", &oursShort), sscanf(text, "%hx", &libcShort));
    EXPECT_EQ(oursShort, libcShort);
  }
}

TEST(RtScan, TwoValuesAndLiterals) {
  unsigned int a = 0, b = 0;
  EXPECT_EQ(OurSscanf(" ca2-ca3", "%x-%x", &a, &b), 2);
  EXPECT_EQ(a, 0xCA2u);
  EXPECT_EQ(b, 0xCA3u);
  // The ':' does not match the literal '-', so scanning stops after the first value and the count
  // is 1.
  EXPECT_EQ(OurSscanf("ca2:ca3", "%x-%x", &a, &b), 1);
}

// What the tool relies on: a port above FFFF is never taken for a small one.
TEST(RtScan, OverflowSaturatesAndEndStopsAtTheFirstOtherCharacter) {
  unsigned long value = 0;
  const char *end = nullptr;
  // These are 20 hex digits. Keeping only the low 64 bits would give 0xCA2, a valid-looking port,
  // so the value must stick at the maximum. The remaining digits are still consumed, which leaves
  // end at the terminator.
  ASSERT_EQ(RtScanHex("10000000000000000CA2", &value, &end), 1);
  EXPECT_EQ(value, ~0UL);
  EXPECT_EQ(*end, 0);
  // The blank and the 0x prefix are skipped, and end is left on the comma for the caller to judge.
  ASSERT_EQ(RtScanHex(" 0xCA2,", &value, &end), 1);
  EXPECT_EQ(value, 0xCA2UL);
  EXPECT_EQ(*end, ',');
}

} // namespace
