// The pre-OS builds' printf formatting, against the Linux C library's.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "rt/rt_format.h"

namespace {

// A lambda without captures converts to this plain pointer, so each case carries its arguments
// inside the function and cases with different argument lists fit in one table.
typedef int (*Formatter)(char *buffer, size_t size);

// The format is kept only to name the case in a failure; both functions already contain it.
struct FormatCase {
  const char *format;
  Formatter ours;
  Formatter libc;
};

// Each case runs the same format and arguments through both.
#define FORMAT_CASE(fmt, ...)                                                                      \
  FormatCase {                                                                                     \
    fmt, [](char *b, size_t n) { return RtSnprintf(b, n, fmt, __VA_ARGS__); },                     \
        [](char *b, size_t n) { return snprintf(b, n, fmt, __VA_ARGS__); }                         \
  }

// Some cases are formats that gcc warns about but the C library defines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
const FormatCase kCases[] = {
    // What the tool's lines use.
    FORMAT_CASE("  ERROR: Incorrect usage for %s switch\n\n", "-p1"),
    FORMAT_CASE("0x%03X and 0x%03X", 0xCA2u, 0xCA3u),
    FORMAT_CASE("at offset 0x%04X (%u bytes)", 0x40u, 64u),
    FORMAT_CASE("(offset 0x%04lX)", 0xFFFEUL),
    FORMAT_CASE("\r  %s: %lu of %lu bytes", "Reading FRU area", 4096UL, 65535UL),
    FORMAT_CASE("%s holds %lu bytes, the FRU area %u", "big.bin", 4294967295UL, 65535u),
    FORMAT_CASE("for %d seconds (status 0x%02X)", 5, 0x42u),
    FORMAT_CASE("%s%s%s", "a", "", "c"),
    // Widths, precisions, flags and lengths.
    FORMAT_CASE("[%*d] [%-*d] [%*d]", 6, -42, 6, 42, -4, 7),
    FORMAT_CASE("[%05d] [%-5d] [%+d] [% d] [%+d]", -42, 7, 7, 7, 0),
    FORMAT_CASE("[%.3d] [%8.3d] [%08.3d] [%.0d] [%.0u]", 7, -7, 7, 0, 0u),
    FORMAT_CASE("[%#x] [%#X] [%#o] [%#x] [%o]", 255u, 255u, 8u, 0u, 8u),
    FORMAT_CASE("[%.2s] [%5s] [%-5s] [%.*s] [%c] [%3c]", "abc", "ab", "ab", 1, "xyz", 'q', 'r'),
    FORMAT_CASE("%d %d %ld %ld", 2147483647, -2147483647 - 1, 9223372036854775807L,
                -9223372036854775807L - 1),
    FORMAT_CASE("%llu %llx %lX", 18446744073709551615ULL, 0x123456789ABCDEFULL, 0xFFFFFFFFFUL),
    FORMAT_CASE("%hu %hhu %hd %hhx %zu", 65537u, 257u, 65535, 511u, (size_t)12345),
    FORMAT_CASE("100%% %u%%", 5u),
    FORMAT_CASE("%x %X %lx", 0xdeadbeefu, 0xabcu, 0UL),
};
#pragma GCC diagnostic pop

// The buffers are larger than any text in the table, so this compares complete output; cutting is
// tested separately below.
TEST(RtFormat, SameTextAndCountAsTheCLibrary) {
  for (const FormatCase &c : kCases) {
    SCOPED_TRACE(c.format);
    char ours[256], libc[256];
    int oursCount = c.ours(ours, sizeof ours);
    int libcCount = c.libc(libc, sizeof libc);
    EXPECT_EQ(oursCount, libcCount);
    EXPECT_STREQ(ours, libc);
  }
}

// The count must not depend on the size given, as callers use it to learn that the text was cut.
TEST(RtFormat, CutToTheBufferButCountsTheWholeText) {
  for (const FormatCase &c : kCases) {
    SCOPED_TRACE(c.format);
    // Size 0 may write nothing at all, size 1 only the terminator, and size 5 four characters and
    // the terminator.
    for (size_t size : {size_t(0), size_t(1), size_t(5)}) {
      char ours[8], libc[8];
      memset(ours, 'Z', sizeof ours);
      memset(libc, 'Z', sizeof libc);
      EXPECT_EQ(c.ours(ours, size), c.libc(libc, size));
      // Compares all 8 bytes, not the strings: the 'Z' filling past the given size must be
      // untouched, and with size 0 there is no terminator to stop a string compare.
      EXPECT_EQ(0, memcmp(ours, libc, sizeof ours)) << "size " << size;
    }
  }
}

TEST(RtFormat, NullBufferWithSizeZeroOnlyCounts) {
  // "port" is 4, "=" is 1 and "0CA2" is 4, which makes 9; the terminator is not counted.
  EXPECT_EQ(RtSnprintf(nullptr, 0, "%s=%04X", "port", 0xCA2u), 9);
}

// Appends, since one format may arrive in several calls, and goes by length, not by a terminator.
void CollectPieces(void *context, const char *text, size_t length) {
  static_cast<std::string *>(context)->append(text, length);
}

// Turns variable arguments into the va_list that RtFormat takes, and hands the string through as
// the context that CollectPieces casts back.
int FormatTo(std::string *out, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int count = RtFormat(CollectPieces, out, format, args);
  va_end(args);
  return count;
}

TEST(RtFormat, UnknownConversionStopsWithMinusOne) {
  std::string out;
  // The text before the unknown %q has already been delivered when -1 comes back, so out holds
  // "ab"; the "cd" after it is not delivered.
  EXPECT_EQ(FormatTo(&out, "ab%qcd", 1), -1);
  EXPECT_EQ(out, "ab");
  // Needed because CollectPieces only adds to the string.
  out.clear();
  EXPECT_EQ(FormatTo(&out, "%s and %u", "this", 3u), 10);
  EXPECT_EQ(out, "this and 3");
}

} // namespace
