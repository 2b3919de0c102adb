// --help, the bash completion (made from the switch table at build time) and
// the manual page (written by hand) name exactly the options of the switch
// table, so none falls behind when an option is added; the same for the
// fields --set takes, which all of them take from the tool's one table.
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "builds.h"
#include "frontend/switches.h"
#include "fru/fru_decode.h"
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

// The first word of each tagged paragraph (.TP, then .B or .BI; .TQ for a
// second tag, as -q and --quiet) of the page's OPTIONS section, with roff's \-
// read as a dash.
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
    if (line.rfind(".TP", 0) == 0 || line.rfind(".TQ", 0) == 0) {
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

// "area.name" words of Text: the --set fields it names.
Names FieldsIn(const std::string &text) {
  Names names;
  for (const char *area : {"chassis.", "board.", "product."}) {
    for (size_t at = text.find(area); at != std::string::npos; at = text.find(area, at + 1)) {
      if (at > 0 && isalnum(static_cast<unsigned char>(text[at - 1])))
        continue;
      size_t end = at + strlen(area);
      while (end < text.size() &&
             (isalnum(static_cast<unsigned char>(text[end])) || text[end] == '.'))
        end++;
      names.insert(text.substr(at, end - at));
    }
  }
  return names;
}

// The table's fields, and AREA.custom.add spelt out for each area.
Names TableFields() {
  Names names;
  for (WORD i = 0; FruSetFieldName(i) != nullptr; i++)
    names.insert(FruSetFieldName(i));
  for (const char *area : {"chassis", "board", "product"})
    names.insert(std::string(area) + ".custom.add");
  return names;
}

// --help's FIELD lines, "board.date|mfg|..." read out into whole names.
Names FieldsInHelp(const std::string &help) {
  size_t start = help.find("FIELD: ");
  size_t end = help.find("(a new one)", start);
  if (start == std::string::npos || end == std::string::npos)
    return {};
  std::string text;
  for (size_t i = start + 7; i < end; i++) // lines broken after a bar continue the word
    if (!(isspace(static_cast<unsigned char>(help[i])) && i > 0 &&
          (help[i - 1] == '|' || isspace(static_cast<unsigned char>(help[i - 1])))))
      text += help[i];
  Names names;
  std::istringstream groups(text);
  std::string group;
  Names areas;
  while (std::getline(groups, group, ',')) {
    group.erase(0, group.find_first_not_of(" \n"));
    group.erase(group.find_last_not_of(" \n") + 1);
    if (group == "AREA.custom.N")
      continue;
    if (group == "AREA.custom.add") {
      for (const auto &area : areas)
        names.insert(area + ".custom.add");
      continue;
    }
    std::string area = group.substr(0, group.find('.'));
    areas.insert(area);
    std::istringstream keys(group.substr(area.size() + 1));
    std::string key;
    while (std::getline(keys, key, '|'))
      names.insert(area + "." + key);
  }
  return names;
}

// The switch table's options that the Linux build serves.
Names TableOptions() {
  Names names;
  const SwitchDef_T *pSwitch;
  for (pSwitch = SWITCHES; pSwitch->Name != NULL; pSwitch++)
    if ((pSwitch->Builds & BUILD_LINUX) != 0)
      names.insert(pSwitch->Name);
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

// --help names every option of the table; each row's usage names its own
// option, and the usage lines stay within their width.
TEST_F(OptionDocs, HelpListsTheSwitchTable) {
  Names inHelp = Help();
  EXPECT_EQ(inHelp, TableOptions()) << "--help: " << Join(inHelp);
  for (const SwitchDef_T *pSwitch = SWITCHES; pSwitch->Name != nullptr; pSwitch++) {
    if (pSwitch->Usage == nullptr)
      continue;
    std::string usage = pSwitch->Usage, head = std::string("[") + pSwitch->Name;
    EXPECT_TRUE(usage.rfind(head, 0) == 0 &&
                (usage[head.size()] == ' ' || usage[head.size()] == ']'))
        << pSwitch->Name << ": " << usage;
  }
  std::string help = Run({"--help"}).out;
  size_t usage = help.find("  Usage:");
  ASSERT_NE(usage, std::string::npos) << help;
  std::istringstream lines(help.substr(usage, help.find("\n\n", usage) - usage));
  std::string line;
  std::getline(lines, line); // the usage text's own line
  while (std::getline(lines, line))
    EXPECT_LE(line.size(), 83u) << line;
}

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

// Text without the options named: their "[--x ...]" in the usage lines (a
// line left empty goes), their entries (the option's line and the lines that
// continue it) in the list, and the examples that use them.
std::string WithoutOptions(const std::string &text, const std::vector<std::string> &options) {
  std::istringstream in(text);
  std::string line, out;
  bool dropping = false;
  while (std::getline(in, line)) {
    if (dropping && line.rfind(std::string(24, ' '), 0) == 0)
      continue;
    dropping = false;
    bool usage = line.find("[-") != std::string::npos;
    for (const std::string &option : options) {
      if (line.rfind("    " + option + " ", 0) == 0 ||
          (line.rfind("    vudarido ", 0) == 0 &&
           line.find(" " + option + " ") != std::string::npos))
        dropping = true;
      size_t at = line.find("[" + option);
      if (at != std::string::npos) {
        size_t close = line.find("] ", at);
        if (close != std::string::npos)
          line.erase(at, close + 2 - at);
        else // the line's last: the blank before it goes too
          line.erase(at > 0 && line[at - 1] == ' ' ? at - 1 : at);
      }
    }
    if (usage && line.find_first_not_of(' ') == std::string::npos)
      continue;
    if (!dropping)
      out += line + "\n";
  }
  return out;
}

// A pre-OS build's --help lists only the options it serves: the Linux text
// without the others, line for line.
TEST_F(OptionDocs, HelpListsOnlyTheOptionsTheBuildServes) {
  const std::string linuxHelp = Run({"--help"}).out;
  ASSERT_NE(linuxHelp.find("[--undo-on-failure] [--kernel] [--sim FILE] [--print] [--json]"),
            std::string::npos)
      << linuxHelp;
  // The network's options and the descriptions' are the Linux build's alone.
  const std::vector<std::string> network = {
      "--lan",     "--user",   "--password-file", "--allow-empty-password",
      "--kg-file", "--cipher", "--apply",         "--from",
      "--size",    "--repair"};
  struct Case {
    BYTE build;
    std::vector<std::string> lacks;
  } cases[] = {{BUILD_UEFI, {"--kernel", "--sim"}},
               {BUILD_DOS,
                {"--kernel", "--json", "--trace", "--timeout", "-t", "-b", "--list", "--all", "-q",
                 "--quiet", "--undo-on-failure"}}};
  for (Case &c : cases) {
    SCOPED_TRACE(BUILD_NAME(c.build));
    c.lacks.insert(c.lacks.end(), network.begin(), network.end());
    SwitchesBuildUse(c.build);
    RunResult r = Run({"--help"});
    SwitchesBuildUse(0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, WithoutOptions(linuxHelp, c.lacks));
    Names names = OptionsInHelp(r.out);
    for (const std::string &option : c.lacks)
      EXPECT_EQ(names.count(option), 0u) << option;
  }
}

// The manual page is written by hand: an option added to the table needs its
// entry there.
TEST_F(OptionDocs, ManPageDescribesEveryOptionOfTheTable) {
  Bytes page = ReadFile(VUDARIDO_SOURCE_DIR "/man/vudarido.1");
  ASSERT_FALSE(page.empty());
  Names inPage = OptionsInManPage(std::string(page.begin(), page.end()));
  EXPECT_EQ(inPage, TableOptions()) << "man page: " << Join(inPage);
}

TEST_F(OptionDocs, CompletionOffersEveryOptionOfTheTable) {
  if (system("bash -c true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no bash";
  Names offered = OptionsInCompletion(VUDARIDO_COMPLETION);
  EXPECT_EQ(offered, TableOptions()) << "completion: " << Join(offered);
}

TEST_F(OptionDocs, SetFieldsOfHelpManPageAndCompletionAreTheTables) {
  const Names table = TableFields();
  RunResult help = Run({"--help"});
  EXPECT_EQ(FieldsInHelp(help.out), table) << help.out;

  // The man page's list: from "FIELD is one of" to the custom fields.
  Bytes bytes = ReadFile(VUDARIDO_SOURCE_DIR "/man/vudarido.1");
  std::string page(bytes.begin(), bytes.end());
  size_t start = page.find("FIELD is one of");
  size_t end = page.find(".IB AREA .custom. N", start);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  Names inPage = FieldsIn(page.substr(start, end - start));
  for (const char *area : {"chassis", "board", "product"})
    inPage.insert(std::string(area) + ".custom.add"); // AREA.custom.add stands for them
  EXPECT_EQ(inPage, table) << "man page: " << Join(inPage);

  if (system("bash -c true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no bash";
  std::string command = "bash -c 'source \"" VUDARIDO_COMPLETION "\" && COMP_WORDS=(\"" +
                        std::string(VUDARIDO_BINARY) +
                        "\" --set \"\") && COMP_CWORD=2 && _vudarido; "
                        "printf \"%s\\n\" \"${COMPREPLY[@]}\"' 2>&1";
  Names offered;
  FILE *p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[256];
  while (fgets(buf, sizeof buf, p) != nullptr) {
    std::string word(buf);
    while (!word.empty() && (word.back() == '\n' || word.back() == '='))
      word.pop_back();
    offered.insert(word);
  }
  pclose(p);
  EXPECT_EQ(offered, table) << "completion: " << Join(offered);
}

} // namespace
