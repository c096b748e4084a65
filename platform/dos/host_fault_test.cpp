// The directory services and the tree walk when the host refuses a call
// or the tree changes under them, made to happen through the HostIo seam.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/directory.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/host_io.h"
#include "platform/dos/tree.h"
#include "test_support/faulty_host_io.h"
#include "test_support/host_files.h"
#include "test_support/test_drive.h"

namespace dos {
namespace {

namespace fs = std::filesystem;
using test_support::FaultyHostIo;
using test_support::freshDirectory;
using test_support::readHostFile;
using test_support::writeHostFile;
using Call = FaultyHostIo::Call;
using Fault = FaultyHostIo::Fault;

// Whether `run` raises a DosError.
template <typename Run>
bool raises(Run run) {
  try {
    run();
  } catch (const DosError&) {
    return true;
  }
  return false;
}

TEST(HostFaultTest, ARenameOrDeleteTheHostRefusesRaisesAndLosesNoFile) {
  const struct {
    const char* why;
    std::vector<Fault> faults;
    bool bothNames;  // the file stands under both names after the failure
  } cases[] = {
      {"the rename fails", {{.call = Call::kRenameat2, .err = EIO}}, false},
      {"the rename crosses file systems", {{.call = Call::kRenameat2, .err = EXDEV}}, false},
      {"no no-replace rename, and the link fails",
       {{.call = Call::kRenameat2, .err = EINVAL}, {.call = Call::kLink, .err = EPERM}},
       false},
      {"no no-replace rename, and the old name stays",
       {{.call = Call::kRenameat2, .err = EINVAL}, {.call = Call::kUnlink, .err = EIO}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string dir = freshDirectory("host-faults");
    writeHostFile(dir + "/A.ZIP", "archive");
    FaultyHostIo disk;
    for (const Fault& fault : c.faults) disk.fail(fault);
    ScopedHostIo seam(disk);
    EXPECT_TRUE(raises([] { renameFile("A.ZIP", "B.ZIP"); }));
    EXPECT_EQ(readHostFile(dir + "/A.ZIP"), "archive");
    EXPECT_EQ(fs::exists(dir + "/B.ZIP"), c.bothNames);
  }
  const std::string dir = freshDirectory("host-faults");
  writeHostFile(dir + "/A.ZIP", "archive");
  FaultyHostIo disk;
  disk.fail({.call = Call::kUnlinkat, .err = EIO, .onPath = "A.ZIP"});
  ScopedHostIo seam(disk);
  EXPECT_TRUE(raises([] { deleteFile("A.ZIP"); }));
  EXPECT_EQ(readHostFile(dir + "/A.ZIP"), "archive");
}

TEST(HostFaultTest, ADirectoryThatCannotBeEnteredLeavesTheCurrentDirectory) {
  const std::string dir = freshDirectory("host-faults");
  fs::create_directory(dir + "/WORK");
  FaultyHostIo disk;
  disk.fail({.call = Call::kChdir, .err = EACCES, .onPath = "/WORK"});
  ScopedHostIo seam(disk);
  EXPECT_TRUE(raises([] { changeDirectory("WORK"); }));
  EXPECT_EQ(fs::current_path(), dir);
}

// Swaps the directory SUB for a link to `outside` just before the walk
// opens it, as another process could between its look and its open.
class LinkSwappedIn : public HostIo {
 public:
  explicit LinkSwappedIn(std::string outside) : outside_(std::move(outside)) {}
  int openat(int dir, const char* name, int flags, mode_t mode) override {
    if (std::string(name) == "SUB" && !swapped_) {
      swapped_ = true;
      EXPECT_EQ(::unlinkat(dir, "SUB", AT_REMOVEDIR), 0);
      EXPECT_EQ(::symlinkat(outside_.c_str(), dir, "SUB"), 0);
    }
    return HostIo::openat(dir, name, flags, mode);
  }
  bool swapped() const { return swapped_; }

 private:
  std::string outside_;
  bool swapped_ = false;
};

TEST(HostFaultTest, TheTreeWalkNeverFollowsALinkSwappedInForADirectory) {
  const std::string dir = freshDirectory("host-faults");
  fs::create_directories(dir + "/WORK/SUB");
  writeHostFile(dir + "/WORK/TOP.TXT", "top");
  fs::create_directory(dir + "/OUTSIDE");
  writeHostFile(dir + "/OUTSIDE/KEEP.TXT", "the system's own");
  {
    LinkSwappedIn race(dir + "/OUTSIDE");
    ScopedHostIo seam(race);
    const TreeSummary summary = summarizeTree("WORK");
    ASSERT_TRUE(race.swapped());
    EXPECT_FALSE(summary.readable);
    EXPECT_EQ(summary.files, 1u);  // TOP.TXT, never KEEP.TXT
  }
  fs::remove(dir + "/WORK/SUB");
  fs::create_directory(dir + "/WORK/SUB");
  {
    LinkSwappedIn race(dir + "/OUTSIDE");
    ScopedHostIo seam(race);
    EXPECT_FALSE(emptyTree("WORK", true));
    ASSERT_TRUE(race.swapped());
  }
  EXPECT_EQ(readHostFile(dir + "/OUTSIDE/KEEP.TXT"), "the system's own");
  EXPECT_TRUE(fs::is_directory(dir + "/WORK"));
}

TEST(HostFaultTest, ATreeThatCannotBeReadToItsEndIsNeitherEmptiedNorKnown) {
  const std::string dir = freshDirectory("host-faults");
  fs::create_directories(dir + "/WORK");
  writeHostFile(dir + "/WORK/LEFT.TXT", "left");
  FaultyHostIo disk;
  disk.fail({.call = Call::kReaddir, .err = EIO, .onPath = "/WORK"});
  ScopedHostIo seam(disk);
  EXPECT_FALSE(summarizeTree("WORK").readable);
  EXPECT_FALSE(emptyTree("WORK", false));
  EXPECT_EQ(readHostFile(dir + "/WORK/LEFT.TXT"), "left");
  disk.heal();  // the twin: read to its end, the same tree is known and emptied
  const TreeSummary summary = summarizeTree("WORK");
  EXPECT_TRUE(summary.readable);
  EXPECT_EQ(summary.files, 1u);
  EXPECT_TRUE(emptyTree("WORK", false));
  EXPECT_FALSE(fs::exists(dir + "/WORK/LEFT.TXT"));
}

}  // namespace
}  // namespace dos
