// The quarantine move when the host refuses the copy's rename or the
// delete's unlink. The interpreter's copy and del run in this process
// (InProcessInterpreter), so that the HostIo seam reaches their host calls:
// the archive is deleted only once a copy holding its bytes arrived, and an
// archive the delete left is reported, never counted as moved.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/host_io.h"
#include "platform/zebcmd/run_line.h"
#include "src/integrity/quarantine.h"
#include "src/integrity/quarantine_test_support.h"
#include "src/tools/child_runner.h"
#include "test_support/faulty_host_io.h"
#include "test_support/scoped_env.h"
#include "test_support/stage_run.h"

namespace zebscan {
namespace {

using test_support::FaultyHostIo;
using test_support::hostExists;
using test_support::readHostFile;
using test_support::trapLine;
using test_support::writeHostFile;
using Call = FaultyHostIo::Call;

// Runs each command line in the interpreter's own code, in this process.
class InProcessInterpreter : public ChildRunner {
 public:
  InProcessInterpreter() : inForce_(*this) {}
  ChildResult run(const std::string& line, const std::vector<std::string>& environment,
                  const dos::OutputSink&) override {
    std::vector<std::optional<test_support::ScopedEnv>> set(environment.size());
    for (std::size_t i = 0; i < environment.size(); ++i) {
      const std::size_t equals = environment[i].find('=');
      set[i].emplace(environment[i].substr(0, equals), environment[i].substr(equals + 1));
    }
    lines_.push_back(line);
    return {zebcmd::runLine(line), ""};
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  ScopedChildRunner inForce_;
  std::vector<std::string> lines_;
};

// Notes the syncs and unlinks the move makes, in order, each by the host
// path of its file ("fsync /drive/BAD"), and makes them.
class SyncOrderHostIo : public dos::HostIo {
 public:
  int fsync(int fd) override { return note("fsync", fd, dos::HostIo::fsync(fd)); }
  int fdatasync(int fd) override { return note("fdatasync", fd, dos::HostIo::fdatasync(fd)); }
  int unlinkat(int dir, const char* path, int flags) override {
    const std::string in = dir == AT_FDCWD || path[0] == '/' ? "" : pathOf(dir) + "/";
    calls_.push_back("unlink " + in + path);
    return dos::HostIo::unlinkat(dir, path, flags);
  }
  // The position of the first call that is `call`, or that starts with
  // it when it ends in '*'; -1 when none.
  int position(const std::string& call) const {
    const bool prefix = call.ends_with('*');
    const std::string text = prefix ? call.substr(0, call.size() - 1) : call;
    for (std::size_t i = 0; i < calls_.size(); ++i) {
      if (prefix ? calls_[i].starts_with(text) : calls_[i] == text) return static_cast<int>(i);
    }
    return -1;
  }
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  static std::string pathOf(int fd) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
  }
  int note(const char* what, int fd, int result) {
    calls_.push_back(std::string(what) + " " + pathOf(fd));
    return result;
  }
  std::vector<std::string> calls_;
};

class QuarantineFaultTest : public QuarantineStageTest {
 protected:
  bool badIsEmpty() { return std::filesystem::is_empty(bad_); }
};

TEST_F(QuarantineFaultTest, ACopyThatCannotBePlacedNeverDeletesTheArchive) {
  for (const int err : {EIO, ENOSPC, EXDEV}) {
    SCOPED_TRACE(err);
    InProcessInterpreter interpreter;
    FaultyHostIo disk;
    disk.fail({.call = Call::kRenameat2, .err = err, .onPath = "/BAD/"});
    dos::ScopedHostIo seam(disk);
    quarantineArchive(stage_->run(), ",", "damaged");
    EXPECT_EQ(interpreter.lines(), std::vector<std::string>{"copy \\TARGET\\A.ZIP,\\BAD"});
    EXPECT_EQ(stage_->log(), trapLine(53));
    EXPECT_EQ(readHostFile(target_ + "/A.ZIP"), "damaged bytes");
    EXPECT_TRUE(badIsEmpty());
    EXPECT_EQ(stage_->run().evidence.movedTo, "");
    std::filesystem::remove(home_ + "/run.log");
    stage_->run().runLog = dos::File::open("\\RUZUVI\\run.log", dos::OpenMode::kOutput);
  }
}

// A copy cut short by a full disk or a quota is told as that, not as a
// copy that went missing; other failed writes stay "no copy arrived".
TEST_F(QuarantineFaultTest, ACopyWithoutSpaceSaysNoSpaceLeft) {
  const struct {
    int err;
    int code;
    const char* says;
  } cases[] = {
      {ENOSPC, 61, "no space left in the quarantine directory \\BAD for the copy (13 bytes)"},
      {EDQUOT, 61, "no space left in the quarantine directory"},
      {EIO, 53, "no copy of the archive arrived in the quarantine directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    InProcessInterpreter interpreter;
    FaultyHostIo disk;
    // The copy's first write and the probe's after it (the copy's partial
    // file is not opened through the seam, so no path can name it).
    disk.fail({.call = Call::kWrite, .err = c.err, .times = 2});
    dos::ScopedHostIo seam(disk);
    ::testing::internal::CaptureStderr();
    quarantineArchive(stage_->run(), ",", "damaged");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stage_->log(), trapLine(c.code));
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(readHostFile(target_ + "/A.ZIP"), "damaged bytes");
    EXPECT_TRUE(badIsEmpty());  // the probe is gone too
    std::filesystem::remove(home_ + "/run.log");
    stage_->run().runLog = dos::File::open("\\RUZUVI\\run.log", dos::OpenMode::kOutput);
  }
}

TEST_F(QuarantineFaultTest, AnArchiveTheDeleteLeftIsReportedAndKept) {
  InProcessInterpreter interpreter;
  FaultyHostIo disk;
  disk.fail({.call = Call::kUnlinkat, .err = EIO, .onPath = "A.ZIP"});
  dos::ScopedHostIo seam(disk);
  quarantineArchive(stage_->run(), ",", "damaged");
  EXPECT_EQ(interpreter.lines(),
            (std::vector<std::string>{"copy \\TARGET\\A.ZIP,\\BAD", "del \\TARGET\\A.ZIP"}));
  EXPECT_EQ(stage_->log(), trapLine(75));
  EXPECT_EQ(readHostFile(target_ + "/A.ZIP"), "damaged bytes");
  EXPECT_EQ(readHostFile(bad_ + "/A.ZIP"), "damaged bytes");
  EXPECT_EQ(stage_->run().evidence.movedTo, "");
}

// The twin: with the host doing as asked, the same interpreter moves it.
TEST_F(QuarantineFaultTest, WithoutAFaultTheArchiveIsMoved) {
  InProcessInterpreter interpreter;
  quarantineArchive(stage_->run(), ",", "damaged");
  EXPECT_EQ(stage_->log(), "");
  EXPECT_FALSE(hostExists(target_ + "/A.ZIP"));
  EXPECT_EQ(readHostFile(bad_ + "/A.ZIP"), "damaged bytes");
  EXPECT_EQ(stage_->run().evidence.movedTo, bad_ + "/A.ZIP");
}

// Before the archive is deleted, its copy is on the disk (its bytes and
// its name), and so are the run log's lines about it and the events line of
// the move before; the events file is then no longer waiting for a sync.
TEST_F(QuarantineFaultTest, TheCopyAndTheRecordsAreOnTheDiskBeforeTheDelete) {
  const std::string events = home_ + "/events.jsonl";
  writeHostFile(events, "{\"event\":\"archive\"}\n");
  stage_->run().unsyncedEvents = events;
  InProcessInterpreter interpreter;
  SyncOrderHostIo disk;
  {
    dos::ScopedHostIo seam(disk);
    quarantineArchive(stage_->run(), ",", "damaged");
  }
  ASSERT_EQ(stage_->run().evidence.movedTo, bad_ + "/A.ZIP");
  std::string calls;
  for (const std::string& call : disk.calls()) calls += call + "\n";
  const int deleted = disk.position("unlink " + target_ + "/A.ZIP");
  ASSERT_GE(deleted, 0) << calls;
  for (const std::string& synced : {"fsync " + bad_ + "/.zebcmd-copy-*", "fsync " + bad_,
                                    "fdatasync " + home_ + "/run.log", "fdatasync " + events}) {
    const int at = disk.position(synced);
    EXPECT_GE(at, 0) << synced << " missing in\n" << calls;
    EXPECT_LT(at, deleted) << synced << " after the delete in\n" << calls;
  }
  EXPECT_EQ(stage_->run().unsyncedEvents, "");
}

}  // namespace
}  // namespace zebscan
