#include "src/integrity/quarantine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/dos/upload_pin.h"
#include "src/integrity/quarantine_test_support.h"
#include "test_support/stage_run.h"

namespace zebscan {
namespace {

using test_support::hostExists;
using test_support::readHostFile;
using test_support::trapLine;
using test_support::writeHostFile;

class QuarantineTest : public QuarantineStageTest {
 protected:
  void SetUp() override {
    QuarantineStageTest::SetUp();
    ASSERT_TRUE(test_support::programBuilt("zebcmd"));
    stage_->run().evidence.testProblems = "PKUNZIP: (E01) bad";
  }
};

TEST_F(QuarantineTest, ADamagedArchiveIsLoggedShownCopiedDeletedAndCounted) {
  test_support::FakeCommands interpreter;  // records the lines, runs them all
  handleDamagedArchive(stage_->run());
  EXPECT_EQ(stage_->log(),
            "-> ZEBScan detected that A.ZIP had Errors\r\n"
            "--> A.ZIP was moved to \\BAD\r\n");
  EXPECT_EQ(console_->row(11), "-> ZEBScan detected that A.ZIP has Errors !");
  EXPECT_EQ(console_->row(12), "--> ZEBScan is moving A.ZIP to \\BAD");
  EXPECT_EQ(console_->row(3).substr(72), " 2");
  EXPECT_EQ(console_->console().row(), 10);
  EXPECT_EQ(interpreter.commands(),
            (std::vector<std::string>{"copy \\TARGET\\A.ZIP,\\BAD", "del \\TARGET\\A.ZIP"}));
  EXPECT_EQ(stage_->state().movedCount, 2);
  EXPECT_EQ(readHostFile(bad_ + "/A.ZIP"), "damaged bytes");
  EXPECT_FALSE(hostExists(target_ + "/A.ZIP"));
  EXPECT_EQ(stage_->run().evidence.verdict, "damaged");
  EXPECT_EQ(stage_->run().evidence.reason, "damaged: PKUNZIP: (E01) bad");
  EXPECT_EQ(stage_->run().evidence.movedTo, bad_ + "/A.ZIP");
}

// The pin is compared before the copy: bytes written over the examined
// ones in place (the same file) are neither copied nor deleted.
TEST_F(QuarantineTest, BytesOtherThanThoseExaminedAreNotCopied) {
  test_support::FakeCommands interpreter;
  stage_->run().evidence.pin = dos::pinUpload("\\TARGET\\A.ZIP");
  {
    std::ofstream same(target_ + "/A.ZIP", std::ios::binary | std::ios::in | std::ios::out);
    same << "DAMAGED";
  }
  quarantineArchive(stage_->run(), ",", "damaged: PKUNZIP: (E01) bad");
  EXPECT_TRUE(stage_->run().evidence.changed);
  EXPECT_EQ(interpreter.commands(), std::vector<std::string>{});
  EXPECT_FALSE(hostExists(bad_ + "/A.ZIP"));
  EXPECT_EQ(readHostFile(target_ + "/A.ZIP"), "DAMAGED bytes");
  EXPECT_EQ(stage_->state().movedCount, 1);
}

TEST_F(QuarantineTest, AnEarlierDifferentArchiveOfTheNameIsKeptAside) {
  writeHostFile(bad_ + "/A.ZIP", "an earlier upload");
  quarantineArchive(stage_->run(), " ,", "possibly infected");
  EXPECT_EQ(readHostFile(bad_ + "/A.ZIP"), "damaged bytes");
  EXPECT_EQ(readHostFile(bad_ + "/A.ZIP.1"), "an earlier upload");
  EXPECT_FALSE(hostExists(target_ + "/A.ZIP"));
  // The same bytes once more are not kept twice.
  writeHostFile(target_ + "/A.ZIP", "damaged bytes");
  quarantineArchive(stage_->run(), " ,", "possibly infected");
  EXPECT_FALSE(hostExists(bad_ + "/A.ZIP.2"));
  EXPECT_FALSE(hostExists(target_ + "/A.ZIP"));
  EXPECT_EQ(stage_->state().movedCount, 3);
  EXPECT_EQ(stage_->log(), "");
}

TEST_F(QuarantineTest, AnArchiveWhoseCopyDidNotArriveStays) {
  const struct {
    const char* why;
    const char* copy;  // the copy's stand-in; nullptr: the real copy
  } cases[] = {
      {"no copy", ":"},
      {"another file arrived", "echo other > ../BAD/A.ZIP"},
      {"a cut copy", "head -c 7 ../TARGET/A.ZIP > ../BAD/A.ZIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(bad_ + "/A.ZIP");
    test_support::FakeCommands interpreter;
    interpreter.replace("copy ", c.copy);
    quarantineArchive(stage_->run(), ",", "damaged");
    EXPECT_EQ(readHostFile(target_ + "/A.ZIP"), "damaged bytes");
    EXPECT_EQ(interpreter.commands(), std::vector<std::string>{"copy \\TARGET\\A.ZIP,\\BAD"});
    EXPECT_EQ(stage_->log(), trapLine(53));
    std::filesystem::remove(home_ + "/run.log");
    stage_->run().runLog = dos::File::open("\\RUZUVI\\run.log", dos::OpenMode::kOutput);
  }
  // The count and the panel do not depend on the copy.
  EXPECT_EQ(stage_->state().movedCount, 4);
  EXPECT_EQ(stage_->run().evidence.movedTo, "");
}

TEST_F(QuarantineTest, AMissingQuarantineDirectoryNeverBecomesAFile) {
  std::filesystem::remove_all(bad_);
  for (const bool fileThere : {false, true}) {
    SCOPED_TRACE(fileThere ? "a file of its name" : "nothing there");
    if (fileThere) writeHostFile(bad_, "not a directory");
    // The real interpreter, whose copy alone would make a file \BAD.
    quarantineArchive(stage_->run(), " ,", "damaged");
    EXPECT_EQ(readHostFile(target_ + "/A.ZIP"), "damaged bytes");
    EXPECT_EQ(hostExists(bad_), fileThere);
    if (fileThere) {
      EXPECT_EQ(readHostFile(bad_), "not a directory");
    }
    EXPECT_EQ(stage_->log(), trapLine(53));
    EXPECT_EQ(stage_->run().evidence.movedTo, "");
    std::filesystem::remove(home_ + "/run.log");
    stage_->run().runLog = dos::File::open("\\RUZUVI\\run.log", dos::OpenMode::kOutput);
  }
  std::filesystem::remove(bad_);
}

TEST_F(QuarantineTest, ADeleteThatLeavesTheArchiveIsAnAccessError) {
  test_support::FakeCommands interpreter;
  interpreter.replace("del ", ":");
  quarantineArchive(stage_->run(), ",", "damaged");
  EXPECT_EQ(stage_->log(), trapLine(75));
  EXPECT_EQ(readHostFile(bad_ + "/A.ZIP"), "damaged bytes");
  EXPECT_TRUE(hostExists(target_ + "/A.ZIP"));
  EXPECT_EQ(stage_->state().movedCount, 2);
}

TEST_F(QuarantineTest, AnUploadSentAgainWhileTheCopyRanIsKept) {
  // No pin here, so only the delete's own check stands between the new
  // upload and its loss.
  test_support::FakeCommands interpreter;
  interpreter.replace("copy ",
                      "cp ../TARGET/A.ZIP ../BAD/A.ZIP && rm ../TARGET/A.ZIP && "
                      "echo sent again > ../TARGET/A.ZIP");
  quarantineArchive(stage_->run(), ",", "damaged");
  EXPECT_EQ(readHostFile(bad_ + "/A.ZIP"), "damaged bytes");
  EXPECT_EQ(readHostFile(target_ + "/A.ZIP"), "sent again\n");
  EXPECT_EQ(stage_->log(), "");
  EXPECT_EQ(stage_->state().movedCount, 2);
}

TEST_F(QuarantineTest, AReadOnlyArchiveIsDeletedAfterItsCopy) {
  std::filesystem::permissions(target_ + "/A.ZIP", std::filesystem::perms::owner_read);
  quarantineArchive(stage_->run(), ",", "damaged");
  EXPECT_EQ(stage_->log(), "");
  EXPECT_FALSE(hostExists(target_ + "/A.ZIP"));
  EXPECT_EQ(readHostFile(bad_ + "/A.ZIP"), "damaged bytes");
}

TEST_F(QuarantineTest, ANameThatStandsForSeveralFilesMovesNoneAndNamesEach) {
  // Listed while alone; then a name alike but for letter case came, so
  // both are shown under aliases of their own and the listed name stands
  // for either.
  writeHostFile(target_ + "/ab~AC239A5A70ADD19E.zip", "one");
  writeHostFile(target_ + "/AB~ac239a5a70add19e.ZIP", "two");
  stage_->state().archiveName = "ab~AC239A5A70ADD19E.zip";
  test_support::FakeCommands interpreter;
  quarantineArchive(stage_->run(), ",", "damaged");
  EXPECT_EQ(readHostFile(target_ + "/ab~AC239A5A70ADD19E.zip"), "one");
  EXPECT_EQ(readHostFile(target_ + "/AB~ac239a5a70add19e.ZIP"), "two");
  EXPECT_EQ(std::filesystem::directory_iterator(bad_), std::filesystem::directory_iterator());
  const std::string log = stage_->log();
  EXPECT_NE(log.find("*** ab~AC239A5A70ADD19E.zip stands for more than one file, none moved: "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(target_ + "/ab~AC239A5A70ADD19E.zip"), std::string::npos) << log;
  EXPECT_NE(log.find(target_ + "/AB~ac239a5a70add19e.ZIP"), std::string::npos) << log;
  // The twin: the same name alone is moved as usual.
  std::filesystem::remove(target_ + "/AB~ac239a5a70add19e.ZIP");
  quarantineArchive(stage_->run(), ",", "damaged");
  EXPECT_EQ(readHostFile(bad_ + "/ab~AC239A5A70ADD19E.zip"), "one");
}

TEST_F(QuarantineTest, AMissingArchiveIsNotCopiedButStillCounted) {
  std::filesystem::remove(target_ + "/A.ZIP");
  test_support::FakeCommands interpreter;
  quarantineArchive(stage_->run(), ",", "damaged");
  EXPECT_EQ(stage_->log(), trapLine(53) + trapLine(52));
  EXPECT_TRUE(interpreter.commands().empty());
  EXPECT_EQ(stage_->state().movedCount, 2);
}

}  // namespace
}  // namespace zebscan
