// Catching what the code under test prints, without flooding the fuzzer's
// own output: standard output and standard error go to memory files for the
// length of a call. Sanitizer reports and broken invariants keep reaching the
// real standard error (fuzz::g_reportFd).
#ifndef VUDARIDO_FUZZ_CAPTURE_H
#define VUDARIDO_FUZZ_CAPTURE_H

#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_input.h"

namespace fuzz {

class Capture {
public:
  // Call once, from LLVMFuzzerInitialize.
  void Init() {
    out_ = memfd_create("fuzz-stdout", 0);
    err_ = memfd_create("fuzz-stderr", 0);
    FUZZ_REQUIRE(out_ >= 0 && err_ >= 0);
    g_reportFd = dup(2);
    __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(g_reportFd)));
  }

  void Begin() {
    fflush(stdout);
    fflush(stderr);
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    for (int fd : {out_, err_})
      FUZZ_REQUIRE(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0);
    dup2(out_, 1);
    dup2(err_, 2);
  }

  void End() {
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut_, 1);
    dup2(savedErr_, 2);
    close(savedOut_);
    close(savedErr_);
    out = Read(out_);
    err = Read(err_);
  }

  std::string out, err; // what the latest call printed

private:
  static std::string Read(int fd) {
    std::string text;
    char chunk[65536];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
      text.append(chunk, static_cast<size_t>(n));
    return text;
  }

  int out_ = -1, err_ = -1, savedOut_ = -1, savedErr_ = -1;
};

} // namespace fuzz

#endif
