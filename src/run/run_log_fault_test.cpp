// The run log on a full disk, made full through the host I/O seam on a
// drive of the test's own: the trap cannot note the failure, so the run
// stops with the fatal error report.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/console/console.h"
#include "platform/dos/scoped_drive_map.h"
#include "src/run/fatal_report.h"
#include "src/run/run.h"
#include "src/run/screen.h"
#include "test_support/faulty_host_io.h"

namespace zebscan {
namespace {

using test_support::FaultyHostIo;

class RunLogFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zebscan-full-XXXXXX";
    dir_ = std::filesystem::canonical(mkdtemp(pattern)).string();
    drive_.emplace('C', dir_);
    run_.runLog = dos::File::open("C:\\RUN.LOG", dos::OpenMode::kAppend);
    run_.putTrap(Trap::kGeneral);
  }
  void TearDown() override {
    run_.runLog.reset();
    drive_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::string log() const {
    std::ifstream in(dir_ + "/RUN.LOG", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
  std::optional<dos::ScopedDriveMap> drive_;
  console::Console console_{nullptr, nullptr, console::Drawing::kFinalDump};
  ScopedScreen screen_{console_};
  zebscan::Run run_;
};

TEST_F(RunLogFaultTest, AStepFailingOnAFullDiskStopsTheRun) {
  FaultyHostIo disk(FaultyHostIo::Call::kWrite, ENOSPC);
  dos::ScopedHostIo seam(disk);
  try {
    run_.step([] { throw RunError(dos::kFileNotFound); });
    FAIL() << "the run went on";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.code, dos::kDiskFull);  // the trap's own failure
    EXPECT_EQ(stop.firstCode, dos::kFileNotFound);
  }
  EXPECT_FALSE(run_.runLog->isOpen());  // a full disk closes the file
  EXPECT_EQ(log(), "");
}

// A log line the disk cannot take closes the log; the trap then finds it
// closed (52), and the operator is told the log could not be written.
TEST_F(RunLogFaultTest, ALogLineOnAFullDiskStopsTheRunAndSaysWhy) {
  FaultyHostIo disk(FaultyHostIo::Call::kWrite, ENOSPC, 1);  // the first item goes in
  dos::ScopedHostIo seam(disk);
  try {
    run_.step([&] { run_.writeLogLine({"GAMES.ZIP", " was moved"}); });
    FAIL() << "the run went on";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.code, dos::kBadFileNameOrNumber);
    EXPECT_EQ(stop.firstCode, dos::kDiskFull);
    EXPECT_NE(explainFatalStop(stop, "", run_.state)
                  .find("the run log could not be written (disk full?)"),
              std::string::npos);
  }
  EXPECT_EQ(log(), "GAMES.ZIP");
}

}  // namespace
}  // namespace zebscan
