#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/console/console.h"
#include "platform/dos/drive_map.h"
#include "src/run/run.h"
#include "src/run/screen.h"
#include "test_support/host_files.h"
#include "test_support/test_drive.h"

namespace zebscan {
namespace {

using test_support::readHostFile;

std::string trimmedRow(int row) {
  std::string text = screen().rowText(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A run with its log open in a scratch directory and a console of its own.
class ErrorTrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logHost_ = test_support::freshDirectory("trap") + "/run.log";
    run_.runLog = dos::File::open(dos::DriveMap::instance().fromHost(logHost_)->text(),
                                  dos::OpenMode::kAppend);
    useScreen(&console_);
    run_.putTrap(Trap::kGeneral);
  }
  void TearDown() override { useScreen(nullptr); }
  static void fail(int code) { throw RunError(code); }

  std::string logHost_;
  console::Console console_{nullptr, nullptr, console::Drawing::kFinalDump};
  zebscan::Run run_;
};

TEST_F(ErrorTrapTest, TwoFailuresInARowShowTheNewerLineAboveTheOlderText) {
  run_.state.archiveName = "GAMES.ZIP";
  run_.step([] { fail(53); });
  EXPECT_EQ(trimmedRow(22), " ** An Error Occured with  in GAMES.ZIP : 53");
  EXPECT_EQ(trimmedRow(23), "");  // the first error of a run has no older text
  run_.state.entryName = "A/B.TXT";
  run_.step([] { fail(5); });
  EXPECT_EQ(trimmedRow(22), " ** An Error Occured with A/B.TXT in GAMES.ZIP : 5");
  EXPECT_EQ(trimmedRow(23), " ** An Error Occured with  in GAMES.ZIP : 53");
  EXPECT_EQ(run_.state.lastErrorText, " ** An Error Occured with A/B.TXT in GAMES.ZIP : 5");
  EXPECT_EQ(readHostFile(logHost_),
            "*** An error occured with the above file: 53 \r\n"
            "*** An error occured with the above file: 5 \r\n");
}

TEST_F(ErrorTrapTest, TheErrorAreaIsBlankedBeforeItIsWritten) {
  moveTo(22, 1);
  printItems({std::string(80, 'x'), std::string(79, 'y')});
  run_.step([] { fail(75); });
  EXPECT_EQ(screen().rowText(22).substr(44), std::string(35, ' ') + "x");  // column 80 stays
  EXPECT_EQ(trimmedRow(23), "");
}

TEST_F(ErrorTrapTest, TheSilentTrapLeavesNoTrace) {
  run_.step([] { fail(53); });
  run_.putTrap(Trap::kSilent);
  run_.step([] { fail(75); });
  run_.putTrap(Trap::kGeneral);
  run_.step([] { fail(76); });
  EXPECT_EQ(trimmedRow(23), " ** An Error Occured with  in  : 53");
  EXPECT_EQ(readHostFile(logHost_),
            "*** An error occured with the above file: 53 \r\n"
            "*** An error occured with the above file: 76 \r\n");
}

TEST_F(ErrorTrapTest, TheRunGoesOnWithTheStepAfterTheFailedOne) {
  std::vector<int> done;
  run_.step([&] {
    done.push_back(1);
    fail(53);
    done.push_back(2);  // the rest of the failed step is not done
  });
  run_.step([&] { done.push_back(3); });
  EXPECT_EQ(done, (std::vector<int>{1, 3}));
}

TEST_F(ErrorTrapTest, ALogLineIsCutAtTheFailingItem) {
  run_.step([&] { run_.writeLogLine({"kept", "more"}); });
  closeFile(run_.runLog);
  EXPECT_THROW(run_.writeLogLine({"lost"}), RunError);
  EXPECT_EQ(readHostFile(logHost_), "keptmore\r\n");
}

TEST_F(ErrorTrapTest, AFailureWithNoTrapOrInsideTheTrapIsFatal) {
  run_.putTrap(Trap::kNone);
  try {
    run_.step([] { fail(76); });
    FAIL();
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.code, 76);
    EXPECT_EQ(stop.address.size(), 9u);
    EXPECT_EQ(stop.address[4], ':');
  }
  // With the log closed the general trap cannot write its line: fatal 52.
  run_.putTrap(Trap::kGeneral);
  closeFile(run_.runLog);
  try {
    run_.step([] { fail(53); });
    FAIL();
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.code, 52);
  }
}

TEST_F(ErrorTrapTest, ALoopOverAFileThatIsNotOpenEndsAfterTheTrap) {
  std::unique_ptr<dos::File> never;
  int iterations = 0;
  while (!run_.atEnd(never)) ++iterations;
  EXPECT_EQ(iterations, 0);
  EXPECT_EQ(readHostFile(logHost_), "*** An error occured with the above file: 52 \r\n");
}

TEST(ConsoleNumberTest, SignDigitsAndOneBlank) {
  EXPECT_EQ(consoleNumber(7), " 7 ");
  EXPECT_EQ(consoleNumber(-3), "-3 ");
  EXPECT_EQ(consoleNumber(0), " 0 ");
  EXPECT_EQ(consoleNumber(12), " 12 ");
}

}  // namespace
}  // namespace zebscan
