// The tool's argument vector from a list of arguments: shared by the whole-run
// tests and the whole-run fuzz target.
#ifndef VUDARIDO_TESTS_TOOL_ARGV_H
#define VUDARIDO_TESTS_TOOL_ARGV_H

#include <string>
#include <vector>

#include "frontend/VUDARIDO.h"

namespace vtest {

// VudaridoMain with `args` after the program's name.
inline int CallMain(const std::vector<std::string> &args) {
  std::vector<std::string> storage{"vudarido"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : storage)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return VudaridoMain(static_cast<int>(storage.size()), argv.data());
}

} // namespace vtest

#endif
