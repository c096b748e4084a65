// The file services on a failing disk: writes and reads that the host
// refuses, made to fail through the HostIo seam.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/dos/dos_error.h"
#include "platform/dos/file.h"
#include "test_support/faulty_host_io.h"
#include "test_support/host_files.h"
#include "test_support/test_drive.h"

namespace dos {
namespace {

using test_support::FaultyHostIo;
using test_support::freshDirectory;
using test_support::readHostFile;
using test_support::writeHostFile;
using Call = FaultyHostIo::Call;

class FileFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = freshDirectory("faults"); }
  std::string dir_;
};

TEST_F(FileFaultTest, AWriteTheHostRefusesRaisesItsCodeAndAFullDiskClosesTheFile) {
  struct Case {
    int err;
    int code;
    bool staysOpen;
  } cases[] = {
      {ENOSPC, kDiskFull, false},
      {EDQUOT, kDiskFull, false},
      {EFBIG, kDiskFull, false},
      {EIO, kDiskFull, false},  // a write the disk cannot take in full
      {EBADF, kBadFileNameOrNumber, true},
      {EACCES, kPathFileAccessError, true},
  };
  for (const Case& c : cases) {
    auto file = File::open("out.lst", OpenMode::kOutput);
    FaultyHostIo disk(Call::kWrite, c.err, 1);
    ScopedHostIo seam(disk);
    file->write("kept");
    int code = 0;
    try {
      file->write("lost");
    } catch (const DosError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.code) << c.err;
    EXPECT_EQ(file->isOpen(), c.staysOpen) << c.err;
    file->close();
    EXPECT_EQ(readHostFile(dir_ + "/out.lst"), "kept") << c.err;
  }
}

// A failing read raises rather than looking like the end of the file, and
// nothing is consumed, so that the bytes are there once the disk answers.
TEST_F(FileFaultTest, AFailingReadRaisesInsteadOfEndingTheFile) {
  writeHostFile(dir_ + "/list.lst", "ab");
  auto file = File::open("LIST.LST", OpenMode::kInput);
  FaultyHostIo disk(Call::kRead, EIO);
  ScopedHostIo seam(disk);
  for (int (File::*read)() : {&File::peek, &File::get}) {
    try {
      (file.get()->*read)();
      ADD_FAILURE() << "a failing read returned";
    } catch (const DosError& e) {
      EXPECT_EQ(e.code(), kPathFileAccessError);
      EXPECT_EQ(e.detail(), "cannot read " + dir_ + "/list.lst: Input/output error");
    }
  }
  disk.heal();
  EXPECT_EQ(file->get(), 'a');
  EXPECT_EQ(file->get(), 'b');
  EXPECT_EQ(file->get(), -1);
}

// A reader loop that stops at -1 must not take a fault after the first
// buffer for the end of a shorter file.
TEST_F(FileFaultTest, AFaultAfterTheFirstBufferIsNoShorterFile) {
  const std::string bytes(100 * 1024, 'x');
  writeHostFile(dir_ + "/big.lst", bytes);
  auto file = File::open("big.lst", OpenMode::kInput);
  FaultyHostIo disk(Call::kRead, EIO, 1);
  ScopedHostIo seam(disk);
  std::size_t read = 0;
  int code = 0;
  try {
    while (file->get() >= 0) ++read;
  } catch (const DosError& e) {
    code = e.code();
  }
  EXPECT_EQ(code, kPathFileAccessError);
  EXPECT_GT(read, 0u);
  EXPECT_LT(read, bytes.size());
}

TEST_F(FileFaultTest, AByteReadThatFailsRaisesEvenAfterSomeBytes) {
  writeHostFile(dir_ + "/bytes.zip", "0123456789");
  struct Case {
    int passes;
    std::size_t chunk;
  } cases[] = {{0, 0}, {1, 4}};  // at once; after four bytes
  for (const Case& c : cases) {
    auto file = File::open("bytes.zip", OpenMode::kBinary);
    FaultyHostIo disk(Call::kPread, EIO, c.passes, c.chunk);
    ScopedHostIo seam(disk);
    try {
      std::string got = file->readAt(0, 10);
      ADD_FAILURE() << "returned \"" << got << "\" after " << c.passes << " passes";
    } catch (const DosError& e) {
      EXPECT_EQ(e.code(), kPathFileAccessError) << c.passes;
      EXPECT_NE(e.detail().find("cannot read "), std::string::npos) << e.detail();
    }
    disk.heal();
    EXPECT_EQ(file->readAt(0, 10), "0123456789") << c.passes;
    EXPECT_EQ(file->readAt(8, 10), "89") << c.passes;  // the real end is still short
  }
}

// An append must see an end mark before writing after it: a tail that
// cannot be read stops the open and leaves the file as it was.
TEST_F(FileFaultTest, AnAppendWhoseTailCannotBeReadDoesNotOpen) {
  writeHostFile(dir_ + "/run.log", "old\r\n\x1a");
  {
    FaultyHostIo disk(Call::kPread, EIO);
    ScopedHostIo seam(disk);
    try {
      File::open("run.log", OpenMode::kAppend);
      ADD_FAILURE() << "the append opened";
    } catch (const DosError& e) {
      EXPECT_EQ(e.code(), kPathFileAccessError);
    }
    EXPECT_EQ(disk.failures(), 1);
  }
  EXPECT_EQ(readHostFile(dir_ + "/run.log"), "old\r\n\x1a");
  File::open("run.log", OpenMode::kAppend)->write("new\r\n");  // the seam is gone
  EXPECT_EQ(readHostFile(dir_ + "/run.log"), "old\r\nnew\r\n");
}

}  // namespace
}  // namespace dos
