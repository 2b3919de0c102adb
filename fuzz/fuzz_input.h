// What every fuzz target shares: reading a structured case out of the fuzzer's
// bytes, and ending the process on a broken invariant so that libFuzzer keeps
// the input.
#ifndef VUDARIDO_FUZZ_INPUT_H
#define VUDARIDO_FUZZ_INPUT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

// Reads the input from the front, in the order the target documents; past
// the end every read gives zeros, so every input is a complete case and a
// seed can be written by hand field after field.
class Input {
public:
  Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t Word() { // least significant byte first
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  bool Bit() { return (Byte() & 1) != 0; }
  std::vector<uint8_t> Bytes(size_t count) {
    std::vector<uint8_t> out;
    while (count-- > 0 && pos_ < size_)
      out.push_back(data_[pos_++]);
    return out;
  }
  std::vector<uint8_t> Rest() { return Bytes(size_ - pos_); }
  bool Exhausted() const { return pos_ >= size_; }

private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

// Where a broken invariant is told: standard error, or a copy of it that a
// target keeps while it catches the tool's own standard error.
inline int g_reportFd = 2;

// A broken invariant: says which and aborts, which libFuzzer reports as a
// crash and saves the input for.
[[noreturn]] inline void Broken(const char *file, int line, const char *what) {
  dprintf(g_reportFd, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

} // namespace fuzz

#define FUZZ_REQUIRE(cond)                                                                         \
  do {                                                                                             \
    if (!(cond))                                                                                   \
      ::fuzz::Broken(__FILE__, __LINE__, #cond);                                                   \
  } while (0)

#endif
