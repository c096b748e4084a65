#include "platform/dos/process.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_error.h"

namespace dos {
namespace {

std::string run(const std::string& program, const std::vector<std::string>& args,
                const std::string& extraPath = "") {
  std::string out;
  runProgram(program, args, extraPath, [&](std::string_view bytes) { out += bytes; });
  return out;
}

TEST(ProcessTest, CapturesStandardOutputWithEmptyStandardInput) {
  EXPECT_EQ(run("/bin/echo", {"a b", "c"}), "a b c\n");
  EXPECT_EQ(run("/bin/cat", {}), "");  // reads nothing, never waits for a keyboard
}

TEST(ProcessTest, PutsTheToolDirectoryInFrontOfPath) {
  std::string out = run("/bin/sh", {"-c", "echo $PATH"}, "/opt/tools");
  EXPECT_EQ(out.rfind("/opt/tools:", 0), 0u) << out;
}

TEST(ProcessTest, ReturnsTheExitStatus) {
  EXPECT_EQ(runProgram("/bin/sh", {"-c", "exit 3"}, "", nullptr), 3);
}

TEST(ProcessTest, AProgramThatCannotStartIsIllegalFunctionCall) {
  try {
    runProgram("/nonexistent/program", {}, "", nullptr);
    FAIL();
  } catch (const DosError& e) {
    EXPECT_EQ(e.code(), kIllegalFunctionCall);
  }
}

}  // namespace
}  // namespace dos
