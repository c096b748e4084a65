#include "src/scan/contents_listing.h"

#include <gtest/gtest.h>

#include <optional>

#include "src/run/screen.h"
#include "test_support/stage_run.h"

namespace zebscan {
namespace {

using test_support::readHostFile;
using test_support::trapLine;
using test_support::writeHostFile;

// The archiver's layout: banner and headings, a rule line, the entry
// lines, a rule line and the totals.
const char kHead[] =
    "PKUNZIP (ZEBScan)  Listing \\TARGET\\A.ZIP\r\n"
    "\r\n"
    "    Length  Method         Size  Ratio  Date      Time   CRC-32    Attr  Name\r\n"
    "----------  --------  ---------  -----  --------  -----  --------  ----  ----\r\n";
const char kTail[] =
    "----------            ---------  -----                                    ----\r\n"
    "         7                    7     0%  5 entries\r\n";

std::string entry(const std::string& length, const std::string& attr, const std::string& name) {
  return "  " + length + "  Stored  3  0%  12-23-26  12:19  ed6f7a7a  " + attr + "  " + name +
         "\r\n";
}

class ContentsListingTest : public test_support::StageTest {
 protected:
  void SetUp() override { StageTest::SetUp(); }
  void listing(const std::string& bytes) { writeHostFile(home_ + "/filelist.zeb", bytes); }
  void parse() { parseContentsListing(stage_->run()); }
  std::string killFiles() { return readHostFile(home_ + "/killfile.lst"); }
  std::string killDirs() { return readHostFile(home_ + "/killdir.lst"); }
};

TEST_F(ContentsListingTest, EntriesGoToTheKillListsAndCorrectionsToTheLog) {
  listing(kHead + entry("3", "----", "LONGFILENAME.TXT") + entry("2", "----", "DIR1/ab") +
          entry("0", "----", "DIR1/SUB/MY FILE.DAT") + entry("0", "---D", "DIR1/SUB/") +
          entry("0", "---D", "DIR1/") + entry("9", "---D", "SIZED/") + kTail);
  // Lines that an earlier archive left stay in front.
  writeHostFile(home_ + "/killdir.lst", "\\ruzuvi\\tempdir\\OLD\r\n");
  writeHostFile(home_ + "/killfile.lst", "\\RUZUVI\\TEMPDIR\\OLD.TXT\r\n");
  console_->console().moveTo(11, 1);
  console_->console().printItem("Unzipping File to Work Directory");
  parse();

  EXPECT_EQ(killFiles(),
            "\\RUZUVI\\TEMPDIR\\LONGFILE.TXT\r\n"
            "\\RUZUVI\\TEMPDIR\\DIR1\\ab\r\n"
            "\\RUZUVI\\TEMPDIR\\DIR1\\SUB\\MY FILE.DAT\r\n");
  EXPECT_EQ(killDirs(),
            "\\ruzuvi\\tempdir\\OLD\r\n"
            "\\ruzuvi\\tempdir\\DIR1\\SUB\r\n"
            "\\ruzuvi\\tempdir\\DIR1\r\n");
  EXPECT_EQ(stage_->log(), "->LONGFILENAME.TXT was corrected to LONGFILE.TXT\r\n");
  EXPECT_EQ(stage_->state().entryName, "SIZED/");
  EXPECT_EQ(console_->row(11), "");
  EXPECT_EQ(console_->console().row(), 11);
  EXPECT_EQ(console_->console().column(), 1);
}

TEST_F(ContentsListingTest, OnlyLinesBetweenTheFirstTwoRuleLinesAreEntries) {
  listing(
      "3 Stored 3 0% d t c ---- BANNER.TXT\r\n"
      "-----\r\n"  // five hyphens: no rule line
      "4 Stored 3 0% d t c ---- HEADING.TXT\r\n"
      "   -------\r\n"  // leading blanks: a rule line
      "5 Stored 3 0% d t c ---- ENTRY.TXT\r\n"
      "-------------\r\n"
      "6 Stored 3 0% d t c ---- AFTER.TXT\r\n"
      "------\r\n"
      "7 Stored 3 0% d t c ---- LATER.TXT\r\n");
  parse();
  EXPECT_EQ(killFiles(), "\\RUZUVI\\TEMPDIR\\ENTRY.TXT\r\n");
}

TEST_F(ContentsListingTest, WithoutASecondRuleLineTheTotalsAreAnEntryLine) {
  listing(std::string(kHead) + entry("3", "----", "A.TXT") +
          "         7                    7     0%  5 entries\r\n");
  parse();
  // Five words set fields 1 to 4; fields 8 and 9 are still those of A.TXT.
  EXPECT_EQ(killFiles(), "\\RUZUVI\\TEMPDIR\\A.TXT\r\n\\RUZUVI\\TEMPDIR\\A.TXT\r\n");
  EXPECT_EQ(stage_->state().entryName, "A.TXT");
}

TEST_F(ContentsListingTest, ShortAndEmptyLinesRepeatTheEarlierFields) {
  // The first entry of this archive is an empty line: it repeats the last
  // entry of the archive before it.
  listing(kHead + entry("0", "----", "FIRST.TXT") + kTail);
  parse();
  listing(std::string(kHead) + "\r\n" +
          "0 Stored 3 0% d t c ----\r\n" +            // eight words: fields 8 and 9 kept
          entry("0", "---D", "DIR/") + "1 2 3\r\n" +  // three words: field 1 is "1" now
          kTail);
  parse();
  EXPECT_EQ(killFiles(),
            "\\RUZUVI\\TEMPDIR\\FIRST.TXT\r\n"
            "\\RUZUVI\\TEMPDIR\\FIRST.TXT\r\n");
  // The three-word line keeps "---D" and "DIR/" but field 1 is no longer 0.
  EXPECT_EQ(killDirs(), "\\ruzuvi\\tempdir\\DIR\r\n");
}

TEST_F(ContentsListingTest, ACorrectedNameIsNotCorrectedAgainWhenRepeated) {
  listing(kHead + entry("3", "----", "DIR/ABCDEFGHIJ.TAR.GZ") + "\r\n" + kTail);
  parse();
  EXPECT_EQ(killFiles(),
            "\\RUZUVI\\TEMPDIR\\DIR\\ABCDEFGH.TAR.GZ\r\n"
            "\\RUZUVI\\TEMPDIR\\DIR\\ABCDEFGH.TAR.GZ\r\n");
  EXPECT_EQ(stage_->log(), "->DIR/ABCDEFGHIJ.TAR.GZ was corrected to DIR/ABCDEFGH.TAR.GZ\r\n");
}

TEST_F(ContentsListingTest, ACommaCutsAListingLineInTwo) {
  listing(kHead + entry("3", "----", "A,B.TXT") + kTail);
  parse();
  // "... ---- A" is a full entry line; "B.TXT" alone sets no field and
  // repeats it.
  EXPECT_EQ(killFiles(), "\\RUZUVI\\TEMPDIR\\A\r\n\\RUZUVI\\TEMPDIR\\A\r\n");
}

TEST_F(ContentsListingTest, AListingWithoutRuleLinesGivesAnEmptyKillList) {
  listing("Bad command or file name\r\n");
  parse();
  EXPECT_TRUE(test_support::hostExists(home_ + "/killfile.lst"));
  EXPECT_EQ(killFiles(), "");
  EXPECT_FALSE(test_support::hostExists(home_ + "/killdir.lst"));
  EXPECT_EQ(stage_->log(), "");
}

TEST_F(ContentsListingTest, AMissingListingEndsTheParseAtOnce) {
  writeHostFile(home_ + "/killfile.lst", "\\RUZUVI\\TEMPDIR\\OLD.TXT\r\n");
  parse();
  EXPECT_EQ(stage_->log(), trapLine(53));
  EXPECT_EQ(killFiles(), "");
}

// What the examination later holds the extraction against: only a listing
// read through both rule lines is complete, and only its file entries
// count, afresh for each archive.
TEST_F(ContentsListingTest, TheEvidenceIsTheFileEntriesOfAListingBetweenBothRuleLines) {
  const std::string entries =
      entry("3", "----", "A.TXT") + entry("0", "---D", "DIR/") + entry("40", "----", "DIR/B.BIN");
  const struct {
    std::string bytes;
    bool complete;
    long files;
    std::uint64_t length;
  } cases[] = {
      {kHead + entries + kTail, true, 2, 43},
      {kHead + entries, false, 2, 43},  // cut short: no second rule line
      {std::string(kHead) + kTail, true, 0, 0},
      {"Bad command or file name\r\n", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    // An earlier archive's evidence, which must not carry over.
    ArchiveEvidence& evidence = stage_->run().evidence;
    evidence.listingComplete = !c.complete;
    evidence.listedFiles = 5;
    evidence.listedBytes = 500;
    listing(c.bytes);
    parse();
    EXPECT_EQ(evidence.listingComplete, c.complete) << c.bytes;
    EXPECT_EQ(evidence.listedFiles, c.files) << c.bytes;
    EXPECT_EQ(evidence.listedBytes, c.length) << c.bytes;
  }
}

}  // namespace
}  // namespace zebscan
