#include "platform/zebcmd/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zebcmd {
namespace {

// One line per item: "[arg]", "/switch", "<[in]", ">[out]", ">>[out]".
std::string describe(const CommandLine& line) {
  std::string out;
  const auto add = [&out](const std::string& item) {
    if (!out.empty()) out += ' ';
    out += item;
  };
  for (const Token& token : line.tokens) {
    add(token.kind == TokenKind::kSwitch ? "/" + token.word.text : "[" + token.word.text + "]");
  }
  if (line.input) add("<[" + line.input->target.text + "]");
  if (line.output) add((line.output->append ? ">>[" : ">[") + line.output->target.text + "]");
  return out;
}

struct Case {
  const char* line;
  const char* expected;
};

TEST(ParseCommandLine, SplitsWordsSwitchesAndRedirections) {
  const Case cases[] = {
      // The lines the system sends.
      {R"(dir/b C:\ZIPS\*.zip > ruzuvi.ls0)", R"([dir] /b [C:\ZIPS\*.zip] >[ruzuvi.ls0])"},
      {"sort < ruzuvi.ls0 > ruzuvi.lst", "[sort] <[ruzuvi.ls0] >[ruzuvi.lst]"},
      {R"(dir/s C:\ZIPS\*.zip > zeb.1)", R"([dir] /s [C:\ZIPS\*.zip] >[zeb.1])"},
      {R"(copy C:\ZIPS\A.ZIP,C:\QUAR)", R"([copy] [C:\ZIPS\A.ZIP] [C:\QUAR])"},
      {R"(copy C:\ZIPS\A.ZIP ,C:\QUAR)", R"([copy] [C:\ZIPS\A.ZIP] [C:\QUAR])"},
      {R"(del C:\ZIPS\A.ZIP)", R"([del] [C:\ZIPS\A.ZIP])"},
      {"sort /r < killfile.lst > zeb1.lst", "[sort] /r <[killfile.lst] >[zeb1.lst]"},
      {R"(dir/b /a:-d /s \ruzuvi\tempdir\*.* > zeb1.lst)",
       R"([dir] /b /a:-d /s [\ruzuvi\tempdir\*.*] >[zeb1.lst])"},
      {R"(dir/b /a:d /s \ruzuvi > zeb1.lst)", R"([dir] /b /a:d /s [\ruzuvi] >[zeb1.lst])"},
      {"del zeb1.lst > nul", "[del] [zeb1.lst] >[nul]"},
      {R"(pkunzip -d -o -jhsr C:\ZIPS\A.ZIP > nul)",
       R"([pkunzip] [-d] [-o] [-jhsr] [C:\ZIPS\A.ZIP] >[nul])"},
      {R"(scan \ruzuvi\tempdir\*.* /nomem /sub /report \ruzuvi\zebvscn.1 > nul)",
       R"([scan] [\ruzuvi\tempdir\*.*] /nomem /sub /report [\ruzuvi\zebvscn.1] >[nul])"},
      // Switches glued, apart, stacked, in any case.
      {"DIR/B/S", "[DIR] /B /S"},
      {"dir /A:-D/b", "[dir] /A:-D /b"},
      {R"(dir \x/s)", R"([dir] [\x] /s)"},
      // Separators: blank, tab, comma, semicolon, "=", runs of them.
      {"x a\tb,c;d=e", "[x] [a] [b] [c] [d] [e]"},
      {"  x  ,, ;a  ", "[x] [a]"},
      // Quoting: literal text, joined with unquoted text, doubled quotes.
      {R"(copy "C:\MY FILES\A,B.ZIP" "C:\Q;1")", R"([copy] [C:\MY FILES\A,B.ZIP] [C:\Q;1])"},
      {R"(dir/b "C:\MY FILES"\*.zip)", R"([dir] /b [C:\MY FILES\*.zip])"},
      {R"(del "a""b.zip")", R"([del] [a"b.zip])"},
      {R"(del """")", R"([del] ["])"},
      {R"(del "")", "[del] []"},
      {R"(del "a/b" "<x>" "a|b" "a&b")", "[del] [a/b] [<x>] [a|b] [a&b]"},
      {R"(del pre"mid dle"post)", "[del] [premid dlepost]"},
      {R"(del "never closed)", "[del] [never closed]"},
      {R"("dir"/b)", "[dir] /b"},
      {R"(dir /"b")", "[dir] / [b]"},
      // Redirections: glued, quoted, appended, anywhere, the last one wins.
      {"dir>out", "[dir] >[out]"},
      {"sort<in>out", "[sort] <[in] >[out]"},
      {R"(dir > "my out.txt")", "[dir] >[my out.txt]"},
      {"dir >> log", "[dir] >>[log]"},
      {"> out dir", "[dir] >[out]"},
      {"dir > a > b", "[dir] >[b]"},
      {"dir >,out", "[dir] >[out]"},
      // Nothing at all.
      {"", ""},
      {" \t ", ""},
      {"> only", ">[only]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(parseCommandLine(c.line)), c.expected) << "line: " << c.line;
  }
}

TEST(ParseCommandLine, RefusesRedirectionWithoutFileAndPipes) {
  const Case cases[] = {
      {"dir >", "Syntax error"},  {"dir > ", "Syntax error"},
      {"sort <", "Syntax error"}, {"dir > <x", "Syntax error"},
      {"dir >>", "Syntax error"}, {"dir | sort", "Pipes are not supported"},
      {"dir>|x", "Syntax error"}, {"sort < > x", "Syntax error"},
  };
  for (const Case& c : cases) {
    try {
      parseCommandLine(c.line);
      ADD_FAILURE() << "no error for line: " << c.line;
    } catch (const SyntaxError& error) {
      EXPECT_STREQ(error.what(), c.expected) << "line: " << c.line;
    }
  }
}

TEST(ParseCommandLine, MarksOnlyUnquotedWildcards) {
  struct Mark {
    const char* argument;
    bool wildcards;
  };
  const Mark cases[] = {
      {"*.zip", true},      {R"("*.zip")", false}, {R"("C:\MY FILES"\*.zip)", true},
      {R"("a*"b)", false},  {R"(a"*"?)", true},    {"a?c", true},
      {"plain.zip", false}, {R"("a?""b")", false},
  };
  for (const Mark& c : cases) {
    const CommandLine line = parseCommandLine(std::string("x ") + c.argument);
    ASSERT_EQ(line.tokens.size(), 2u) << "argument: " << c.argument;
    EXPECT_EQ(line.tokens[1].word.hasWildcards(), c.wildcards) << "argument: " << c.argument;
  }
}

TEST(ParseCommandLine, CommandWordAndOperands) {
  const CommandLine line = parseCommandLine("copy/y a,b");
  EXPECT_EQ(line.commandWord(), "copy");
  ASSERT_EQ(line.operands().size(), 3u);
  EXPECT_EQ(line.operands()[0].kind, TokenKind::kSwitch);
  EXPECT_EQ(parseCommandLine("/b dir").commandWord(), "") << "a line starting with a switch";
}

TEST(QuoteArgument, EveryValueReadsBackAsOneLiteralArgument) {
  const std::string values[] = {
      "A.ZIP",
      "MY FILE.ZIP",
      "A,B.ZIP",
      "A;B",
      "A=B",
      "<x>",
      "say \"hi\"",
      "\"",
      "\"\"",
      "a\"",
      "\"a",
      "*.zip",
      "a?b",
      "a&b",
      "a|b",
      "a/b",
      "a+b",
      "tab\there",
      "cr\rlf\n",
      "",
      "\x1a",
      "C:\\MY FILES\\",
      "%PATH%",
      "a\"\"\"b",
      std::string("nul\0byte", 9),
  };
  for (const std::string& value : values) {
    const std::string quoted = quoteArgument(value);
    const CommandLine line = parseCommandLine("del " + quoted + " ,next");
    ASSERT_EQ(line.tokens.size(), 3u) << "value: " << value << " quoted: " << quoted;
    EXPECT_EQ(line.tokens[1].word.text, value) << "quoted: " << quoted;
    EXPECT_FALSE(line.tokens[1].word.hasWildcards()) << "quoted: " << quoted;
    EXPECT_EQ(line.tokens[2].word.text, "next") << "quoted: " << quoted;
  }
}

TEST(QuoteArgument, QuotesOnlyWhatNeedsIt) {
  const Case cases[] = {
      {"A.ZIP", "A.ZIP"},  {R"(C:\ZIPS\A-1_~.ZIP)", R"(C:\ZIPS\A-1_~.ZIP)"},
      {"A B", R"("A B")"}, {R"(a"b)", R"("a""b")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoteArgument(c.line), c.expected) << "value: " << c.line;
}

TEST(InvocationLine, JoinsTheArgumentsAfterSlashC) {
  struct Invocation {
    std::vector<const char*> argv;
    const char* expected;  // nullptr: not an invocation
  };
  const Invocation cases[] = {
      {{"zebcmd", "/C", "dir/b x > y"}, "dir/b x > y"},
      {{"zebcmd", "/c", "dir", "x"}, "dir x"},
      {{"zebcmd", "/Cdir", "x"}, "dir x"},
      {{"zebcmd", "/C", "", "x"}, " x"},
      {{"zebcmd", "/C"}, ""},
      {{"zebcmd"}, nullptr},
      {{"zebcmd", "/K", "dir"}, nullptr},
      {{"zebcmd", "dir"}, nullptr},
  };
  for (const Invocation& c : cases) {
    const auto line = invocationLine(static_cast<int>(c.argv.size()), c.argv.data());
    const std::string shown = c.argv.size() > 1 ? c.argv[1] : "(none)";
    if (c.expected == nullptr) {
      EXPECT_FALSE(line.has_value()) << "first argument: " << shown;
    } else {
      ASSERT_TRUE(line.has_value()) << "first argument: " << shown;
      EXPECT_EQ(*line, c.expected) << "first argument: " << shown;
    }
  }
}

}  // namespace
}  // namespace zebcmd
