#include "src/run/fatal_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "src/run/screen.h"
#include "test_support/stage_run.h"

namespace zebscan {
namespace {

const char kReading[] = "reading the configuration file ruzuvi.cfg";
const char kLogOpen[] = "opening the run log";

TEST(FatalReportTest, TheOperatorsLineNamesTheCauseAndWhatToDo) {
  const std::string home = test_support::freshHome();
  const std::string where = "\\RUZUVI (" + home + ")";
  const std::string log = "the run log \"C:\\LOGS\\RUN.LOG\" (line 2 of ruzuvi.cfg)";
  const std::string fatal52 = "stopped with error 52 (Bad file name or number) while ";
  const struct {
    FatalStop stop;
    const char* activity;
    std::optional<std::string> config;  // ruzuvi.cfg, when there is one
    std::string line;
  } cases[] = {
      {{76, "", 76, ""},
       "making the home directory \\RUZUVI current",
       std::nullopt,
       "stopped with error 76 (Path not found) while making the home directory \\RUZUVI "
       "current: the home directory " +
           where +
           " does not exist on the current drive: make it and put ruzuvi.cfg in it, or start the "
           "run from the drive that holds it (ZEBSCAN_DRIVE_C)"},
      {{52, "", 62, ""},
       kReading,
       "",
       fatal52 + kReading + ": ruzuvi.cfg is empty: it needs four lines ending in CR LF"},
      {{52, "", 62, ""},
       kReading,
       "C:\\UP\nLOG\nQ\nN\n",
       fatal52 + kReading +
           ": the lines of ruzuvi.cfg end in LF alone: the file needs CR LF line ends (for "
           "instance: sed -i 's/$/\\r/' ruzuvi.cfg)"},
      {{52, "", 62, ""},
       kReading,
       "C:\\UP\r\nLOG\r\nQ\r\n",
       fatal52 + kReading +
           ": ruzuvi.cfg holds fewer than four fields: it needs the target directory, the run "
           "log, the quarantine directory and the pause flag, one per line, each ending in CR "
           "LF"},
      {{52, "", 62, ""},
       kReading,
       std::nullopt,
       fatal52 + kReading + ": ruzuvi.cfg cannot be read"},
      {{52, "", 53, "cannot open ruzuvi.cfg: No such file or directory"},
       kReading,
       std::nullopt,
       fatal52 + kReading + ": ruzuvi.cfg is missing in the home directory " + where +
           ": copy the package's example (share/doc/zebscan/examples/ruzuvi.cfg below its "
           "install prefix, packaging/ruzuvi.cfg in the source) into it and edit its four "
           "lines [cannot open ruzuvi.cfg: No such file or directory]"},
      {{52, "", 70, ""},
       kReading,
       "",
       fatal52 + kReading + ": ruzuvi.cfg is locked by another program"},
      {{52, "", 70, ""},
       kLogOpen,
       std::nullopt,
       fatal52 + kLogOpen + ": " + log +
           " is held by another run or program: only one run may use a run log at a time; "
           "wait for it to end"},
      {{52, "", 76, ""},
       kLogOpen,
       std::nullopt,
       fatal52 + kLogOpen + ": " + log + ": its directory does not exist; make it"},
      {{52, "", 75, ""},
       kLogOpen,
       std::nullopt,
       fatal52 + kLogOpen + ": " + log +
           " cannot be written: it is read-only, a directory, or its directory refuses this "
           "user"},
      {{52, "", 75, ""},
       "writing the summary report ruzuvi.rpt",
       std::nullopt,
       fatal52 +
           "writing the summary report ruzuvi.rpt: ruzuvi.rpt in the home directory cannot be "
           "written (read-only, or a directory of that name)"},
      {{52, "", 61, ""},
       "",
       std::nullopt,
       "stopped with error 52 (Bad file name or number): the run log could not be written (disk "
       "full?), so the run could not go on"},
      {{5, "", 5, "the scan engine cannot start: no signatures"},
       "checking the setup",
       std::nullopt,
       "stopped with error 5 (Illegal function call) while checking the setup: the scan engine "
       "cannot start: no signatures"},
      {{52, "", 53, ""},
       "checking the setup",
       std::nullopt,
       fatal52 + "checking the setup: error 53 (File not found)"},
      {{6, "", 0, ""}, "", std::nullopt, "stopped with error 6 (Overflow)"},
  };
  RunState state;
  state.logPath = "C:\\LOGS\\RUN.LOG";
  for (const auto& c : cases) {
    std::filesystem::remove(home + "/ruzuvi.cfg");
    if (c.config) test_support::writeHostFile(home + "/ruzuvi.cfg", *c.config);
    EXPECT_EQ(explainFatalStop(c.stop, c.activity, state), c.line)
        << "error " << c.stop.firstCode << " while " << c.activity;
  }
}

// Every stop the screen reports as 52 says, for a machine, the failure the
// trap could not handle and the situation's word.
TEST(FatalReportTest, TheStopsCauseIsTheFirstFailureAndTheSituationsWord) {
  test_support::freshHome();
  const struct {
    FatalStop stop;
    const char* activity;
    int code;
    const char* word;
  } cases[] = {
      {{76, "", 76, ""}, "making the home directory \\RUZUVI current", 76, "home-missing"},
      {{52, "", 53, ""}, kReading, 53, "config-missing"},
      {{52, "", 62, ""}, kReading, 62, "config-incomplete"},
      {{52, "", 70, ""}, kLogOpen, 70, "run-log-held"},
      {{52, "", 76, ""}, kLogOpen, 76, "run-log-directory-missing"},
      {{52, "", 5, "the scan engine cannot start: no signatures"},
       "checking the setup",
       5,
       "engine-unavailable"},
      {{52, "", 76, "the target directory ..."}, "checking the setup", 76, "setup-invalid"},
      {{52, "", 75, ""}, "writing the summary report ruzuvi.rpt", 75, "report-unwritable"},
      {{52, "", 61, ""}, "", 61, "run-log-write-failed"},
      {{61, "", 0, ""}, "", 61, "no-space"},
      {{6, "", 0, ""}, "", 6, "overflow"},
  };
  const RunState state;
  for (const auto& c : cases) {
    const Cause cause = stopCause(c.stop, c.activity, state);
    EXPECT_EQ(cause.code, c.code) << c.activity;
    EXPECT_EQ(cause.word, c.word) << c.activity;
  }
}

TEST(FatalReportTest, TheScreenGetsTheMessageModuleAndAddress) {
  test_support::TestConsole console;
  moveTo(8, 1);
  printItems({"Reading RUZUVI.CFG file........"});
  showFatalReport({52, "1A2B:0042", 62, ""});
  EXPECT_EQ(console.row(8), "Reading RUZUVI.CFG file........");
  EXPECT_EQ(console.row(9), "Bad file name or number in module RUZUVI1B at address 1A2B:0042");
  EXPECT_EQ(console.console().row(), 10);
  EXPECT_EQ(console.console().column(), 1);
}

}  // namespace
}  // namespace zebscan
