#include "src/run/configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "src/run/reading_test_support.h"
#include "test_support/stage_run.h"

namespace zebscan {
namespace {

using test_support::trapLine;

class ConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = test_support::freshHome();
    console_.emplace();
  }

  std::string home_;
  std::optional<test_support::TestConsole> console_;
};

TEST_F(ConfigurationTest, FourFieldReadsInOrder) {
  const struct {
    std::string bytes;
    std::array<const char*, 4> values;  // target, log, quarantine, pause flag
    std::string log;
  } cases[] = {
      {"C:\\UPLOADS\r\nC:\\RUZUVI\\RUZUVI.LOG\r\nC:\\QUARANT\r\nN\r\n",
       {"C:\\UPLOADS", "C:\\RUZUVI\\RUZUVI.LOG", "C:\\QUARANT", "N"},
       ""},
      {"C:\\UPLOADS,RUN.LOG,C:\\QUARANT,Y", {"C:\\UPLOADS", "RUN.LOG", "C:\\QUARANT", "Y"}, ""},
      {"\"C:\\MY, FILES\"\r\n  RUN.LOG  \r\nQ\r\n  Y  \r\nfifth\r\n",
       {"C:\\MY, FILES", "RUN.LOG", "Q", "Y"},
       ""},
      {"\r\nRUN.LOG\r\nQ\r\ny\r\n", {"", "RUN.LOG", "Q", "y"}, ""},
      // Line feeds alone run the lines together into one field.
      {"C:\\UP\nRUN.LOG\nQ\nN\n",
       {"C:\\UPRUN.LOGQN", "", "", ""},
       trapLine(62) + trapLine(62) + trapLine(62)},
      {"C:\\UP\r\nRUN.LOG\r\n\x1aQ\r\nN\r\n",
       {"C:\\UP", "RUN.LOG", "", ""},
       trapLine(62) + trapLine(62)},
      {"", {"", "", "", ""}, trapLine(62) + trapLine(62) + trapLine(62) + trapLine(62)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(test_support::escaped(c.bytes));
    test_support::writeHostFile(home_ + "/ruzuvi.cfg", c.bytes);
    test_support::StageRun stage;
    readConfiguration(stage.run());
    const RunState& s = stage.state();
    EXPECT_EQ(s.targetDir, c.values[0]);
    EXPECT_EQ(s.logPath, c.values[1]);
    EXPECT_EQ(s.quarantineDir, c.values[2]);
    EXPECT_EQ(s.pauseFlag, c.values[3]);
    EXPECT_EQ(stage.log(), c.log);
  }
}

TEST_F(ConfigurationTest, AMissingFileLeavesEveryReadOnAClosedFile) {
  test_support::StageRun stage;
  readConfiguration(stage.run());
  EXPECT_EQ(stage.log(), trapLine(53) + trapLine(52) + trapLine(52) + trapLine(52) + trapLine(52));
  EXPECT_EQ(stage.state().targetDir, "");
}

TEST_F(ConfigurationTest, BeforeTheRunLogIsOpenAFailureStopsTheRunWith52) {
  const struct {
    const char* bytes;  // nullptr: no file
    int firstCode;
  } cases[] = {{nullptr, 53}, {"C:\\UPLOADS\r\nRUN.LOG\r\nQ\r\n", 62}};
  for (const auto& c : cases) {
    std::filesystem::remove(home_ + "/ruzuvi.cfg");
    if (c.bytes != nullptr) test_support::writeHostFile(home_ + "/ruzuvi.cfg", c.bytes);
    zebscan::Run run;
    run.putTrap(Trap::kGeneral);
    try {
      readConfiguration(run);
      ADD_FAILURE() << "the run went on";
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.code, 52);
      EXPECT_EQ(stop.firstCode, c.firstCode);
    }
  }
}

}  // namespace
}  // namespace zebscan
