#include "src/report/run_summary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>

#include "src/run/screen.h"
#include "test_support/stage_run.h"

namespace zebscan {
namespace {

using test_support::trapLine;

// `text` with every time of day and date replaced by its form, since the
// clock runs on.
std::string withoutClock(const std::string& text) {
  return std::regex_replace(
      std::regex_replace(text, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"), "HH:MM:SS"),
      std::regex("[01][0-9]-[0-3][0-9]-[0-9]{4}"), "MM-DD-YYYY");
}

const std::string kSquares(78, '\xFE');
const std::string kDashes(61, '-');
const char kBefore[] = "Total files listed:3 file(s)            300 bytes";
const char kAfter[] = "Total files listed:1 file(s)            100 bytes";

class RunSummaryTest : public test_support::StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    RunState& s = stage_->state();
    s.startTime = "03:00:00";
    s.usageBefore = kBefore;
    s.usageAfter = kAfter;
    s.movedCount = 2;
  }
};

TEST_F(RunSummaryTest, TheRunLogEndsWithTheTrailerAndTheSummaryBlock) {
  writeRunTrailer(stage_->run());
  writeRunSummary(stage_->run());
  EXPECT_FALSE(stage_->run().runLog->isOpen());
  EXPECT_EQ(withoutClock(test_support::readHostFile(home_ + "/run.log")),
            "ZEBScan finished on HH:MM:SS on MM-DD-YYYY ---\r\n"
            " \r\n"
            "ZEBScan run on MM-DD-YYYY Start:HH:MM:SS End:HH:MM:SS\r\n" +
                std::string(kBefore) + " (Before)\r\n" + kAfter +
                " (After)\r\n"
                "Possible Bad or Infected Files: 2 \r\n" +
                std::string(76, '_') + "\r\n");
}

TEST_F(RunSummaryTest, ASummaryAfterTheLogIsClosedStopsTheRun) {
  closeFile(stage_->run().runLog);
  try {
    writeRunSummary(stage_->run());
    FAIL() << "the run went on";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.code, 52);
  }
}

TEST_F(RunSummaryTest, TheReportReplacesTheOldOneWithSevenLines) {
  test_support::writeHostFile(home_ + "/ruzuvi.rpt", std::string(2000, 'o'));
  writeSummaryReport(stage_->run());
  EXPECT_EQ(withoutClock(test_support::readHostFile(home_ + "/ruzuvi.rpt")),
            kSquares + "\r\nZEBScan run on MM-DD-YYYY Start:HH:MM:SS End:HH:MM:SS\r\n" + kDashes +
                "\r\n" + kBefore + " (Before)\r\n" + kAfter +
                " (After)\r\nPossible Bad or Infected Files: 2 \r\n" + kSquares + "\r\n");
  EXPECT_EQ(stage_->log(), "");
}

TEST_F(RunSummaryTest, AReportThatCannotBeOpenedFailsEachOfItsLines) {
  std::filesystem::create_directory(home_ + "/ruzuvi.rpt");
  writeSummaryReport(stage_->run());
  std::string expected = trapLine(75);
  for (int line = 0; line < 7; ++line) expected += trapLine(52);
  EXPECT_EQ(stage_->log(), expected);
}

TEST_F(RunSummaryTest, TheScreenShowsTheSameSevenLinesFromRowTen) {
  for (int row = 10; row <= 13; ++row) {
    moveTo(row, 1);
    printItems({"left over from the last archive"});
  }
  showRunSummary(stage_->run());
  const std::string rows[] = {kSquares,
                              "ZEBScan run on MM-DD-YYYY Start:HH:MM:SS End:HH:MM:SS",
                              kDashes,
                              std::string(kBefore) + " (Before)",
                              std::string(kAfter) + " (After)",
                              "Possible Bad or Infected Files: 2",
                              kSquares};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(withoutClock(console_->row(10 + i)), rows[i]) << "row " << 10 + i;
  }
  EXPECT_EQ(console_->console().row(), 17);
}

}  // namespace
}  // namespace zebscan
