// The pre-OS builds' heap over one block, and their string functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "rt/rt_heap.h"
#include "rt/rt_string.h"

namespace {

class RtHeap : public ::testing::Test {
protected:
  // The 64 spare bytes leave room for a start moved by misalign. The 0xA5 filling keeps the heap
  // from passing by luck on zeroed memory. Pointers from an earlier Start must not be used after
  // this.
  void Start(size_t size, size_t misalign = 0) {
    block_.assign(size + 64, 0xA5);
    RtHeapInit(&heap_, block_.data() + misalign, size);
  }
  // The bounds are those of the whole vector, spare bytes included.
  bool Inside(const void *p, size_t size) const {
    auto *b = static_cast<const unsigned char *>(p);
    return b >= block_.data() && b + size <= block_.data() + block_.size();
  }
  std::vector<unsigned char> block_;
  RtHeap_T heap_;
};

TEST_F(RtHeap, AllocationsAreAlignedDisjointAndInsideTheBlock) {
  // The block starts 3 bytes off, so the heap has to align by itself.
  Start(4096, 3);
  std::vector<unsigned char *> blocks;
  for (size_t size : {1, 7, 64, 100, 1000}) {
    auto *p = static_cast<unsigned char *>(RtHeapAlloc(&heap_, size));
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (2 * sizeof(size_t)), 0u);
    EXPECT_TRUE(Inside(p, size));
    // Each block gets its size's low byte, 1000 giving 0xE8, so the five fillings differ and an
    // overlap shows up in the check after the loop.
    memset(p, static_cast<int>(size & 0xFF), size);
    blocks.push_back(p);
  }
  // Writing each block in full left the others intact.
  const size_t sizes[] = {1, 7, 64, 100, 1000};
  for (size_t i = 0; i < blocks.size(); i++)
    for (size_t k = 0; k < sizes[i]; k++)
      ASSERT_EQ(blocks[i][k], static_cast<unsigned char>(sizes[i] & 0xFF)) << i;
  for (auto *p : blocks)
    RtHeapFree(&heap_, p);
  EXPECT_EQ(RtHeapInUse(&heap_), 0u);
}

TEST_F(RtHeap, FreedBlockIsReusedAndNeighboursMerge) {
  Start(1024);
  void *a = RtHeapAlloc(&heap_, 200);
  void *b = RtHeapAlloc(&heap_, 200);
  void *c = RtHeapAlloc(&heap_, 200);
  ASSERT_TRUE(a && b && c);
  // The neighbours a and c are still in use, so this hole stands alone and 150 bytes fit into it.
  RtHeapFree(&heap_, b);
  EXPECT_EQ(RtHeapAlloc(&heap_, 150), b); // first fit takes the hole
  RtHeapFree(&heap_, b);
  // c remains allocated, so the space before it becomes one hole only if a joins b.
  RtHeapFree(&heap_, a);
  // a and b together hold 400 bytes: only merged do they fit this.
  EXPECT_EQ(RtHeapAlloc(&heap_, 380), a);
}

TEST_F(RtHeap, OutOfMemoryIsNullAndLeavesTheHeapUsable) {
  Start(1024);
  EXPECT_EQ(RtHeapAlloc(&heap_, 1024), nullptr); // the header needs room too
  // The largest size_t wraps to a small number if a header or rounding is added unchecked.
  EXPECT_EQ(RtHeapAlloc(&heap_, static_cast<size_t>(-1)), nullptr);
  void *most = RtHeapAlloc(&heap_, 900);
  ASSERT_NE(most, nullptr);
  EXPECT_EQ(RtHeapAlloc(&heap_, 200), nullptr);
  RtHeapFree(&heap_, most);
  // 960 is more than the 900 just freed, so it fits only if that block has merged with the free
  // rest behind it.
  EXPECT_EQ(RtHeapAlloc(&heap_, 960), most); // the whole block is free again
}

TEST_F(RtHeap, CallocZeroesAndRefusesAnOverflowingProduct) {
  Start(2048);
  auto *dirty = static_cast<unsigned char *>(RtHeapAlloc(&heap_, 512));
  ASSERT_NE(dirty, nullptr);
  memset(dirty, 0xFF, 512);
  RtHeapFree(&heap_, dirty);
  auto *p = static_cast<unsigned char *>(RtHeapCalloc(&heap_, 64, 8));
  ASSERT_EQ(p, dirty); // the same bytes, now zero
  for (int i = 0; i < 512; i++)
    ASSERT_EQ(p[i], 0) << i;
  // With 64 bits this is 2^63 + 1 times 2, which wraps to 2; an unchecked product would hand out a
  // tiny block.
  EXPECT_EQ(RtHeapCalloc(&heap_, static_cast<size_t>(-1) / 2 + 2, 2), nullptr);
}

TEST_F(RtHeap, ZeroBytesAndForeignPointers) {
  Start(256);
  void *a = RtHeapAlloc(&heap_, 0);
  void *b = RtHeapAlloc(&heap_, 0);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  // Taken as the reference instead of 0 because a and b are still allocated.
  size_t inUse = RtHeapInUse(&heap_);
  int local = 0;
  RtHeapFree(&heap_, nullptr);
  RtHeapFree(&heap_, &local); // not the heap's: ignored
  EXPECT_EQ(RtHeapInUse(&heap_), inUse);
}

TEST(RtString, BehaveAsTheCLibrary) {
  char buffer[16] = "abcdefgh";
  // Copying upward from the first byte would overwrite 'c' before it is read and give "abababab".
  RtMemmove(buffer + 2, buffer, 6); // overlapping, forward
  EXPECT_STREQ(buffer, "ababcdef");
  RtMemmove(buffer, buffer + 2, 6); // overlapping, backward
  EXPECT_STREQ(buffer, "abcdefef");
  const unsigned char high[] = {0x80}, low[] = {0x01};
  EXPECT_GT(RtMemcmp(high, low, 1), 0); // bytes compare unsigned
  EXPECT_LT(RtStrcmp("ab", "abc"), 0);
  // As signed characters 0x80 would be negative and sort before 'a'.
  EXPECT_GT(RtStrcmp("\x80", "a"), 0);
  EXPECT_EQ(RtStrcmp("same", "same"), 0);
  EXPECT_EQ(RtStrncmp("abcX", "abcY", 3), 0);
  char copy[8];
  EXPECT_EQ(RtStrcpy(copy, "port"), copy);
  EXPECT_STREQ(copy, "port");
  EXPECT_EQ(RtStrlen(""), 0u);
  const char *text = "a/b";
  EXPECT_EQ(RtStrchr(text, '/'), text + 1);
  // The terminator counts as part of the string, so a search for 0 finds it at index 3.
  EXPECT_EQ(RtStrchr(text, 0), text + 3);
  EXPECT_EQ(RtStrchr(text, 'z'), nullptr);
  char filled[4];
  RtMemset(filled, 'x', 3);
  filled[3] = 0;
  EXPECT_STREQ(filled, "xxx");
}

} // namespace
