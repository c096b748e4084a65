#include "src/inventory/usage_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "test_support/stage_run.h"

namespace zebscan {
namespace {

using test_support::trapLine;

class UsageSnapshotTest : public test_support::StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    ASSERT_TRUE(test_support::programBuilt("zebcmd"));
    stage_->state().targetDir = "\\TARGET";
  }
  void TearDown() override { std::filesystem::remove_all(test_support::driveRoot() + "/TARGET"); }
};

TEST_F(UsageSnapshotTest, TheMarkerLineAndTheOneAfterItWithoutTheirEndBlanks) {
  const struct {
    const char* listing;
    const char* usage;
    std::string log;
  } cases[] = {
      {"Directory of C:\\TARGET\r\n\r\n   Total files listed:  \r\n  2 file(s)   1,234 bytes  \r\n"
       "Total files listed:\r\n  9 file(s)\r\n",
       "Total files listed:2 file(s)   1,234 bytes", ""},
      // The search stops at the first marker: the rest is never read.
      {"Total files listed:\r\nfirst\r\nTotal files listed:\r\nsecond\r\n",
       "Total files listed:first", ""},
      {"Total files listed:\r\nTotal files listed: again\r\nlast\r\n",
       "Total files listed:Total files listed: again", ""},
      // As the last line, the marker line is taken twice.
      {"x\r\nTotal files listed:\r\n", "Total files listed:Total files listed:", trapLine(62)},
      {"\ttab Total files listed: \t\r\n\t2 \r\n", "\ttab Total files listed: \t\t2", ""},
      {"total files listed:\r\n1\r\n", "", ""},
      {"Total files\x1alisted:\r\n1\r\n", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listing);
    test_support::FakeCommands interpreter;
    interpreter.replace("dir/s ", interpreter.writes("zeb.1", c.listing));
    EXPECT_EQ(takeUsageSnapshot(stage_->run()), c.usage);
    EXPECT_EQ(stage_->log(), c.log);
    EXPECT_EQ(interpreter.commands(),
              (std::vector<std::string>{"dir/s \\TARGET\\*.zip > zeb.1", "del zeb.1"}));
    EXPECT_FALSE(test_support::hostExists(home_ + "/zeb.1"));
    std::filesystem::remove(home_ + "/run.log");
    stage_->run().runLog = dos::File::open("\\RUZUVI\\run.log", dos::OpenMode::kOutput);
  }
}

TEST_F(UsageSnapshotTest, NoListingGivesAnEmptyText) {
  test_support::FakeCommands interpreter;
  interpreter.replace("dir/s ", ":");
  EXPECT_EQ(takeUsageSnapshot(stage_->run()), "");
  // The failed open, then the end test on the file that is not open.
  EXPECT_EQ(stage_->log(), trapLine(53) + trapLine(52));
}

TEST_F(UsageSnapshotTest, TheInterpretersListingCountsTheArchivesBelowTheTarget) {
  const std::string target = test_support::driveRoot() + "/TARGET";
  std::filesystem::create_directories(target + "/SUB");
  test_support::writeHostFile(target + "/A.ZIP", "12345");
  test_support::writeHostFile(target + "/B.TXT", "not counted");
  test_support::writeHostFile(target + "/SUB/C.ZIP", "123");
  EXPECT_EQ(takeUsageSnapshot(stage_->run()), "Total files listed:2 file(s)              8 bytes");
  EXPECT_EQ(stage_->log(), "");
  EXPECT_FALSE(test_support::hostExists(home_ + "/zeb.1"));
}

}  // namespace
}  // namespace zebscan
