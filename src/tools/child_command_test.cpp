#include "src/tools/child_command.h"

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "src/run/run_error.h"
#include "src/run/screen.h"
#include "test_support/scoped_env.h"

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

TEST(RunChildCommandTest, TheLimitCountsTheWholeLine) {
  console::Console console(nullptr, nullptr, console::Drawing::kFinalDump);
  useScreen(&console);
  setenv("COMSPEC", "/bin/echo", 1);  // a started line shows as "/C LINE"
  const struct {
    std::size_t length;
    bool started;
  } cases[] = {{123, true}, {124, true}, {125, false}};
  for (const auto& c : cases) {
    console.clearScreen();
    int code = 0;
    try {
      runChildCommand(std::string(c.length, 'x'));
    } catch (const RunError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.started ? 0 : dos::kIllegalFunctionCall) << c.length;
    EXPECT_EQ(console.rowText(1).substr(0, 4), c.started ? "/C x" : std::string(4, ' '))
        << c.length;
  }
  unsetenv("COMSPEC");
  useScreen(nullptr);
}

TEST(RunChildCommandTest, OutputGoesToTheScreenAtTheCursor) {
  console::Console console(nullptr, nullptr, console::Drawing::kFinalDump);
  ScopedScreen screen(console);
  test_support::ScopedEnv comspec("COMSPEC", "/bin/echo");  // prints its arguments: "/C LINE"
  moveTo(12, 5);
  runChildCommand("hello");
  EXPECT_EQ(console.rowText(12).substr(0, 13), "    /C hello ");
  EXPECT_EQ(console.row(), 13);
  EXPECT_EQ(console.column(), 1);
}

TEST(RunChildCommandTest, AnInterpreterThatCannotStartIsIllegalFunctionCall) {
  console::Console console(nullptr, nullptr, console::Drawing::kFinalDump);
  ScopedScreen screen(console);
  test_support::ScopedEnv comspec("COMSPEC", "/nonexistent/zebcmd");
  try {
    runChildCommand("dir");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), dos::kIllegalFunctionCall);
  }
}

}  // namespace
}  // namespace zebscan
