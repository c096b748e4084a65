#include "platform/dos/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "platform/dos/dos_error.h"
#include "platform/dos/stop_signals.h"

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

// A child starts as a fresh program: the stop signals this process catches
// are at their default action again, and no signal is blocked.
TEST(ProcessTest, AChildStartsWithDefaultSignalsAndNoneBlocked) {
  catchStopSignals();
  EXPECT_EQ(runProgram("/bin/sh", {"-c", "kill -TERM $$; sleep 5"}, "", nullptr), 128 + SIGTERM);
  EXPECT_EQ(pendingStopSignal(), 0);
  // grep itself, started directly: a shell blocks signals around its own
  // forks, so its mask could be caught at such a moment.
  EXPECT_EQ(run("/bin/grep", {"SigBlk", "/proc/self/status"}), "SigBlk:\t0000000000000000\n");
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace dos
