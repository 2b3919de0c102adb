// The manual page and the bash completion name exactly the options that
// --help lists, so neither falls behind when an option is added.
#include <cctype>
#include <cstdio>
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

bool IsNameChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// The "-x" or "--word" at the start of Text ("" when there is none).
std::string OptionAt(const std::string &text, size_t at) {
  size_t dashes = text.compare(at, 2, "--") == 0 ? 2 : text.compare(at, 1, "-") == 0 ? 1 : 0;
  if (dashes == 0 || at + dashes >= text.size() ||
      !isalpha(static_cast<unsigned char>(text[at + dashes])))
    return "";
  size_t end = at + dashes;
  while (end < text.size() && IsNameChar(text[end]))
    end++;
  return text.substr(at, end - at);
}

// Every "-x" or "--word" that --help prints, in the usage line or the list,
// where a word begins.
Names OptionsInHelp(const std::string &help) {
  Names names;
  for (size_t i = 0; i < help.size(); i++) {
    if (i > 0 && !isspace(static_cast<unsigned char>(help[i - 1])) && help[i - 1] != '[')
      continue;
    std::string option = OptionAt(help, i);
    if (!option.empty())
      names.insert(option);
    i += option.size();
  }
  return names;
}

// The first word of each tagged paragraph (.TP, then .B or .BI) of the
// page's OPTIONS section, with roff's \- read as a dash.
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
    if (!tagNext)
      continue;
    tagNext = false;
    size_t space = line.find(' ');
    if (line.rfind(".B", 0) != 0 || space == std::string::npos)
      continue;
    std::string text;
    for (size_t i = space + 1; i < line.size(); i++) {
      if (line.compare(i, 2, "\\-") == 0)
        i++;
      text += line[i];
    }
    std::string option = OptionAt(text, 0);
    if (!option.empty())
      names.insert(option);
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

// The usage line at the top of --help (up to its first blank line) names
// every option that the rest of the text describes.
TEST_F(OptionDocs, HelpUsageLineNamesEveryOption) {
  RunResult r = Run({"--help"});
  size_t start = r.out.find("  Usage:");
  ASSERT_NE(start, std::string::npos) << r.out;
  Names inUsage = OptionsInHelp(r.out.substr(start, r.out.find("\n\n", start) - start));
  Names inHelp = Help();
  EXPECT_EQ(inUsage, inHelp) << "usage line: " << Join(inUsage) << "\n--help: " << Join(inHelp);
}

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
