#include "src/tools/child_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "platform/console/console.h"
#include "src/run/run_error.h"
#include "src/run/screen.h"
#include "src/tools/child_command.h"
#include "test_support/scoped_env.h"

namespace zebscan {
namespace {

// Stands in for the interpreter: records each command and answers with
// the given output, standard error and status.
class RecordingRunner : public ChildRunner {
 public:
  struct Command {
    std::string line;
    std::vector<std::string> environment;
  };

  ChildResult run(const std::string& line, const std::vector<std::string>& environment,
                  const dos::OutputSink& output) override {
    commands.push_back({line, environment});
    if (!answer.empty()) output(answer);
    return {status, errors};
  }

  std::string answer;
  std::string errors;
  int status = 0;
  std::vector<Command> commands;
};

class ChildRunnerTest : public ::testing::Test {
 protected:
  console::Console console_{nullptr, nullptr, console::Drawing::kFinalDump};
  ScopedScreen screen_{console_};
  RecordingRunner runner_;
};

TEST_F(ChildRunnerTest, EveryCommandGoesToTheRunnerInForceWithItsEnvironment) {
  {
    ScopedChildRunner inForce(runner_);
    runChildCommand("dir/b *.zip > ruzuvi.ls0");
    runChildCommand("del GAMES.ZIP", {"ZEBSCAN_DELETE_IDENTITY=1:2:3:4"});
  }
  ASSERT_EQ(runner_.commands.size(), 2u);
  EXPECT_EQ(runner_.commands[0].line, "dir/b *.zip > ruzuvi.ls0");
  EXPECT_TRUE(runner_.commands[0].environment.empty());
  EXPECT_EQ(runner_.commands[1].line, "del GAMES.ZIP");
  EXPECT_EQ(runner_.commands[1].environment,
            std::vector<std::string>{"ZEBSCAN_DELETE_IDENTITY=1:2:3:4"});
  EXPECT_NE(dynamic_cast<InterpreterRunner*>(&childRunner()), nullptr);  // back to the real one
}

TEST_F(ChildRunnerTest, RunnersNestAndEachEndPutsBackTheOneBefore) {
  RecordingRunner inner;
  ScopedChildRunner outer(runner_);
  {
    ScopedChildRunner scope(inner);
    runChildCommand("sort < a > b");
  }
  runChildCommand("del b");
  ASSERT_EQ(inner.commands.size(), 1u);
  ASSERT_EQ(runner_.commands.size(), 1u);
  EXPECT_EQ(runner_.commands[0].line, "del b");
}

TEST_F(ChildRunnerTest, ALineOverTheLimitNeverReachesTheRunner) {
  ScopedChildRunner inForce(runner_);
  EXPECT_THROW(runChildCommand(std::string(kMaxCommandLine + 1, 'x')), RunError);
  EXPECT_TRUE(runner_.commands.empty());
  runChildCommand(std::string(kMaxCommandLine, 'x'));
  EXPECT_EQ(runner_.commands.size(), 1u);
}

// Output goes to the screen at the cursor; each line of standard error is
// one diagnostic, its CR dropped and empty lines left out; the status is
// not looked at.
TEST_F(ChildRunnerTest, OutputGoesToTheScreenAndStandardErrorToTheOperator) {
  runner_.answer = "listed\r\n";
  runner_.errors = "zebcmd: first\r\n\r\nzebcmd: second";
  runner_.status = 1;
  ScopedChildRunner inForce(runner_);
  moveTo(5, 3);
  ::testing::internal::CaptureStderr();
  runChildCommand("dir");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "zebscan: zebcmd: first\nzebscan: zebcmd: second\n");
  EXPECT_EQ(console_.rowText(5).substr(0, 9), "  listed ");
  EXPECT_EQ(console_.row(), 6);
}

// The real runner: a stand-in interpreter named by COMSPEC gets "/C" and
// the line, and its status and standard error come back as they were.
TEST(InterpreterRunnerTest, RunsTheInterpreterOfComspecAndReturnsWhatItLeft) {
  char pattern[] = "/tmp/zebscan-runner-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string script = dir + "/interpreter";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s|%s' \"$1\" \"$2\" \"$ZEB_EXTRA\"\n"
                           "echo oops >&2\nexit 3\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  test_support::ScopedEnv comspec("COMSPEC", script);
  std::string output;
  const ChildResult result = InterpreterRunner().run(
      "dir *.zip", {"ZEB_EXTRA=yes"}, [&](std::string_view bytes) { output.append(bytes); });
  EXPECT_EQ(output, "/C|dir *.zip|yes");
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.errors, "oops\n");
  std::filesystem::remove_all(dir);
}

TEST(InterpreterRunnerTest, AnInterpreterThatCannotStartIsIllegalFunctionCall) {
  for (const char* comspec : {"/nonexistent/zebcmd", "Q:\\COMMAND.COM"}) {  // Q: is unmapped
    test_support::ScopedEnv env("COMSPEC", comspec);
    try {
      InterpreterRunner().run("dir", {}, [](std::string_view) {});
      ADD_FAILURE() << comspec << " started";
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), dos::kIllegalFunctionCall) << comspec;
    }
  }
}

// The bundled interpreter is kept resident unless the setting says 0; a
// resident that has gone is never started again, every later command is
// exec'd. A command's parent tells which: the resident, or this process
// (zebcmd execs the program in place of itself).
TEST(InterpreterRunnerTest, TheBundledInterpreterIsResidentUntilItHasGone) {
  test_support::ScopedEnv comspec("COMSPEC", std::nullopt);
  const auto parentOf = [](InterpreterRunner& runner) {
    std::string output;
    runner.run("sh -c \"echo $PPID\"", {}, [&](std::string_view bytes) { output.append(bytes); });
    return static_cast<pid_t>(std::stoi(output));
  };
  {
    test_support::ScopedEnv off("ZEBSCAN_RESIDENT_INTERPRETER", "0");
    InterpreterRunner runner;
    EXPECT_EQ(parentOf(runner), getpid());
    EXPECT_EQ(parentOf(runner), getpid());
  }
  test_support::ScopedEnv unset("ZEBSCAN_RESIDENT_INTERPRETER", std::nullopt);
  InterpreterRunner runner;
  const pid_t resident = parentOf(runner);
  EXPECT_NE(resident, getpid());
  EXPECT_EQ(parentOf(runner), resident);
  ASSERT_EQ(kill(resident, SIGKILL), 0);
  ASSERT_EQ(waitpid(resident, nullptr, 0), resident);
  EXPECT_EQ(parentOf(runner), getpid());
  EXPECT_EQ(parentOf(runner), getpid());
}

}  // namespace
}  // namespace zebscan
