#include "platform/zebcmd/path_pattern.h"

#include "platform/dos/dos_name.h"

#include <gtest/gtest.h>

#include "platform/dos/directory.h"

namespace zebcmd {
namespace {

// The word that `argument` (written as on a command line) gives.
Word wordOf(const std::string& argument) {
  const CommandLine line = parseCommandLine("x " + argument);
  return line.tokens.size() > 1 ? line.tokens[1].word : Word{};
}

TEST(SplitPathPattern, DirectoryAndLastComponent) {
  struct Case {
    const char* argument;
    const char* directory;
    const char* name;
  };
  const Case cases[] = {
      {R"(C:\ZIPS\*.zip)", R"(C:\ZIPS)", "*.zip"},
      {R"(\*.zip)", R"(\)", "*.zip"},
      {R"(C:\*.zip)", R"(C:\)", "*.zip"},
      {"C:*.zip", "C:", "*.zip"},
      {"*.zip", "", "*.zip"},
      {R"(C:\ZIPS\)", R"(C:\ZIPS)", ""},
      {R"(a\b\c)", R"(a\b)", "c"},
      {R"("C:\MY FILES"\*.zip)", R"(C:\MY FILES)", "*.zip"},
  };
  for (const Case& c : cases) {
    const PathPattern split = splitPathPattern(wordOf(c.argument));
    EXPECT_EQ(split.directory, c.directory) << "argument: " << c.argument;
    EXPECT_EQ(split.name.text, c.name) << "argument: " << c.argument;
    EXPECT_EQ(split.name.literal.size(), split.name.text.size()) << "argument: " << c.argument;
  }
}

struct MatchCase {
  const char* name;
  const char* pattern;  // as written on a command line
  bool matches;
};

const MatchCase kMatchCases[] = {
    {"A.ZIP", "*.zip", true},
    {"a.zip", "*.ZIP", true},
    {"A.ZIPX", "*.zip", false},
    {"A.ZIP.BAK", "*.zip", false},
    {"README", "*.*", true},
    {"README", "*", true},
    {"A.B.C", "*.*", true},
    {"X.TXT", "?.TXT", true},
    {"XY.TXT", "?.TXT", false},
    {".TXT", "?.TXT", false},
    {"A", "A.*", true},
    {"AB", "A.*", false},
    {"A.", "A.*", true},
    {"axxb.zip", "a*b.zip", true},
    {"abab.zip", "*ab.zip", true},
    {"aaa", "a*a*a", true},
    {"aa", "a*a*a", false},
    {"", "*", true},
};

TEST(MatchesName, DosWildcards) {
  for (const MatchCase& c : kMatchCases) {
    EXPECT_EQ(matchesName(c.name, wordOf(c.pattern)), c.matches)
        << "name: " << c.name << " pattern: " << c.pattern;
  }
}

TEST(MatchesName, AgreesWithThePlatformMatcherOnUnquotedPatterns) {
  for (const MatchCase& c : kMatchCases) {
    EXPECT_EQ(matchesName(c.name, wordOf(c.pattern)), dos::matchesPattern(c.name, c.pattern))
        << "name: " << c.name << " pattern: " << c.pattern;
  }
}

TEST(MatchesName, QuotedWildcardsAreOrdinaryCharacters) {
  const MatchCase cases[] = {
      {"a*b.zip", R"("a*b.zip")", true},  {"axxb.zip", R"("a*b.zip")", false},
      {"a?b", R"("a?b")", true},          {"axb", R"("a?b")", false},
      {"ABC.*", R"("ABC.*")", true},      {"ABC", R"("ABC.*")", false},
      {"a*b.zip", R"("a*"*.zip)", true},  {"a*xyz.zip", R"("a*"*.zip)", true},
      {"abc.zip", R"("a*"*.zip)", false}, {"file.zip", R"("")", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(matchesName(c.name, wordOf(c.pattern)), c.matches)
        << "name: " << c.name << " pattern: " << c.pattern;
  }
}

TEST(JoinDosPath, PutsOneBackslashBetween) {
  struct Case {
    const char* directory;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"", "A", "A"},
      {"C:", "A", "C:A"},
      {R"(C:\)", "A", R"(C:\A)"},
      {R"(\X)", "A", R"(\X\A)"},
      {R"(C:\X\)", "A", R"(C:\X\A)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joinDosPath(c.directory, c.name), c.path) << "directory: " << c.directory;
  }
}

TEST(ListedName, NamesThatWouldSplitAPathOrALineAreListedUnderAnAlias) {
  EXPECT_EQ(dos::dosNameOf("A.ZIP"), "A.ZIP");
  EXPECT_EQ(dos::dosNameOf("with blank.zip"), "with blank.zip");
  for (const char* host : {"with blank, comma.zip", R"(..\..\RUZUVI.CFG)", "two\r\nlines",
                           "line\nfeed", "end\x1amark"}) {
    const std::string shown = dos::dosNameOf(host);
    EXPECT_EQ(shown.find_first_of("\\\r\n\x1a,"), std::string::npos) << shown;
    EXPECT_TRUE(dos::hasAliasShape(shown)) << shown;
  }
}

}  // namespace
}  // namespace zebcmd
