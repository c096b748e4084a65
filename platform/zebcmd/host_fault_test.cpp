// copy and del when the host refuses a rename, a link, an unlink, a write
// or a sync, made to fail through the HostIo seam: the source of a copy
// and a file del could not remove always stay, and neither command says it
// succeeded, so that a caller never takes an archive for moved.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/host_io.h"
#include "platform/dos/partial_copies.h"
#include "platform/dos/scoped_drive_map.h"
#include "platform/zebcmd/copy_file.h"
#include "platform/zebcmd/messages.h"
#include "platform/zebcmd/run_line.h"
#include "test_support/faulty_host_io.h"
#include "test_support/host_files.h"
#include "test_support/temp_dir.h"

namespace zebcmd {
namespace {

namespace fs = std::filesystem;
using test_support::FaultyHostIo;
using test_support::readHostFile;
using test_support::writeHostFile;
using Call = FaultyHostIo::Call;
using Fault = FaultyHostIo::Fault;

// The names in `dir` that are partial copies.
std::vector<std::string> partialCopies(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(dos::kPartialCopyPrefix)) names.push_back(name);
  }
  return names;
}

TEST(CopyFaultTest, ACopyTheHostRefusesToPlaceIsNoCopyAndLeavesTheSource) {
  const struct {
    const char* why;
    std::vector<Fault> faults;
    CopyOutcome outcome;
  } cases[] = {
      {"the rename fails", {{.call = Call::kRenameat2, .err = EIO}}, CopyOutcome::kWriteFailed},
      {"the rename finds the disk full",
       {{.call = Call::kRenameat2, .err = ENOSPC}},
       CopyOutcome::kDiskFull},
      {"no no-replace rename, and the link fails",
       {{.call = Call::kRenameat2, .err = EINVAL}, {.call = Call::kLink, .err = EMLINK}},
       CopyOutcome::kWriteFailed},
      {"a write finds the disk full",
       {{.call = Call::kWrite, .err = ENOSPC}},
       CopyOutcome::kDiskFull},
      {"the sync fails", {{.call = Call::kFsync, .err = EIO}}, CopyOutcome::kWriteFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    test_support::TempDir dir;
    const std::string out = dir.path() + "/BAD";
    fs::create_directory(out);
    writeHostFile(dir.path() + "/A.ZIP", "archive bytes");
    FaultyHostIo disk;
    for (const Fault& fault : c.faults) disk.fail(fault);
    CopyOutcome outcome;
    {
      dos::ScopedHostIo seam(disk);
      outcome = copyHostFile(dir.path() + "/A.ZIP", out + "/A.ZIP", out);
    }
    EXPECT_GT(disk.failures(), 0);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(readHostFile(dir.path() + "/A.ZIP"), "archive bytes");
    EXPECT_FALSE(fs::exists(out + "/A.ZIP"));
    EXPECT_EQ(partialCopies(out), std::vector<std::string>{});
  }
}

TEST(CopyFaultTest, WithoutANoReplaceRenameTheCopyIsPlacedByALink) {
  const struct {
    const char* why;
    std::vector<Fault> faults;
    std::size_t leftBehind;  // partial copies left for the next copy to remove
  } cases[] = {
      {"the link places it", {{.call = Call::kRenameat2, .err = EINVAL}}, 0},
      {"the temporary name stays",
       {{.call = Call::kRenameat2, .err = ENOSYS}, {.call = Call::kUnlink, .err = EIO}},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    test_support::TempDir dir;
    const std::string out = dir.path() + "/BAD";
    fs::create_directory(out);
    writeHostFile(dir.path() + "/A.ZIP", "archive bytes");
    writeHostFile(out + "/A.ZIP", "an earlier archive");
    FaultyHostIo disk;
    for (const Fault& fault : c.faults) disk.fail(fault);
    std::string placed;
    {
      dos::ScopedHostIo seam(disk);
      EXPECT_EQ(copyHostFile(dir.path() + "/A.ZIP", out + "/A.ZIP", out, &placed),
                CopyOutcome::kCopied);
    }
    EXPECT_EQ(placed, out + "/A.ZIP.1");
    EXPECT_EQ(readHostFile(out + "/A.ZIP.1"), "archive bytes");
    EXPECT_EQ(readHostFile(out + "/A.ZIP"), "an earlier archive");  // never replaced
    EXPECT_EQ(readHostFile(dir.path() + "/A.ZIP"), "archive bytes");
    EXPECT_EQ(partialCopies(out).size(), c.leftBehind);
  }
}

class DelFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::current_path(dir_.path()); }
  void TearDown() override { fs::current_path(before_); }
  const fs::path before_ = fs::current_path();
  test_support::TempDir dir_;
  dos::ScopedDriveMap drive_{'C', dir_.path()};
};

TEST_F(DelFaultTest, AFileTheHostDoesNotUnlinkStaysAndDelFails) {
  writeHostFile(dir_.path() + "/A.ZIP", "a");
  writeHostFile(dir_.path() + "/B.ZIP", "b");
  FaultyHostIo disk;
  disk.fail({.call = Call::kUnlinkat, .err = EIO, .onPath = "A.ZIP"});
  dos::ScopedHostIo seam(disk);
  EXPECT_EQ(runLine("del C:\\A.ZIP"), kExitFailed);
  EXPECT_EQ(readHostFile(dir_.path() + "/A.ZIP"), "a");
  // A pattern deletes what it can and fails for the one that stays.
  EXPECT_EQ(runLine("del C:\\*.ZIP"), kExitFailed);
  EXPECT_EQ(readHostFile(dir_.path() + "/A.ZIP"), "a");
  EXPECT_FALSE(fs::exists(dir_.path() + "/B.ZIP"));
  disk.heal();
  EXPECT_EQ(runLine("del C:\\A.ZIP"), kExitOk);
  EXPECT_FALSE(fs::exists(dir_.path() + "/A.ZIP"));
}

}  // namespace
}  // namespace zebcmd
