#include "src/integrity/integrity_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "src/run/screen.h"
#include "test_support/stage_run.h"

namespace zebscan {
namespace {

TEST(ArchiverMarkerTest, OnlyTheFiftyTwoMarkersInTheirExactFormCount) {
  struct Case {
    const char* output;
    bool damaged;
  } cases[] = {
      {"", false},
      {"PKUNZIP: (W01) Warning! file has bad CRC", true},
      {"Testing: a.txt\r\nPKUNZIP: (E26) overlapping entries\r\n", true},
      {"text before PKUNZIP: (E13)after", true},
      {"PKUNZIP: (W1) single digit", false},
      {"PKUNZIP: (E27) above the table", false},
      {"PKUNZIP: (E00) below the table", false},
      {"pkunzip: (e01) lower case", false},
      {"PKUNZIP: (X01) other letter", false},
      {"PKUNZIP:  (E01) two blanks", false},
  };
  for (const Case& c : cases) EXPECT_EQ(holdsArchiverMarker(c.output), c.damaged) << c.output;
}

TEST(CutShortTest, OnlyAnEndMissingSaysATransferWasCutShort) {
  struct Case {
    const char* problems;
    bool cutShort;
  } cases[] = {
      {"", false},
      {"PKUNZIP: (E03) C:\\UP\\A.ZIP: no end of central directory record", true},
      {"PKUNZIP: (E11) a.bin: entry data reaches past the end", true},
      {"PKUNZIP: (E11) a.bin: past the end; PKUNZIP: (E11) b.bin: past the end", true},
      {"PKUNZIP: (E03) C:\\UP\\A.ZIP: cut; PKUNZIP: (E13) a.txt: CRC-32", false},
      {"PKUNZIP: (E13) a.txt: CRC-32 is 6de4deb9, not the declared b0f387da", false},
      {"PKUNZIP: (W03) a.txt: encrypted", false},
  };
  for (const Case& c : cases) EXPECT_EQ(cutShort(c.problems), c.cutShort) << c.problems;
}

// The whole test, with an archiver whose output is prepared.
class TestArchiveTest : public test_support::StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    ASSERT_TRUE(test_support::programBuilt("zebcmd"));
    stage_->state().targetDir = "\\TARGET";
    stage_->state().archiveName = "A.ZIP";
  }
};

// `head` and `tail` with blanks between them, `size` bytes in all.
std::string output(const std::string& head, std::size_t size, const std::string& tail) {
  return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

TEST_F(TestArchiveTest, AnOutputOfMoreThan32767BytesOverflowsAndShowsNothing) {
  const std::string marker = "PKUNZIP: (W01) Warning! A.TXT failed CRC check\r\n";
  const std::string closing = "\r\nProblems found: A.ZIP\r\n";
  const std::string sound = "\r\nNo problems found: A.ZIP\r\n";
  const struct {
    std::string bytes;
    IntegrityVerdict verdict;
    const char* problems;
    std::string log;
  } cases[] = {
      {"Testing: A.TXT  OK" + sound, IntegrityVerdict::kIntact, "", ""},
      {output("", 32767, sound), IntegrityVerdict::kIntact, "", ""},
      {output(marker, 32767, closing), IntegrityVerdict::kDamaged,
       "PKUNZIP: (W01) Warning! A.TXT failed CRC check", ""},
      // Too long to hold: nothing of it is looked at, and an untested
      // archive is no sound one.
      {output(marker, 32768, closing), IntegrityVerdict::kDamaged, "", test_support::trapLine(6)},
      {output("", 32768, sound), IntegrityVerdict::kDamaged, "", test_support::trapLine(6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    test_support::FakeCommands archiver;
    archiver.replace("pkunzip -t ", archiver.writes("crcchk.lst", c.bytes));
    stage_->run().evidence = {};
    EXPECT_EQ(testArchive(stage_->run()), c.verdict);
    EXPECT_EQ(stage_->run().evidence.testProblems, c.problems);
    EXPECT_EQ(stage_->log(), c.log);
    std::filesystem::remove(home_ + "/run.log");
    stage_->run().runLog = dos::File::open("\\RUZUVI\\run.log", dos::OpenMode::kOutput);
  }
}

TEST_F(TestArchiveTest, AnArchiverThatWritesNothingLeavesAnEmptyOutputAndNoSoundArchive) {
  test_support::FakeCommands archiver;
  archiver.replace("pkunzip -t ", ":");
  moveTo(layout::kMessageLine);
  EXPECT_EQ(testArchive(stage_->run()), IntegrityVerdict::kDamaged);
  EXPECT_FALSE(stage_->run().evidence.testCompleted);
  EXPECT_EQ(console_->row(10), "ZEBScan is checking A.ZIP for ZIP errors..");
  EXPECT_EQ(archiver.commands(),
            std::vector<std::string>{"pkunzip -t \\TARGET\\A.ZIP > crcchk.lst"});
  EXPECT_EQ(test_support::readHostFile(home_ + "/crcchk.lst"), "");  // made by the opening
  EXPECT_EQ(stage_->log(), "");
}

}  // namespace
}  // namespace zebscan
