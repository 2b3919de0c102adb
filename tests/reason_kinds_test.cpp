// Every kind of failure has one name, the names are distinct and of the form
// scripts match ("lan.login.wrong_password"), and docs/fru-json.md lists
// exactly them: adding a kind without its name or its line fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "reports/reasons.h"

namespace {

TEST(ReasonKinds, EveryKindHasOneNameAndTheDocumentListsThem) {
  std::set<std::string> names;
  const std::regex form("[a-z]+(\\.[a-z_]+)*");
  for (int kind = 0; kind < REASON_KINDS; kind++) {
    SCOPED_TRACE(kind);
    const char *name = ReasonKindName((BYTE)kind);
    ASSERT_NE(name, nullptr) << "kind " << kind << " has no name in reasons.cpp";
    EXPECT_TRUE(std::regex_match(name, form)) << name;
    EXPECT_TRUE(names.insert(name).second) << name << " names two kinds";
  }
  EXPECT_EQ(ReasonKindName((BYTE)REASON_KINDS), nullptr);

  std::ifstream doc(VUDARIDO_SOURCE_DIR "/docs/fru-json.md");
  ASSERT_TRUE(doc) << "docs/fru-json.md";
  std::stringstream text;
  text << doc.rdbuf();
  const std::string all = text.str();
  size_t at = all.find("### The kinds of failure");
  ASSERT_NE(at, std::string::npos);
  std::set<std::string> listed;
  const std::regex row("^\\| `([a-z_.]+)` \\|");
  std::istringstream lines(all.substr(at, all.find("\n## ", at) - at));
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row))
      listed.insert(m[1]);
  }
  EXPECT_EQ(listed, names);
}

} // namespace
