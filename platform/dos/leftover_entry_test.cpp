#include "platform/dos/leftover_entry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "test_support/host_files.h"
#include "test_support/test_drive.h"

namespace dos {
namespace {

namespace fs = std::filesystem;
using test_support::freshDirectory;
using test_support::readHostFile;
using test_support::writeHostFile;

TEST(LeftoverEntryTest, LinksAndEmptyFilesGoAnythingElseStaysAndIsNamed) {
  struct Case {
    const char* what;
    std::function<void(const std::string& place)> make;
    Leftover found;
    Leftover left;  // after clearLeftoverAt
  } cases[] = {
      {"nothing", [](const std::string&) {}, Leftover::kNone, Leftover::kNone},
      {"a directory", [](const std::string& p) { fs::create_directory(p); }, Leftover::kNone,
       Leftover::kNone},
      {"a link to a directory",
       [](const std::string& p) { fs::create_directory_symlink("../kept", p); }, Leftover::kLink,
       Leftover::kNone},
      {"a link to a file", [](const std::string& p) { fs::create_symlink("../kept/file.txt", p); },
       Leftover::kLink, Leftover::kNone},
      {"a dangling link", [](const std::string& p) { fs::create_symlink("../nowhere", p); },
       Leftover::kLink, Leftover::kNone},
      {"an empty file", [](const std::string& p) { writeHostFile(p, ""); }, Leftover::kEmptyFile,
       Leftover::kNone},
      {"a file with something in it", [](const std::string& p) { writeHostFile(p, "data"); },
       Leftover::kFile, Leftover::kFile},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       Leftover::kOther, Leftover::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = freshDirectory("leftover");
    fs::create_directories(dir + "/kept");
    writeHostFile(dir + "/kept/file.txt", "target");
    fs::create_directory(dir + "/HOME");
    const std::string place = dir + "/HOME/tempdir";  // found without regard to case
    c.make(place);
    const LeftoverEntry found = leftoverAt("\\leftover\\home\\TEMPDIR");
    EXPECT_EQ(found.kind, c.found);
    if (c.found != Leftover::kNone) {
      EXPECT_EQ(found.hostPath, place);
    }
    const LeftoverEntry left = clearLeftoverAt("\\leftover\\home\\TEMPDIR");
    EXPECT_EQ(left.kind, c.left);
    const bool directory = std::string(c.what) == "a directory";
    EXPECT_EQ(fs::exists(fs::symlink_status(place)), c.left != Leftover::kNone || directory);
    // A link's target is never touched.
    EXPECT_EQ(readHostFile(dir + "/kept/file.txt"), "target");
  }
}

TEST(LeftoverEntryTest, EveryLinkUnderTheNameGoes) {
  const std::string dir = freshDirectory("leftover");
  fs::create_directory(dir + "/kept");
  fs::create_directory_symlink("../kept", dir + "/TEMPDIR");
  fs::create_directory_symlink("../kept", dir + "/tempdir");
  fs::create_directory(dir + "/TempDir");  // a real one stays
  EXPECT_EQ(clearLeftoverAt("\\leftover\\tempdir").kind, Leftover::kNone);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/TEMPDIR")));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir + "/TempDir")));
  EXPECT_TRUE(fs::is_directory(dir + "/kept"));
}

}  // namespace
}  // namespace dos
