// The stages on a failing machine: a command interpreter that cannot be
// started (through the child-runner seam) and a disk whose reads fail
// (through the host I/O seam). Each failure is trapped and reported like
// any other DOS error, and the stage fails closed.
#include <gtest/gtest.h>

#include <cerrno>

#include "src/integrity/integrity_check.h"
#include "src/inventory/archive_list.h"
#include "src/scan/scan_verdict.h"
#include "src/tools/child_runner.h"
#include "test_support/faulty_host_io.h"
#include "test_support/stage_run.h"

namespace zebscan {
namespace {

using test_support::FaultyHostIo;
using test_support::trapLine;
using test_support::writeHostFile;

// An interpreter that cannot be started: every command raises `code`, as
// the real runner does when the host refuses to start the program.
class UnstartableRunner : public ChildRunner {
 public:
  explicit UnstartableRunner(int code) : code_(code) {}
  ChildResult run(const std::string& line, const std::vector<std::string>&,
                  const dos::OutputSink&) override {
    lines.push_back(line);
    throw RunError(code_, "cannot start the interpreter: " + line);
  }
  std::vector<std::string> lines;

 private:
  int code_;
};

class StageFaultTest : public test_support::StageTest {
 protected:
  void SetUp() override { StageTest::SetUp(); }
  RunState& state() { return stage_->state(); }
  zebscan::Run& run() { return stage_->run(); }
};

// With no output to read, the test is no evidence of a sound archive.
TEST_F(StageFaultTest, AnArchiverThatCannotStartLeavesTheArchiveDamaged) {
  for (int code : {dos::kIllegalFunctionCall, dos::kOutOfMemory}) {
    stage_.emplace();
    state().targetDir = "C:\\TARGET";
    state().archiveName = "GAMES.ZIP";
    UnstartableRunner runner(code);
    ScopedChildRunner inForce(runner);
    EXPECT_EQ(testArchive(run()), IntegrityVerdict::kDamaged) << code;
    EXPECT_FALSE(run().evidence.testCompleted) << code;
    ASSERT_EQ(runner.lines.size(), 1u);
    EXPECT_EQ(runner.lines[0], "pkunzip -t C:\\TARGET\\GAMES.ZIP > crcchk.lst");
    EXPECT_EQ(stage_->log(), trapLine(code)) << code;
    EXPECT_EQ(console_->row(22),
              " ** An Error Occured with  in GAMES.ZIP : " + std::to_string(code));
  }
}

// Each of the three commands fails by itself and the run goes on; the list
// they would have made is missing (53), so is the file to test for its end
// (52), and no archive is counted.
TEST_F(StageFaultTest, AnInterpreterThatCannotStartMakesNoArchiveList) {
  UnstartableRunner runner(dos::kIllegalFunctionCall);
  {
    ScopedChildRunner inForce(runner);
    state().targetDir = "C:\\TARGET";
    state().totalArchives = 7;
    buildArchiveList(run());
    countArchiveList(run());
  }
  EXPECT_EQ(runner.lines.size(), 3u);
  EXPECT_EQ(state().totalArchives, 0);
  EXPECT_EQ(stage_->log(), trapLine(5) + trapLine(5) + trapLine(5) + trapLine(53) + trapLine(52));
}

// A read the disk refuses in the middle of the list is an error in the run
// log, not the end of a shorter list.
TEST_F(StageFaultTest, AReadErrorInTheArchiveListIsTrappedNotTakenForItsEnd) {
  writeHostFile(home_ + "/ruzuvi.lst", "A.ZIP\r\nB.ZIP\r\nC.ZIP\r\n");
  {
    FaultyHostIo disk(FaultyHostIo::Call::kRead, EIO, 1, 10);  // "A.ZIP\r\nB.Z", then EIO
    dos::ScopedHostIo seam(disk);
    countArchiveList(run());
  }
  EXPECT_EQ(state().totalArchives, 2);
  // The failed field read, then the failed end-of-data test that ends the loop.
  EXPECT_EQ(stage_->log(), trapLine(75) + trapLine(75));
}

// The operator is told which file could not be read; the verdict is empty,
// which the scan stage counts as possibly infected.
TEST_F(StageFaultTest, AScanReportThatCannotBeReadGivesNoVerdict) {
  writeHostFile(home_ + "/zebvscn.1", "Possibly Infected:      0\r\n");
  std::string verdict;
  std::string said;
  state().archiveName = "GAMES.ZIP";
  {
    FaultyHostIo disk(FaultyHostIo::Call::kRead, EIO);
    dos::ScopedHostIo seam(disk);
    ::testing::internal::CaptureStderr();
    verdict = readScanVerdict(run(), "zebvscn.1");
    said = ::testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(verdict, "");
  EXPECT_EQ(stage_->log(), trapLine(75));
  EXPECT_EQ(said, "zebscan: error 75 (Path/File access error) with GAMES.ZIP: cannot read " +
                      home_ + "/zebvscn.1: Input/output error\n");
}

}  // namespace
}  // namespace zebscan
