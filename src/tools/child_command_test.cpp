#include "tools/child_command.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "dos/scoped_env.h"
#include "run/run_error.h"
#include "run/screen.h"

namespace zebscan {
namespace {

TEST(QuotedTest, SpecialCharactersMakeOneLiteralArgument) {
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"C:\\UPLOADS", "C:\\UPLOADS"}, {"", ""},
      {"GAMES.ZIP", "GAMES.ZIP"},     {"MY FILES", "\"MY FILES\""},
      {"a,b.zip", "\"a,b.zip\""},     {"x&y;z", "\"x&y;z\""},
      {"> out", "\"> out\""},         {"say \"hi\".zip", "\"say \"\"hi\"\".zip\""},
      {"*.zip", "\"*.zip\""},         {"C:/up", "\"C:/up\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted(c.value), c.expected) << c.value;
}

TEST(RunChildCommandTest, ALineOverTheLimitIsNotStarted) {
  try {
    runChildCommand(std::string(125, 'x'));
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), dos::kIllegalFunctionCall);
  }
}

TEST(RunChildCommandTest, OutputGoesToTheScreenAtTheCursor) {
  console::Console console(nullptr, nullptr, console::Drawing::kFinalDump);
  ScopedScreen screen(console);
  dos::testing::ScopedEnv comspec("COMSPEC", "/bin/echo");  // prints its arguments: "/C LINE"
  moveTo(12, 5);
  runChildCommand("hello");
  EXPECT_EQ(console.rowText(12).substr(0, 13), "    /C hello ");
  EXPECT_EQ(console.row(), 13);
  EXPECT_EQ(console.column(), 1);
}

TEST(RunChildCommandTest, AnInterpreterThatCannotStartIsIllegalFunctionCall) {
  console::Console console(nullptr, nullptr, console::Drawing::kFinalDump);
  ScopedScreen screen(console);
  dos::testing::ScopedEnv comspec("COMSPEC", "/nonexistent/zebcmd");
  try {
    runChildCommand("dir");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), dos::kIllegalFunctionCall);
  }
}

}  // namespace
}  // namespace zebscan
