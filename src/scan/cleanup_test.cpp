#include "src/scan/cleanup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "test_support/stage_run.h"

namespace zebscan {
namespace {

namespace fs = std::filesystem;
using test_support::hostExists;
using test_support::readHostFile;
using test_support::trapLine;
using test_support::writeHostFile;

class CleanupTest : public test_support::StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    fs::remove_all(test_support::driveRoot() + "/OUTSIDE");
  }
  void TearDown() override { fs::remove_all(test_support::driveRoot() + "/OUTSIDE"); }
  // A file below the home directory, with the directories it needs.
  void file(const std::string& path, const std::string& bytes = "x") {
    fs::create_directories(fs::path(home_ + "/" + path).parent_path());
    writeHostFile(home_ + "/" + path, bytes);
  }
  bool exists(const std::string& path) { return hostExists(home_ + "/" + path); }
};

TEST_F(CleanupTest, ListedFilesAreDeletedOnlyBelowTheWorkDirectory) {
  file("RUZUVI.CFG");
  file("TEMPDIR/A.TXT");
  file("TEMPDIR/SUB/B.TXT");
  file("TEMPDIR/KEEP.TXT");
  file("TEMPDIR/*.*");  // a host name with wildcard characters
  writeHostFile(test_support::driveRoot() + "/OUTSIDE.TXT", "x");
  writeHostFile(home_ + "/zeb1.lst",
                "\\RUZUVI\\TEMPDIR\\A.TXT\r\n"
                "C:\\RUZUVI\\TEMPDIR\\SUB\\B.TXT\r\n"
                "\\RUZUVI\\TEMPDIR\\MISSING.TXT\r\n"
                "\\RUZUVI\\TEMPDIR\\..\\RUZUVI.CFG\r\n"
                "..\\..\\OUTSIDE.TXT\r\n"
                "\\OUTSIDE.TXT\r\n"
                "\\RUZUVI\\TEMPDIR\\*.*\r\n"
                "\\RUZUVI\\TEMPDIR\\?EEP.TXT\r\n");
  deleteListedFiles(stage_->run(), "zeb1.lst");

  EXPECT_FALSE(exists("TEMPDIR/A.TXT"));
  EXPECT_FALSE(exists("TEMPDIR/SUB/B.TXT"));
  EXPECT_FALSE(exists("TEMPDIR/*.*"));  // the file of that very name
  EXPECT_TRUE(exists("TEMPDIR/KEEP.TXT"));
  EXPECT_TRUE(exists("RUZUVI.CFG"));
  EXPECT_TRUE(hostExists(test_support::driveRoot() + "/OUTSIDE.TXT"));
  fs::remove(test_support::driveRoot() + "/OUTSIDE.TXT");
  // MISSING.TXT and ?EEP.TXT are missing; the paths outside leave no trace.
  EXPECT_EQ(stage_->log(), trapLine(53) + trapLine(53));
}

TEST_F(CleanupTest, ListedDirectoriesAreRemovedOnlyBelowTheirArea) {
  file("TEMPDIR/FULL/F.TXT");
  fs::create_directories(home_ + "/TEMPDIR/EMPTY");
  fs::create_directories(home_ + "/OLD");
  fs::create_directories(test_support::driveRoot() + "/OUTSIDE");
  writeHostFile(home_ + "/zeb1.lst",
                "\\ruzuvi\\tempdir\\EMPTY\r\n"
                "\\ruzuvi\\tempdir\\FULL\r\n"
                "\\ruzuvi\\tempdir\\NONE\r\n"
                "\\ruzuvi\\tempdir\\..\\OLD\r\n"
                "\\ruzuvi\\tempdir\\..\\..\\OUTSIDE\r\n");
  removeListedDirectories(stage_->run(), "zeb1.lst");
  EXPECT_FALSE(exists("TEMPDIR/EMPTY"));
  EXPECT_TRUE(exists("TEMPDIR/FULL"));
  EXPECT_TRUE(exists("OLD"));
  EXPECT_TRUE(hostExists(test_support::driveRoot() + "/OUTSIDE"));
  EXPECT_EQ(stage_->log(), trapLine(75) + trapLine(76));

  // The directory pass may remove anything empty below the home directory,
  // but not the home directory itself nor what lies outside it.
  writeHostFile(home_ + "/zeb2.lst",
                "C:\\RUZUVI\\OLD\r\n"
                "C:\\OUTSIDE\r\n"
                "C:\\RUZUVI\\..\\OUTSIDE\r\n"
                "C:\\RUZUVI\r\n");
  removeListedDirectories(stage_->run(), "zeb2.lst", home::kHome);
  EXPECT_FALSE(exists("OLD"));
  EXPECT_TRUE(hostExists(test_support::driveRoot() + "/OUTSIDE"));
  EXPECT_TRUE(hostExists(home_));
}

TEST_F(CleanupTest, AListThatCannotBeOpenedYieldsNoPaths) {
  deleteListedFiles(stage_->run(), "zeb1.lst");
  EXPECT_EQ(stage_->log(), trapLine(53) + trapLine(52));
  stage_->run().putTrap(Trap::kSilent);
  removeListedDirectories(stage_->run(), "zeb2.lst");
  EXPECT_EQ(stage_->log(), trapLine(53) + trapLine(52));
}

