#include "src/inventory/archive_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "test_support/stage_run.h"

namespace zebscan {
namespace {

using test_support::trapLine;

class ArchiveListTest : public test_support::StageTest {
 protected:
  void SetUp() override { StageTest::SetUp(); }
  void TearDown() override { std::filesystem::remove_all(test_support::driveRoot() + "/TARGET"); }
};

TEST_F(ArchiveListTest, TheTargetsArchivesInAscendingOrder) {
  ASSERT_TRUE(test_support::programBuilt("zebcmd"));
  const std::string target = test_support::driveRoot() + "/TARGET";
  std::filesystem::create_directories(target + "/SUB");
  for (const char* name : {"b.zip", "A.ZIP", "C.TXT", "SUB/D.ZIP"}) {
    test_support::writeHostFile(target + "/" + name, "x");
  }
  stage_->state().targetDir = "\\TARGET";
  buildArchiveList(stage_->run());
  EXPECT_EQ(test_support::readHostFile(home_ + "/ruzuvi.lst"), "A.ZIP\r\nb.zip\r\n");
  EXPECT_FALSE(test_support::hostExists(home_ + "/ruzuvi.ls0"));
  countArchiveList(stage_->run());
  EXPECT_EQ(stage_->state().totalArchives, 2);
  EXPECT_EQ(stage_->log(), "");
}

TEST_F(ArchiveListTest, TheCountIsTheNumberOfFieldReadsTheListGives) {
  const struct {
    const char* list;
    long count;
    std::string log;
  } cases[] = {
      {"", 0, ""},
      {"A.ZIP\r\n", 1, ""},
      {"A.ZIP\r\nB.ZIP\r\nC.ZIP\r\n", 3, ""},
      {"A.ZIP\r\nB.ZIP", 2, ""},
      {"A.ZIP,B.ZIP\r\n", 2, ""},
      {"A.ZIP\r\n\r\n", 2, ""},
      // Blanks at the end: the count is raised, then the read fails.
      {"A.ZIP\r\n   ", 2, trapLine(62)},
      {"A.ZIP\r\n\x1a"
       "B.ZIP\r\n",
       1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    test_support::writeHostFile(home_ + "/ruzuvi.lst", c.list);
    stage_->state().totalArchives = 99;
    countArchiveList(stage_->run());
    EXPECT_EQ(stage_->state().totalArchives, c.count);
    EXPECT_EQ(stage_->log(), c.log);
    std::filesystem::remove(home_ + "/run.log");
    stage_->run().runLog = dos::File::open("\\RUZUVI\\run.log", dos::OpenMode::kOutput);
  }
}

TEST_F(ArchiveListTest, AMissingListCountsNothing) {
  stage_->state().totalArchives = 99;
  countArchiveList(stage_->run());
  EXPECT_EQ(stage_->state().totalArchives, 0);
  EXPECT_EQ(stage_->log(), trapLine(53) + trapLine(52));
}

TEST_F(ArchiveListTest, TheCountIsRaisedBeforeTheReadThatStopsTheRun) {
  test_support::writeHostFile(home_ + "/ruzuvi.lst", "A.ZIP\r\n   ");
  stage_->run().putTrap(Trap::kNone);
  EXPECT_THROW(countArchiveList(stage_->run()), FatalStop);
  EXPECT_EQ(stage_->state().totalArchives, 2);
}

}  // namespace
}  // namespace zebscan
