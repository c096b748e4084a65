#include "src/app/setup_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "src/run/reading_test_support.h"
#include "test_support/host_files.h"
#include "test_support/scoped_env.h"
#include "test_support/stage_run.h"
#include "test_support/test_drive.h"

namespace zebscan {
namespace {

// "\" + `first` letters "A" + "\" + letters "B" up to `length` characters
// in all, every component short enough to keep its own name.
std::string longPath(std::size_t length, std::size_t first = 26) {
  return "\\" + std::string(first, 'A') + "\\" + std::string(length - first - 2, 'B');
}

// longPath(length) with a blank among the letters "B", so that it travels
// quoted.
std::string blankedPath(std::size_t length) {
  std::string path = longPath(length);
  path[path.size() - 2] = ' ';
  return path;
}

TEST(SetupCheckTest, TheGuardsRefuseAConfigurationThatCannotWork) {
  const std::string home = test_support::freshHome();
  const std::string root = test_support::driveRoot();
  // The longest line is "pkunzip -vr TARGET\NAME > filelist.zeb" with a
  // 40-character name, 68 characters and the target directory, unless the
  // quarantine directory makes the copy line longer: 48, the target and
  // the quarantine directory.
  for (const std::string& path : {longPath(55), longPath(56), longPath(57), blankedPath(55)}) {
    std::string host = path;
    std::replace(host.begin(), host.end(), '\\', '/');
    std::filesystem::create_directories(root + host);
  }
  std::filesystem::create_directories(root + "/T/TEMP");
  std::filesystem::create_directories(home + "/TEMPDIR");
  std::filesystem::create_directories(home + "/TEMPDIR2");
  const struct {
    std::string target;
    std::string quarantine;
    int code;  // 0: accepted
  } cases[] = {
      {longPath(55), "\\Q", 0},
      {longPath(56), "\\Q", 0},
      {longPath(57), "\\Q", dos::kIllegalFunctionCall},
      // The quotes count: 55 characters and two.
      {blankedPath(55), "\\Q", dos::kIllegalFunctionCall},
      {"\\T", longPath(73, 36), 0},
      {"\\T", longPath(74, 36), 0},
      {"\\T", longPath(75, 36), dos::kIllegalFunctionCall},
      {"\\T", "\\T", dos::kPathFileAccessError},
      {"\\t", "\\T", dos::kPathFileAccessError},
      {"\\T", "\\T\\TEMP", 0},
      {"\\NONE", "\\Q", dos::kPathNotFound},
      {"\xEF\xBB\xBF\\T", "\\Q", dos::kPathNotFound},
      {"\\RUZUVI\\TEMPDIR", "\\Q", dos::kPathFileAccessError},
      {"\\T", "\\RUZUVI\\TEMPDIR\\Q", dos::kPathFileAccessError},
      // Beside the work directory, not in it.
      {"\\RUZUVI\\TEMPDIR2", "\\Q", 0},
      {"\\T", "\\RUZUVI\\TEMPDIR2", 0},
  };
  for (const auto& c : cases) {
    RunState state;
    state.targetDir = c.target;
    state.quarantineDir = c.quarantine;
    state.logPath = "RUN.LOG";
    EXPECT_EQ(test_support::codeRaised([&] { checkConfiguration(state); }), c.code)
        << test_support::escaped(c.target) << ", " << c.quarantine;
  }
  RunState inWork;
  inWork.targetDir = "\\T";
  inWork.quarantineDir = "\\Q";
  inWork.logPath = "TEMPDIR\\RUN.LOG";
  EXPECT_EQ(test_support::codeRaised([&] { checkConfiguration(inWork); }),
            dos::kPathFileAccessError);
  std::filesystem::remove_all(root + "/T");
  std::filesystem::remove_all(root + "/" + std::string(26, 'A'));
}

// A tool that exits 126 (found, not executable) or 127 (not found) did
// not start; any lower status is the tool's own answer.
TEST(SetupCheckTest, AToolThatDoesNotStartIsRefused) {
  const std::string dir = test_support::freshDirectory("tools");
  for (const int status : {0, 1, 125, 126, 127, 255}) {
    const std::string script = dir + "/exit" + std::to_string(status);
    test_support::writeHostFile(script, "#!/bin/sh\nexit " + std::to_string(status) + "\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    test_support::ScopedEnv comspec("COMSPEC", script);
    std::string refused;
    try {
      checkTools();
    } catch (const RunError& error) {
      refused = error.detail();
    }
    if (status < 126) {
      EXPECT_EQ(refused, "") << status;
    } else {
      EXPECT_EQ(refused, "the command interpreter " + script + " does not start (exit status " +
                             std::to_string(status) + ")");
    }
  }
}

}  // namespace
}  // namespace zebscan
