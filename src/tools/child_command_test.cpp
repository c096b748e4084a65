#include "src/tools/child_command.h"

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "src/run/run_error.h"
#include "src/run/screen.h"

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
  useScreen(&console);
  setenv("COMSPEC", "/bin/echo", 1);  // echo prints its arguments: "/C LINE"
  moveTo(12, 5);
  runChildCommand("hello");
  unsetenv("COMSPEC");
  useScreen(nullptr);
  EXPECT_EQ(console.rowText(12).substr(0, 13), "    /C hello ");
  EXPECT_EQ(console.row(), 13);
  EXPECT_EQ(console.column(), 1);
}

TEST(RunChildCommandTest, AnInterpreterThatCannotStartIsIllegalFunctionCall) {
  console::Console console(nullptr, nullptr, console::Drawing::kFinalDump);
  useScreen(&console);
  setenv("COMSPEC", "/nonexistent/zebcmd", 1);
  try {
    runChildCommand("dir");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), dos::kIllegalFunctionCall);
  }
  unsetenv("COMSPEC");
  useScreen(nullptr);
}

}  // namespace
}  // namespace zebscan
