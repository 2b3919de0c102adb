// The manual page and the bash completion name exactly the options that
// --help lists, so neither falls behind when an option is added.
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

#include "run_fixture.h"

using namespace vtest;

namespace {

using Names = std::set<std::string>;

std::string Join(const Names &names) {
  std::string text;
  for (const auto &n : names)
    text += n + " ";
  return text;
}

// Every "-x" or "--word" that --help prints, in the usage line or the list.
Names OptionsInHelp(const std::string &help) {
  static const std::regex option(R"((?:^|[\s\[|])(--?[A-Za-z][A-Za-z0-9-]*))");
  Names names;
  for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
    names.insert((*it)[1]);
  return names;
}

// The first word of each tagged paragraph of the page's OPTIONS section.
Names OptionsInManPage(const std::string &page) {
  std::istringstream in(page);
  std::string line;
  bool inOptions = false, tagNext = false;
  Names names;
  while (std::getline(in, line)) {
    if (line.rfind(".SH", 0) == 0) {
      inOptions = line == ".SH OPTIONS";
      continue;
    }
    if (!inOptions)
      continue;
    if (line.rfind(".TP", 0) == 0) {
      tagNext = true;
      continue;
    }
    if (tagNext) {
      tagNext = false;
      std::smatch m;
      static const std::regex tag(R"(^\.BI? +((?:\\-)+[A-Za-z][A-Za-z0-9\\-]*))");
      if (std::regex_search(line, m, tag))
        names.insert(std::regex_replace(m[1].str(), std::regex(R"(\\-)"), "-"));
    }
  }
  return names;
}

// What the completion offers for a word that is only "-".
Names OptionsInCompletion(const std::string &script) {
  std::string command = "bash -c 'source \"" + script +
                        "\" && COMP_WORDS=(vudarido -) && COMP_CWORD=1 && _vudarido && "
                        "printf \"%s\\n\" \"${COMPREPLY[@]}\"' 2>&1";
  Names names;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr)
    return names;
  char buf[256];
  while (fgets(buf, sizeof buf, p) != nullptr) {
    std::string word(buf);
    while (!word.empty() && (word.back() == '\n' || word.back() == ' '))
      word.pop_back();
    names.insert(word);
  }
  pclose(p);
  return names;
}

class OptionDocs : public SimRun {
protected:
  Names Help() {
    RunResult r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    Names names = OptionsInHelp(r.out);
    // The fewest that any --help of this tool lists.
    for (const char *known : {"-i", "-o", "-p1", "-p2", "-d", "--sim", "--help", "--version"})
      EXPECT_EQ(names.count(known), 1u) << known << " not found in --help: " << r.out;
    return names;
  }
};

TEST_F(OptionDocs, ManPageDescribesEveryOptionOfHelp) {
  Bytes page = ReadFile(VUDARIDO_SOURCE_DIR "/man/vudarido.1");
  ASSERT_FALSE(page.empty());
  Names inPage = OptionsInManPage(std::string(page.begin(), page.end()));
  Names inHelp = Help();
  EXPECT_EQ(inPage, inHelp) << "man page: " << Join(inPage) << "\n--help: " << Join(inHelp);
}

TEST_F(OptionDocs, CompletionOffersEveryOptionOfHelp) {
  if (system("bash -c true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no bash";
  Names offered = OptionsInCompletion(VUDARIDO_SOURCE_DIR "/completion/vudarido");
  Names inHelp = Help();
  EXPECT_EQ(offered, inHelp) << "completion: " << Join(offered) << "\n--help: " << Join(inHelp);
}

} // namespace
