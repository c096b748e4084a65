#include "src/scan/extraction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/dos/host_io.h"
#include "src/scan/cleanup.h"
#include "src/scan/contents_listing.h"
#include "test_support/faulty_host_io.h"
#include "test_support/stage_run.h"

namespace zebscan {
namespace {

namespace fs = std::filesystem;
using test_support::hostExists;
using test_support::trapLine;

// An archive A.ZIP in C:\TARGET made with Info-ZIP zip: a long name, a
// nested directory, a name with several dots.
class ExtractionTest : public test_support::StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    ASSERT_TRUE(test_support::programBuilt("zebcmd"));
    ASSERT_TRUE(test_support::programBuilt("pkunzip"));
    const std::string target = test_support::driveRoot() + "/TARGET";
    const std::string source = test_support::driveRoot() + "/SOURCE";
    fs::remove_all(target);
    fs::remove_all(source);
    fs::create_directories(source + "/DIR1/SUB");
    fs::create_directories(target);
    test_support::writeHostFile(source + "/LONGFILENAME.TXT", "long\r\n");
    test_support::writeHostFile(source + "/DIR1/ab", "ab\r\n");
    test_support::writeHostFile(source + "/DIR1/SUB/A.B.C", "abc\r\n");
    const std::string zip = "cd '" + source + "' && zip -qr '" + target + "/A.ZIP' . 2>/dev/null";
    if (std::system(zip.c_str()) != 0) GTEST_SKIP() << "Info-ZIP zip is not available";
    fs::remove_all(source);
    stage_->state().targetDir = "\\TARGET";
    stage_->state().archiveName = "A.ZIP";
  }
  void TearDown() override { fs::remove_all(test_support::driveRoot() + "/TARGET"); }
  bool exists(const std::string& path) { return hostExists(home_ + "/" + path); }
};

TEST_F(ExtractionTest, ListsExtractsAndReturnsToTheHomeDirectory) {
  console_->console().moveTo(10, 1);
  console_->console().printItem(std::string(80, '#'));
  extractArchive(stage_->run());

  EXPECT_TRUE(exists("filelist.zeb"));
  EXPECT_TRUE(exists("TEMPDIR/LONGFILE.TXT"));
  EXPECT_TRUE(exists("TEMPDIR/DIR1/SUB/A.B.C"));
  EXPECT_EQ(fs::current_path(), home_);
  EXPECT_EQ(stage_->log(), "");
  // Rows 10 and 11 were blanked (column 80 is never touched).
  EXPECT_EQ(console_->console().rowText(10).substr(0, 40),
            "Reading Contents of A.ZIP      " + std::string(9, ' '));
  EXPECT_EQ(console_->console().rowText(10)[79], '#');
  EXPECT_EQ(console_->row(11), "Unzipping File to Work Directory");
}

// The listing of the archive before is removed, not cut short, before
// this one is written (a file cut to nothing is written out to the disk at
// its close): another name of the old file keeps the old bytes.
TEST_F(ExtractionTest, TheEarlierListingIsReplacedByANewFile) {
  test_support::writeHostFile(home_ + "/earlier.lst", "the archive before\r\n");
  fs::create_hard_link(home_ + "/earlier.lst", home_ + "/filelist.zeb");
  extractArchive(stage_->run());
  EXPECT_EQ(stage_->log(), "");
  EXPECT_EQ(test_support::readHostFile(home_ + "/earlier.lst"), "the archive before\r\n");
  EXPECT_NE(test_support::readHostFile(home_ + "/filelist.zeb").find("LONGFILENAME.TXT"),
            std::string::npos);
}

TEST_F(ExtractionTest, ALeftoverWorkDirectoryIsReportedAndEmptiedFirst) {
  fs::create_directories(home_ + "/TEMPDIR/OLD");
  test_support::writeHostFile(home_ + "/TEMPDIR/OLD/LEFT.TXT", "left");
  fs::permissions(home_ + "/TEMPDIR/OLD/LEFT.TXT", fs::perms::owner_read);
  extractArchive(stage_->run());
  EXPECT_EQ(stage_->log(), trapLine(75));
  EXPECT_FALSE(exists("TEMPDIR/OLD"));  // never scanned in this archive's place
  EXPECT_TRUE(exists("TEMPDIR/LONGFILE.TXT"));
  EXPECT_TRUE(stage_->run().evidence.workDirectoryEmpty);
  EXPECT_TRUE(stage_->run().evidence.extractionRan);
}