TEST_F(CleanupTest, TheListFileMustBeTheFirstMatch) {
  EXPECT_FALSE(listFilePresent("\\ruzuvi\\killfile.*", "KILLFILE.LST"));
  file("killfile.lst");
  EXPECT_TRUE(listFilePresent("\\ruzuvi\\killfile.*", "KILLFILE.LST"));
  // Another extension that comes first in the directory hides it.
  file("KILLFILE.BAK");
  EXPECT_FALSE(listFilePresent("\\ruzuvi\\killfile.*", "KILLFILE.LST"));
  file("KILLDIR.LST");
  EXPECT_TRUE(listFilePresent("\\ruzuvi\\killdir.*", "KILLDIR.LST"));
  // A name beginning with "." is an ordinary file: there is no hidden one.
  file(".hidden");
  EXPECT_TRUE(listFilePresent("\\ruzuvi\\.hidden", ".HIDDEN"));
}

// The whole stage, with the built command interpreter.
class CleanWorkAreaTest : public CleanupTest {
 protected:
  void SetUp() override {
    CleanupTest::SetUp();
    ASSERT_TRUE(test_support::programBuilt("zebcmd"));
  }
};

TEST_F(CleanWorkAreaTest, TheWorkDirectoryAndEverythingBelowItGo) {
  file("RUZUVI.CFG");
  file("TEMPDIR/LONGFILE.TXT");
  file("TEMPDIR/DIR1/ab");
  file("TEMPDIR/DIR1/SUB/A.B.C");
  file("TEMPDIR/DIR1/SUB/EXTRA.DAT");  // extracted under a name no list gives
  fs::create_directories(home_ + "/TEMPDIR/DIR1/SUB/DEEP");
  fs::create_directories(home_ + "/EMPTY");
  file("KEPT/K.TXT");
  writeHostFile(home_ + "/killfile.lst",
                "\\RUZUVI\\TEMPDIR\\LONGFILE.TXT\r\n"
                "\\RUZUVI\\TEMPDIR\\DIR1\\ab\r\n"
                "\\RUZUVI\\TEMPDIR\\DIR1\\SUB\\A.B.C\r\n"
                "\\RUZUVI\\TEMPDIR\\..\\RUZUVI.CFG\r\n");
  writeHostFile(home_ + "/killdir.lst",
                "\\ruzuvi\\tempdir\\DIR1\\SUB\r\n"
                "\\ruzuvi\\tempdir\\DIR1\r\n");
  cleanWorkArea(stage_->run());

  EXPECT_FALSE(exists("TEMPDIR"));
  EXPECT_TRUE(exists("EMPTY"));  // below the home directory but not the work directory
  EXPECT_TRUE(exists("KEPT/K.TXT"));
  EXPECT_TRUE(exists("RUZUVI.CFG"));
  for (const char* list : {"killfile.lst", "killdir.lst", "zeb1.lst", "zeb2.lst"}) {
    EXPECT_FALSE(exists(list)) << list;
  }
  // In the kill-directory pass DIR1\SUB still holds DEEP, which no list
  // names, so neither it nor DIR1 can go yet; the directory pass takes them.
  EXPECT_EQ(stage_->log(), trapLine(75) + trapLine(75));
  EXPECT_EQ(stage_->state().activeTrap, Trap::kGeneral);
  EXPECT_EQ(console_->row(11), "Cleaning Up Temp Work Area..");
}

TEST_F(CleanWorkAreaTest, AFileListedUnderAnotherNameIsRecordedAndStillDeleted) {
  file("TEMPDIR/LONGFI~1.TXT");
  writeHostFile(home_ + "/killfile.lst", "\\RUZUVI\\TEMPDIR\\LONGFILE.TXT\r\n");
  cleanWorkArea(stage_->run());
  EXPECT_FALSE(exists("TEMPDIR"));
  EXPECT_EQ(stage_->log(), trapLine(53));
}

TEST_F(CleanWorkAreaTest, AnEmptyKillFileListStillMakesAndDeletesItsWorkingList) {
  fs::create_directories(home_ + "/TEMPDIR");
  writeHostFile(home_ + "/killfile.lst", "");
  cleanWorkArea(stage_->run());
  EXPECT_FALSE(exists("TEMPDIR"));
  EXPECT_FALSE(exists("zeb1.lst"));
  EXPECT_EQ(stage_->log(), "");
}

TEST_F(CleanWorkAreaTest, AReadOnlyFileSurvivesWithItsDirectories) {
  file("TEMPDIR/DIR/LOCKED.TXT");
  chmod((home_ + "/TEMPDIR/DIR/LOCKED.TXT").c_str(), 0444);
  writeHostFile(home_ + "/killfile.lst", "\\RUZUVI\\TEMPDIR\\DIR\\LOCKED.TXT\r\n");
  writeHostFile(home_ + "/killdir.lst", "\\ruzuvi\\tempdir\\DIR\r\n");
  cleanWorkArea(stage_->run());
  EXPECT_TRUE(exists("TEMPDIR/DIR/LOCKED.TXT"));
  // The kill-file pass and the kill-directory pass record it; the silent
  // passes do not.
  EXPECT_EQ(stage_->log(), trapLine(75) + trapLine(75));
  EXPECT_FALSE(exists("killfile.lst"));
  EXPECT_FALSE(exists("killdir.lst"));
}

}  // namespace
}  // namespace zebscan
