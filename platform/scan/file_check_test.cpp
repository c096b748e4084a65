// Only a regular file within the size limits is opened for the engine;
// everything else is not examined, with its reason, and never opened.
#include "platform/scan/file_check.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "test_support/host_files.h"
#include "test_support/temp_dir.h"

namespace scan {
namespace {

using Outcome = FileVerdict::Outcome;

class FileCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::writeHostFile(host("file"), "0123456789");
    ASSERT_EQ(::symlink(host("file").c_str(), host("link").c_str()), 0);
    ASSERT_EQ(::mkfifo(host("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(host("dir").c_str(), 0700), 0);
    test_support::writeHostFile(host("unreadable"), "bytes");
    ASSERT_EQ(::chmod(host("unreadable").c_str(), 0), 0);
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = host("socket");
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  void TearDown() override { ::close(socket_); }

  std::string host(const char* name) const { return dir_.path() + "/" + name; }
  static FoundFile found(const std::string& hostPath) { return {"C:\\FILE", hostPath, false, ""}; }

  test_support::TempDir dir_{"file-check"};
  int socket_ = -1;
};

TEST_F(FileCheckTest, OnlyARegularFileWithinTheLimitsIsOpened) {
  const SizeLimits none;
  const SizeLimits ten{10, 10};
  struct Case {
    const char* what;
    FoundFile file;
    SizeLimits limits;
    const char* notExamined;  // nullptr: opened
    bool needsNonRoot = false;
  } cases[] = {
      {"a regular file", found(host("file")), none, nullptr},
      {"a regular file at both limits", found(host("file")), ten, nullptr},
      {"a file past MaxFileSize", found(host("file")), {9, 0}, "beyond clamd's limit MaxFileSize"},
      {"a file past MaxScanSize", found(host("file")), {0, 9}, "beyond clamd's limit MaxScanSize"},
      {"a symbolic link to a regular file", found(host("link")), none,
       "a symbolic link (not followed)"},
      {"a named pipe", found(host("fifo")), none, "a named pipe"},
      {"a socket", found(host("socket")), none, "a socket"},
      {"a device", found("/dev/null"), none, "a device"},
      {"a directory", found(host("dir")), none, "a directory"},
      {"a directory that could not be listed",
       FoundFile{"C:\\DIR", host("dir"), true, "Permission denied"}, none,
       "directory cannot be read: Permission denied"},
      {"a name gone since it was found", found(host("gone")), none,
       "cannot be examined: No such file or directory"},
      // Root opens every file.
      {"a file that cannot be opened", found(host("unreadable")), none,
       "cannot be opened: Permission denied", true},
  };
  for (const Case& c : cases) {
    if (c.needsNonRoot && ::geteuid() == 0) continue;
    FileVerdict verdict;
    const int fd = openForScan(c.file, verdict, c.limits);
    if (fd >= 0) ::close(fd);
    if (c.notExamined == nullptr) {
      EXPECT_GE(fd, 0) << c.what;
      EXPECT_EQ(verdict.outcome, Outcome::kClean) << c.what;
    } else {
      EXPECT_LT(fd, 0) << c.what;
      EXPECT_EQ(verdict.outcome, Outcome::kNotExamined) << c.what;
      EXPECT_EQ(verdict.detail, c.notExamined) << c.what;
    }
  }
}

}  // namespace
}  // namespace scan
