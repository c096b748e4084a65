#include "platform/dos/file.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "platform/dos/dos_error.h"
#include "platform/dos/file_identity.h"
#include "test_support/host_files.h"
#include "test_support/test_drive.h"

namespace dos {
namespace {

using test_support::freshDirectory;
using test_support::readHostFile;
using test_support::writeHostFile;

int openError(const std::string& dos, OpenMode mode) {
  try {
    File::open(dos, mode);
  } catch (const DosError& e) {
    return e.code();
  }
  return 0;
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = freshDirectory("files"); }
  std::string dir_;
};

TEST_F(FileTest, OpeningFailsWithTheDosCodes) {
  std::filesystem::create_directory(dir_ + "/adir");
  writeHostFile(dir_ + "/readonly.txt", "x");
  std::filesystem::permissions(dir_ + "/readonly.txt", std::filesystem::perms::owner_read);
  struct Case {
    const char* dos;
    OpenMode mode;
    int code;
  } cases[] = {
      {"missing.txt", OpenMode::kInput, kFileNotFound},
      {"nodir\\x.txt", OpenMode::kInput, kPathNotFound},
      {"nodir\\x.txt", OpenMode::kOutput, kPathNotFound},
      {"adir", OpenMode::kInput, kPathFileAccessError},
      {"adir", OpenMode::kAppend, kPathFileAccessError},
      {"", OpenMode::kAppend, kPathFileAccessError},              // names the current directory
      {"readonly.txt", OpenMode::kOutput, kPathFileAccessError},  // also as root
      {"readonly.txt", OpenMode::kAppend, kPathFileAccessError},
      {"readonly.txt", OpenMode::kInput, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(openError(c.dos, c.mode), c.code) << c.dos;
}

TEST_F(FileTest, ReadsBytesUnchangedAndWritesThroughTheCaseOfAnExistingName) {
  writeHostFile(dir_ + "/List.TXT", std::string("a\r\n\x1a\xfe", 5));
  auto file = File::open("LIST.txt", OpenMode::kInput);
  std::string got;
  for (int c; (c = file->get()) >= 0;) got += static_cast<char>(c);
  EXPECT_EQ(got, std::string("a\r\n\x1a\xfe", 5));
  EXPECT_EQ(file->peek(), -1);
  file->close();
  file->close();  // closing a closed file is no error
  EXPECT_THROW(file->get(), DosError);

  auto out = File::open("list.txt", OpenMode::kOutput);
  out->write("new");
  out->close();
  EXPECT_EQ(readHostFile(dir_ + "/List.TXT"), "new");
}

TEST_F(FileTest, AppendKeepsContentAndWritesOverAnEndMark) {
  writeHostFile(dir_ + "/plain.log", "old\r\n");
  writeHostFile(dir_ + "/marked.log", "old\r\n\x1a\x1a");
  for (const char* name : {"plain.log", "marked.log", "created.log"}) {
    auto file = File::open(name, OpenMode::kAppend);
    file->write("new\r\n");
  }
  EXPECT_EQ(readHostFile(dir_ + "/plain.log"), "old\r\nnew\r\n");
  EXPECT_EQ(readHostFile(dir_ + "/marked.log"), "old\r\nnew\r\n");
  EXPECT_EQ(readHostFile(dir_ + "/created.log"), "new\r\n");
}

TEST_F(FileTest, WritingToAClosedFileIsBadFileNumber) {
  auto file = File::open("w.txt", OpenMode::kOutput);
  file->close();
  try {
    file->write("x");
    FAIL();
  } catch (const DosError& e) {
    EXPECT_EQ(e.code(), kBadFileNameOrNumber);
  }
}

TEST_F(FileTest, AFullDiskClosesTheFile) {
  // A file-size limit makes the host refuse the write as a full disk would
  // (EFBIG); /dev/full is a device and so no file to DOS.
  auto file = File::open("full.log", OpenMode::kOutput);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tiny = saved;
  tiny.rlim_cur = 4;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  int code = 0;
  try {
    file->write("more than four bytes");
  } catch (const DosError& e) {
    code = e.code();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(code, kDiskFull);
  EXPECT_FALSE(file->isOpen());
}

TEST_F(FileTest, OnlyRegularFilesOpenAndNothingBlocks) {
  ASSERT_EQ(mkfifo((dir_ + "/FIFO.ZIP").c_str(), 0666), 0);
  std::filesystem::create_symlink("/etc/passwd", dir_ + "/outside.zip");
  writeHostFile(dir_ + "/target.txt", "t");
  std::filesystem::create_symlink(dir_ + "/target.txt", dir_ + "/inside.txt");
  for (const char* name : {"fifo.zip", "OUTSIDE.ZIP", "inside.txt", "F:\\null"}) {
    for (OpenMode mode :
         {OpenMode::kInput, OpenMode::kOutput, OpenMode::kAppend, OpenMode::kBinary}) {
      EXPECT_EQ(openError(name, mode), kPathFileAccessError) << name;
    }
  }
  EXPECT_EQ(test_support::readHostFile(dir_ + "/target.txt"), "t");
}

TEST_F(FileTest, AnOpenFileGivesTheIdentityOfThatFile) {
  writeHostFile(dir_ + "/id.zip", "bytes");
  auto file = File::open("ID.ZIP", OpenMode::kInput);
  struct stat st;
  ASSERT_EQ(lstat((dir_ + "/id.zip").c_str(), &st), 0);
  EXPECT_EQ(file->identity().text(),
            std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) +
                ":5:" + std::to_string(st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec));
  EXPECT_EQ(file->identity(), fileIdentity("id.zip"));
  // The text form goes to the interpreter's del and back, unchanged.
  EXPECT_EQ(FileIdentity::fromText(file->identity().text()), file->identity());
  for (const char* text : {"", "1:2:3", "1:2:3:4:5", "1:2:3:x", "1:2::4", "a:2:3:4", "1:2:3:4 "}) {
    EXPECT_EQ(FileIdentity::fromText(text), std::nullopt) << text;
  }
  // Another file, or the same one at another length or time, is another identity.
  const FileIdentity same = file->identity();
  FileIdentity moved = same;
  moved.file.inode += 1;
  EXPECT_NE(moved, same);
  moved = same;
  moved.modifiedNs += 1;
  EXPECT_NE(moved, same);
}

TEST_F(FileTest, AFileLockedByAnotherProcessIsPermissionDenied) {
  writeHostFile(dir_ + "/held.log", "keep");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  if (child == 0) {
    auto file = File::open("held.log", OpenMode::kAppend);
    char c = 'r';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    _exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(openError("held.log", OpenMode::kAppend), kPermissionDenied);
  EXPECT_EQ(openError("held.log", OpenMode::kOutput), kPermissionDenied);
  EXPECT_EQ(openError("held.log", OpenMode::kInput), kPermissionDenied);
  EXPECT_EQ(readHostFile(dir_ + "/held.log"), "keep");  // never cut while held
  ASSERT_EQ(::write(release[1], "x", 1), 1);
  int status;
  waitpid(child, &status, 0);
  EXPECT_EQ(openError("held.log", OpenMode::kAppend), 0);
}

TEST_F(FileTest, ByteAccessMakesAMissingFileAndReadsAtOffsets) {
  auto file = File::open("bytes.lst", OpenMode::kBinary);
  EXPECT_EQ(file->length(), 0u);
  file->write("PKUNZIP: (E01)");
  EXPECT_EQ(file->length(), 14u);
  EXPECT_EQ(file->readAt(0, 14), "PKUNZIP: (E01)");
  EXPECT_EQ(file->readAt(9, 100), "(E01)");
}

TEST_F(FileTest, NulSwallowsWritesAndReadsAsEmpty) {
  auto out = File::open("nul", OpenMode::kOutput);
  out->write("gone");
  auto in = File::open("NUL.TXT", OpenMode::kInput);
  EXPECT_EQ(in->get(), -1);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/nul"));
}

TEST_F(FileTest, AHostFileNamedNulIsReachedThroughItsAlias) {
  writeHostFile(dir_ + "/NUL.ZIP", "an upload");
  auto in = File::open("NUL~4248D4B8E49AF4E4.ZIP", OpenMode::kInput);
  EXPECT_EQ(in->get(), 'a');
}

}  // namespace
}  // namespace dos
