#include "platform/dos/upload_pin.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "platform/dos/dos_error.h"
#include "test_support/host_files.h"
#include "test_support/scoped_env.h"
#include "test_support/test_drive.h"

namespace dos {
namespace {

using test_support::freshDirectory;
using test_support::writeHostFile;

int pinError(const std::string& dosPath) {
  try {
    pinUpload(dosPath);
  } catch (const DosError& e) {
    return e.code();
  }
  return 0;
}

// Runs `holder` in a child process that keeps `path` open with `flags`
// until the test has asked its question.
bool askedWhileHeld(const std::string& path, int flags, const std::function<bool()>& question) {
  int ready[2];
  int done[2];
  if (::pipe(ready) != 0 || ::pipe(done) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), flags);
    char byte = fd >= 0 ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(done[0], &byte, 1);
    ::_exit(0);
  }
  char byte = 0;
  (void)!::read(ready[0], &byte, 1);
  const bool answer = question();
  (void)!::write(done[1], "x", 1);
  ::waitpid(child, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  return byte == 'y' && answer;
}

class UploadPinTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = freshDirectory("pins"); }
  std::string host(const char* name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(UploadPinTest, EveryChangeToTheFileMakesAnotherPin) {
  struct Case {
    const char* change;
    std::function<void(const std::string&)> apply;
  } cases[] = {
      {"a write of the same length", [](const std::string& p) { writeHostFile(p, "PK-other"); }},
      {"an append", [](const std::string& p) { writeHostFile(p, "PK-bytes!"); }},
      {"a file renamed over it",
       [](const std::string& p) {
         writeHostFile(p + ".new", "PK-bytes");
         std::filesystem::rename(p + ".new", p);
       }},
      {"a write with its modification time set back",
       [](const std::string& p) {
         struct stat st;
         ::stat(p.c_str(), &st);
         writeHostFile(p, "PK-other");
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, p.c_str(), times, 0);
       }},
  };
  for (const Case& c : cases) {
    writeHostFile(host("GAME.ZIP"), "PK-bytes");
    const UploadPin before = pinUpload("GAME.ZIP");
    EXPECT_EQ(pinUpload("game.zip"), before) << "nothing changed";
    c.apply(host("GAME.ZIP"));
    EXPECT_NE(pinUpload("GAME.ZIP"), before) << c.change;
  }
}

// Any move of the size or of either time during the read is a change.
TEST(UnchangedWhileRead, TheSizeAndBothTimesMustStayPut) {
  struct stat before {};
  before.st_size = 100;
  before.st_mtim = {1000, 5};
  before.st_ctim = {1000, 7};
  const struct {
    const char* change;
    std::function<void(struct stat&)> apply;
    bool unchanged;
  } cases[] = {
      {"nothing", [](struct stat&) {}, true},
      {"the size", [](struct stat& s) { s.st_size += 1; }, false},
      {"the modification time, by a nanosecond", [](struct stat& s) { s.st_mtim.tv_nsec += 1; },
       false},
      {"the modification time, by a second", [](struct stat& s) { s.st_mtim.tv_sec += 1; }, false},
      {"the change time", [](struct stat& s) { s.st_ctim.tv_nsec += 1; }, false},
      {"the access time", [](struct stat& s) { s.st_atim.tv_sec += 1; }, true},
  };
  for (const auto& c : cases) {
    struct stat after = before;
    c.apply(after);
    EXPECT_EQ(unchangedWhileRead(before, after), c.unchanged) << c.change;
  }
}

TEST_F(UploadPinTest, OnlyARegularFileIsPinnedAndNothingIsFollowedOrWaitedFor) {
  writeHostFile(host("REAL.ZIP"), "PK");
  std::filesystem::create_symlink(host("REAL.ZIP"), host("LINK.ZIP"));
  ::mkfifo(host("FIFO.ZIP").c_str(), 0600);
  std::filesystem::create_directory(host("DIR.ZIP"));
  EXPECT_EQ(pinError("REAL.ZIP"), 0);
  EXPECT_EQ(pinError("LINK.ZIP"), kPathFileAccessError);
  EXPECT_EQ(pinError("FIFO.ZIP"), kPathFileAccessError);
  EXPECT_EQ(pinError("DIR.ZIP"), kPathFileAccessError);
  EXPECT_EQ(pinError("GONE.ZIP"), kFileNotFound);
  EXPECT_EQ(pinError("NUL.ZIP"), kFileNotFound);
}

TEST_F(UploadPinTest, AWriterIsSeenAndAReaderIsNot) {
  writeHostFile(host("UP.ZIP"), "PK");
  const UploadPin pin = pinUpload("UP.ZIP");
  for (const auto& [how, check] :
       {std::pair{"lease", &heldOpenForWriting}, std::pair{"/proc", &writersInProc}}) {
    const auto held = [&] { return check(pin); };
    const auto notHeld = [&] { return !check(pin); };
    EXPECT_TRUE(askedWhileHeld(host("UP.ZIP"), O_WRONLY | O_APPEND, held)) << how;
    EXPECT_TRUE(askedWhileHeld(host("UP.ZIP"), O_RDWR, held)) << how;
    EXPECT_TRUE(askedWhileHeld(host("UP.ZIP"), O_RDONLY, notHeld)) << how;
    EXPECT_FALSE(check(pin)) << how << ": no one holds it";
  }
}

TEST_F(UploadPinTest, AWriterOpeningDuringTheCheckNeverEndsTheChecker) {
  // Each open for writing while the check holds its lease breaks the lease;
  // the kernel's word of it must not be a signal that ends this process.
  writeHostFile(host("BUSY.ZIP"), "PK");
  const UploadPin pin = pinUpload("BUSY.ZIP");
  const pid_t opener = ::fork();
  if (opener == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // no orphan when the checker has gone
    for (;;) ::close(::open(host("BUSY.ZIP").c_str(), O_WRONLY | O_APPEND));
  }
  for (int i = 0; i < 3000; ++i) heldOpenForWriting(pin);
  ::kill(opener, SIGKILL);
  ::waitpid(opener, nullptr, 0);
  SUCCEED() << "still here after 3000 checks against a busy writer";
}

}  // namespace
}  // namespace dos
