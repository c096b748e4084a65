#include "src/scan/scan_verdict.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/upload_pin.h"
#include "src/run/screen.h"
#include "test_support/stage_run.h"

namespace zebscan {
namespace {

// The scanner's command line over the work directory.
const char kScanLine[] =
    "scan \\ruzuvi\\tempdir\\*.* /nomem /sub /report \\ruzuvi\\zebvscn.1 > nul";

using test_support::readHostFile;
using test_support::trapLine;
using test_support::writeHostFile;

TEST(CountFieldTest, TheLastSevenCharactersHoldTheCount) {
  const struct {
    const char* line;
    bool infected;
  } cases[] = {
      {"Possibly Infected:      3", true},
      {"Possibly Infected:      0", false},
      {"Possibly Infected:  1 2  ", true},     // blanks inside the number: 12
      {"Possibly Infected: 3       ", false},  // the count lies before the field
      {"Possibly Infected:     3", false},     // ":     3": the read stops at the colon
      {"Possibly Infected:     -4", false},
      {"Possibly Infected:    abc", false},
      {"Files scanned:      5", true},  // a last line without the marker
      {"3", true},
      {"", false},
      {"      ", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(possiblyInfected(c.line), c.infected) << '"' << c.line << '"';
  EXPECT_EQ(countField("Possibly Infected:      3"), "      3");
  EXPECT_EQ(countField("12"), "12");
}

class ScanReportTest : public test_support::StageTest {
 protected:
  void SetUp() override { StageTest::SetUp(); }
  test_support::TestConsole& console() { return *console_; }
  test_support::StageRun& stage() { return *stage_; }
  void report(const std::string& bytes) { writeHostFile(home_ + "/zebvscn.1", bytes); }
};

TEST_F(ScanReportTest, TheFirstMarkerLineIsTheVerdict) {
  report("SCAN report\r\nPossibly Infected:      0\r\nPossibly Infected:      2\r\n");
  EXPECT_EQ(readScanVerdict(stage().run(), "zebvscn.1"), "Possibly Infected:      0");
  EXPECT_EQ(stage().log(), "");
}

TEST_F(ScanReportTest, WithoutAMarkerTheLastLineIsTheVerdict) {
  report("Files:       12\r\nEnd of report      5\r\n");
  EXPECT_EQ(readScanVerdict(stage().run(), "zebvscn.1"), "End of report      5");
  report(
      "one\r\nlast line without end\x1a"
      "after the end mark\r\n");
  EXPECT_EQ(readScanVerdict(stage().run(), "zebvscn.1"), "last line without end");
  report("");
  EXPECT_EQ(readScanVerdict(stage().run(), "zebvscn.1"), "");
  EXPECT_EQ(stage().log(), "");
}

TEST_F(ScanReportTest, AMissingReportGivesAnEmptyVerdictAndIsRecorded) {
  EXPECT_EQ(readScanVerdict(stage().run(), "zebvscn.1"), "");
  // The failed open, then the end test on the file that is not open.
  EXPECT_EQ(stage().log(), trapLine(53) + trapLine(52));
}

TEST_F(ScanReportTest, TheCopyTakesOneLogLinePerField) {
  report("a, b ,c\r\n\r\n   \r\n\"quoted, piece\"\r\n\tindented  \r\n");
  copyReportToLog(stage().run(), "zebvscn.1");
  EXPECT_EQ(stage().log(), "a\r\nb\r\nc\r\n\r\n\r\nquoted, piece\r\nindented\r\n");
}

TEST_F(ScanReportTest, ABlankLastLineWithoutLineEndRepeatsThePieceBeforeIt) {
  report("Possibly Infected:      1\r\n   ");
  copyReportToLog(stage().run(), "zebvscn.1");
  EXPECT_EQ(stage().log(),
            "Possibly Infected:      1\r\n" + trapLine(62) + "Possibly Infected:      1\r\n");
}

// The whole stage, with a scanner that writes a prepared report.
class ScanStageTest : public ScanReportTest {
 protected:
  void SetUp() override {
    ScanReportTest::SetUp();
    ASSERT_TRUE(test_support::programBuilt("zebcmd"));
    std::filesystem::create_directory(test_support::driveRoot() + "/TARGET");
    std::filesystem::create_directory(test_support::driveRoot() + "/BAD");
    writeHostFile(test_support::driveRoot() + "/TARGET/A.ZIP", "archive bytes");
    RunState& s = stage().state();
    s.targetDir = "\\TARGET";
    s.quarantineDir = "\\BAD";
    s.archiveName = "A.ZIP";
    s.movedCount = 4;
    // An empty archive, pinned, tested sound and extracted in full into an
    // empty work directory.
    ArchiveEvidence& e = stage().run().evidence;
    e.workDirectoryEmpty = e.extractionRan = e.listingComplete = e.testCompleted = true;
    pin();
  }
  void pin() {
    ArchiveEvidence& e = stage().run().evidence;
    e.pin = dos::pinUpload("\\TARGET\\A.ZIP");
    e.pinState = PinState::kPinned;
  }
  void TearDown() override {
    std::filesystem::remove_all(test_support::driveRoot() + "/TARGET");
    std::filesystem::remove_all(test_support::driveRoot() + "/BAD");
  }
};

const char kInfectedReport[] =
    "SCAN report\r\nC:\\RUZUVI\\TEMPDIR\\EICAR.COM  Eicar-Test-Signature\r\n"
    "Possibly Infected:      1\r\nEnd, of report\r\n";

TEST_F(ScanStageTest, APossiblyInfectedArchiveIsLoggedWithItsReportAndMoved) {
  test_support::FakeScanner scanner(kInfectedReport);
  stage().state().pauseFlag = "Y";
  console_.emplace("go on\n\nleft for later\n");
  scanWorkDirectory(stage().run());

  EXPECT_EQ(stage().log(),
            "-->ZEBScan detected a possible virus in A.ZIP\r\n"
            "SCAN report\r\nC:\\RUZUVI\\TEMPDIR\\EICAR.COM  Eicar-Test-Signature\r\n"
            "Possibly Infected:      1\r\nEnd\r\nof report\r\n");
  EXPECT_EQ(stage().state().movedCount, 5);
  EXPECT_EQ(console().row(3).substr(72), " 5");
  EXPECT_TRUE(test_support::hostExists(test_support::driveRoot() + "/BAD/A.ZIP"));
  EXPECT_FALSE(test_support::hostExists(test_support::driveRoot() + "/TARGET/A.ZIP"));
  EXPECT_FALSE(test_support::hostExists(home_ + "/zebvscn.1"));
  // One rejected entry, then Enter.
  EXPECT_EQ(console().keyboardLeft(), "left for later\n");
  for (int row = 11; row <= 18; ++row) EXPECT_EQ(console().row(row), "") << "row " << row;
  EXPECT_EQ(stage().run().evidence.verdict, kVerdictPossiblyInfected);  // the scanner says so
  EXPECT_EQ(scanner.commands(),
            (std::vector<std::string>{kScanLine, "copy \\TARGET\\A.ZIP ,\\BAD",
                                      "del \\TARGET\\A.ZIP", "del zebvscn.1 > nul"}));
}

TEST_F(ScanStageTest, WithoutAnUpperCaseYThereIsNoPause) {
  test_support::FakeScanner scanner(kInfectedReport);
  stage().state().pauseFlag = "y";
  console_.emplace("never read\n");
  scanWorkDirectory(stage().run());
  EXPECT_EQ(console().keyboardLeft(), "never read\n");
  EXPECT_EQ(stage().state().movedCount, 5);
}

const char kCleanReport[] =
    "SCAN report\r\nFiles Possibly Infected:      0\r\nFiles Scanned:                0\r\n"
    "End of report\r\n";

TEST_F(ScanStageTest, ACleanArchiveLeavesNoTrace) {
  test_support::FakeScanner scanner(kCleanReport);
  scanWorkDirectory(stage().run());
  EXPECT_EQ(stage().log(), "");
  EXPECT_EQ(stage().state().movedCount, 4);
  EXPECT_TRUE(test_support::hostExists(test_support::driveRoot() + "/TARGET/A.ZIP"));
  EXPECT_FALSE(test_support::hostExists(home_ + "/zebvscn.1"));
  EXPECT_EQ(scanner.commands(), (std::vector<std::string>{kScanLine, "del zebvscn.1 > nul"}));
}

TEST_F(ScanStageTest, AReportWithoutFindingsThatDoesNotCoverTheListingIsNoEvidence) {
  stage().run().evidence.listedFiles = 2;
  stage().run().evidence.listedBytes = 10;
  test_support::FakeScanner scanner(kCleanReport);
  scanWorkDirectory(stage().run());
  EXPECT_EQ(stage().log(),
            "-->ZEBScan detected a possible virus in A.ZIP\r\n"
            "SCAN report\r\nFiles Possibly Infected:      0\r\nFiles Scanned:                0\r\n"
            "End of report\r\n"
            "--> A.ZIP was not examined in full: 0 files extracted of 2 listed files (a full "
            "disk or a failed extraction)\r\n");
  EXPECT_EQ(stage().state().movedCount, 5);
  EXPECT_TRUE(test_support::hostExists(test_support::driveRoot() + "/BAD/A.ZIP"));
  EXPECT_EQ(stage().run().evidence.verdict, kVerdictNotExamined);
}

// Moved either way; the verdict tells a finding from an archive that
// could not be looked at (an engine outage, a file beyond its limits).
TEST_F(ScanStageTest, TheVerdictTellsAFindingFromWhatWasNotExamined) {
  const std::string header =
      "ZEBScan virus scan report\r\nFiles Possibly Infected:      1\r\n"
      "Files Scanned:                1\r\n\r\n";
  const struct {
    std::string findings;
    const char* verdict;
  } cases[] = {
      {"C:\\RUZUVI\\TEMPDIR\\EICAR.COM  FOUND Eicar-Signature\r\n", kVerdictPossiblyInfected},
      {"C:\\RUZUVI\\TEMPDIR\\BIG.DAT  NOT EXAMINED beyond the size limit\r\n", kVerdictNotExamined},
      {"C:\\RUZUVI\\TEMPDIR\\BIG.DAT  NOT EXAMINED the engine stopped\r\n"
       "C:\\RUZUVI\\TEMPDIR\\EICAR.COM  FOUND Eicar-Signature\r\n",
       kVerdictPossiblyInfected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.findings);
    writeHostFile(test_support::driveRoot() + "/TARGET/A.ZIP", "archive bytes");
    pin();
    std::filesystem::remove_all(test_support::driveRoot() + "/BAD");
    std::filesystem::create_directory(test_support::driveRoot() + "/BAD");
    test_support::FakeScanner scanner(header + c.findings + "\r\nEnd of report\r\n");
    scanWorkDirectory(stage().run());
    EXPECT_EQ(stage().run().evidence.verdict, c.verdict);
    EXPECT_FALSE(test_support::hostExists(test_support::driveRoot() + "/TARGET/A.ZIP"));
  }
}

// The files a report names reach the verdict, whatever its count says.
TEST_F(ScanStageTest, AFileNamedFoundIsMovedThoughTheCountSaysNone) {
  test_support::FakeScanner scanner(
      "ZEBScan virus scan report\r\nFiles Possibly Infected:      0\r\n"
      "Files Scanned:                0\r\n\r\n"
      "C:\\RUZUVI\\TEMPDIR\\EICAR.COM  FOUND Eicar-Signature\r\n\r\nEnd of report\r\n");
  scanWorkDirectory(stage().run());
  EXPECT_EQ(stage().run().evidence.verdict, kVerdictPossiblyInfected);
  EXPECT_EQ(stage().run().evidence.reason,
            "possible virus: C:\\RUZUVI\\TEMPDIR\\EICAR.COM  FOUND Eicar-Signature");
  EXPECT_TRUE(test_support::hostExists(test_support::driveRoot() + "/BAD/A.ZIP"));
  EXPECT_FALSE(test_support::hostExists(test_support::driveRoot() + "/TARGET/A.ZIP"));
}

TEST_F(ScanStageTest, NoReportCountsAsPossiblyInfected) {
  test_support::FakeScanner scanner(std::nullopt);
  scanWorkDirectory(stage().run());
  EXPECT_EQ(stage().log(), trapLine(53) + trapLine(52) +
                               "-->ZEBScan detected a possible virus in A.ZIP\r\n" + trapLine(53) +
                               trapLine(52));
  EXPECT_EQ(stage().state().movedCount, 5);
  EXPECT_FALSE(test_support::hostExists(test_support::driveRoot() + "/TARGET/A.ZIP"));
  EXPECT_EQ(stage().run().evidence.verdict, kVerdictNotExamined);
}

}  // namespace
}  // namespace zebscan
