#include "platform/scan/command_line.h"

#include <gtest/gtest.h>

namespace scan {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, ReadsTargetsAndSwitchesInAnyLetterCase) {
  struct Case {
    Args args;
    Args targets;
    bool subdirectories;
    std::string report;
    bool bytesOnly = false;
  } cases[] = {
      {{"\\ruzuvi\\tempdir\\*.*", "/nomem", "/sub", "/report", "\\ruzuvi\\zebvscn.1"},
       {"\\ruzuvi\\tempdir\\*.*"},
       true,
       "\\ruzuvi\\zebvscn.1"},
      {{"/SUB", "/NoMem", "/REPORT", "R.TXT", "A:\\X"}, {"A:\\X"}, true, "R.TXT"},
      {{"one", "", "two"}, {"one", "two"}, false, ""},  // an empty argument is no target
      {{"\\UP\\PART.ZIP", "/Bytes", "/nomem"}, {"\\UP\\PART.ZIP"}, false, "", true},
  };
  for (const Case& c : cases) {
    std::string input;
    for (const std::string& a : c.args) input += "[" + a + "]";
    ScanCommand got = parseCommandLine(c.args);
    EXPECT_EQ(got.targets, c.targets) << input;
    EXPECT_EQ(got.subdirectories, c.subdirectories) << input;
    EXPECT_EQ(got.reportPath, c.report) << input;
    EXPECT_EQ(got.bytesOnly, c.bytesOnly) << input;
  }
}

TEST(CommandLine, RejectsWhatItCannotRun) {
  const Args cases[] = {
      {},                                     // nothing to scan
      {"/sub"},                               // switches only
      {"x", "/report"},                       // report file missing
      {"x", "/report", "/sub"},               // a switch is no report file
      {"x", "/report", "a", "/report", "b"},  // two reports
      {"x", "/all"},                          // unknown switch
  };
  for (const Args& args : cases) {
    std::string input;
    for (const std::string& a : args) input += "[" + a + "]";
    EXPECT_THROW(parseCommandLine(args), ScanUsageError) << input;
  }
}

}  // namespace
}  // namespace scan
