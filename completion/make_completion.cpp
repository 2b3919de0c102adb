// Makes the bash completion from its template at build time: the template's
// @VUDARIDO_OPTIONS@ becomes the switch table's options that the Linux build
// serves, so that the completion offers what --help lists.
// Usage: make_completion TEMPLATE OUTPUT
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "builds.h"
#include "frontend/switches.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: make_completion TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();

  // The names, broken into lines as the script's other lists are.
  std::string names, line;
  const SwitchDef_T *pSwitch;
  for (pSwitch = SWITCHES; pSwitch->Name != NULL; pSwitch++) {
    if ((pSwitch->Builds & BUILD_LINUX) == 0)
      continue;
    if (!line.empty() && line.size() + 1 + strlen(pSwitch->Name) > 72) {
      names += line + "\n        ";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(pSwitch->Name);
  }
  names += line;

  const std::string marker = "@VUDARIDO_OPTIONS@";
  size_t at = script.find(marker);
  if (!in || at == std::string::npos) {
    std::cerr << argv[1] << ": no " << marker << " to replace\n";
    return 1;
  }
  script.replace(at, marker.size(), names);
  std::ofstream out(argv[2]);
  out << script;
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot write it\n";
    return 1;
  }
  return 0;
}