TEST_F(ExtractionTest, NoExtractionWhenTheWorkDirectoryCannotBeMadeCurrent) {
  test_support::writeHostFile(home_ + "/TEMPDIR", "a file in the way");
  test_support::FakeScanner interpreter(std::nullopt);
  extractArchive(stage_->run());
  // Making it fails (75), changing into it fails (76); the archiver is
  // never started in the home directory.
  EXPECT_EQ(stage_->log(), trapLine(75) + trapLine(76));
  EXPECT_EQ(interpreter.commands(),
            std::vector<std::string>{"pkunzip -vr \\TARGET\\A.ZIP > filelist.zeb"});
  EXPECT_FALSE(exists("LONGFILE.TXT"));
  EXPECT_FALSE(exists("DIR1"));
  EXPECT_EQ(fs::current_path(), home_);
}

// The work directory is there and empty, but the host refuses to enter
// it: the home directory stays current, and the archiver, which would
// write over the system's own files there, is never started.
TEST_F(ExtractionTest, NoExtractionWhenTheHostRefusesToEnterTheWorkDirectory) {
  std::filesystem::create_directory(home_ + "/TEMPDIR");
  test_support::FakeScanner interpreter(std::nullopt);
  test_support::FaultyHostIo disk;
  disk.fail(
      {.call = test_support::FaultyHostIo::Call::kChdir, .err = EACCES, .onPath = "/TEMPDIR"});
  dos::ScopedHostIo seam(disk);
  extractArchive(stage_->run());
  EXPECT_EQ(disk.failures(), 1);
  EXPECT_EQ(stage_->log(), trapLine(75) + trapLine(75));  // made already; entering refused
  EXPECT_EQ(interpreter.commands(),
            std::vector<std::string>{"pkunzip -vr \\TARGET\\A.ZIP > filelist.zeb"});
  EXPECT_FALSE(exists("LONGFILE.TXT"));
  EXPECT_FALSE(exists("DIR1"));
  EXPECT_FALSE(stage_->run().evidence.extractionRan);
  EXPECT_EQ(fs::current_path(), home_);
}

TEST_F(ExtractionTest, NamesWithSpecialCharactersStayOneArgument) {
  fs::rename(test_support::driveRoot() + "/TARGET/A.ZIP",
             test_support::driveRoot() + "/TARGET/A B.ZIP");
  stage_->state().archiveName = "A B.ZIP";
  test_support::FakeScanner interpreter(std::nullopt);
  extractArchive(stage_->run());
  EXPECT_EQ(interpreter.commands(),
            (std::vector<std::string>{"pkunzip -vr \\TARGET\\\"A B.ZIP\" > filelist.zeb",
                                      "pkunzip -d -o -jhsr \\TARGET\\\"A B.ZIP\" > nul"}));
  EXPECT_TRUE(exists("TEMPDIR/LONGFILE.TXT"));
}

// Extraction, parse and cleanup together, as for one intact archive: the
// kill lists name every file as it was extracted, so the cleanup records
// nothing and leaves no work directory.
TEST_F(ExtractionTest, TheKillListsNameWhatTheArchiverExtracted) {
  extractArchive(stage_->run());
  parseContentsListing(stage_->run());
  cleanWorkArea(stage_->run());
  EXPECT_EQ(stage_->log(), "->LONGFILENAME.TXT was corrected to LONGFILE.TXT\r\n");
  EXPECT_FALSE(exists("TEMPDIR"));
  EXPECT_FALSE(exists("killfile.lst"));
  EXPECT_FALSE(exists("killdir.lst"));
  EXPECT_TRUE(exists("filelist.zeb"));
}

}  // namespace
}  // namespace zebscan
