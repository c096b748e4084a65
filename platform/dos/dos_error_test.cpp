#include "platform/dos/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace dos {
namespace {

// The operations in the order of the columns below.
constexpr HostOp kOps[] = {HostOp::kOpen,    HostOp::kWrite,     HostOp::kDelete,
                           HostOp::kMakeDir, HostOp::kChangeDir, HostOp::kRemoveDir,
                           HostOp::kSpawn};
const char* const kOpNames[] = {"open",       "write",      "delete", "make dir",
                                "change dir", "remove dir", "spawn"};

TEST(DosErrorTest, EachHostErrorGivesTheCodeOfItsOperation) {
  const struct {
    int err;
    const char* name;
    int codes[7];  // open, write, delete, make dir, change dir, remove dir, spawn
  } cases[] = {
      {ENOENT, "ENOENT", {53, 75, 53, 76, 76, 76, 5}},
      {ENOTDIR, "ENOTDIR", {76, 76, 53, 76, 76, 76, 5}},
      {EACCES, "EACCES", {75, 75, 75, 75, 75, 75, 5}},
      {EPERM, "EPERM", {75, 75, 75, 75, 75, 75, 5}},
      {EROFS, "EROFS", {75, 75, 75, 75, 75, 75, 5}},
      {EISDIR, "EISDIR", {75, 75, 75, 75, 75, 75, 5}},
      {ELOOP, "ELOOP", {75, 75, 75, 75, 75, 75, 5}},
      {EEXIST, "EEXIST", {75, 75, 75, 75, 75, 75, 5}},
      {ENOTEMPTY, "ENOTEMPTY", {75, 75, 75, 75, 75, 75, 5}},
      {EBUSY, "EBUSY", {75, 75, 75, 75, 75, 75, 5}},
      {ETXTBSY, "ETXTBSY", {75, 75, 75, 75, 75, 75, 5}},
      {EMFILE, "EMFILE", {67, 67, 67, 67, 67, 67, 5}},
      {ENFILE, "ENFILE", {67, 67, 67, 67, 67, 67, 5}},
      {ENOSPC, "ENOSPC", {61, 61, 61, 61, 61, 61, 5}},
      {EDQUOT, "EDQUOT", {61, 61, 61, 61, 61, 61, 5}},
      {EFBIG, "EFBIG", {61, 61, 61, 61, 61, 61, 5}},
      {EWOULDBLOCK, "EWOULDBLOCK", {70, 70, 70, 70, 70, 70, 5}},
      {ENOMEM, "ENOMEM", {7, 7, 7, 7, 7, 7, 7}},
      {EBADF, "EBADF", {52, 52, 52, 52, 52, 52, 5}},
      // Anything else: a missing path for a directory, a full disk for a
      // write, an access error otherwise.
      {EIO, "EIO", {75, 61, 75, 76, 76, 76, 5}},
      {ENAMETOOLONG, "ENAMETOOLONG", {75, 61, 75, 76, 76, 76, 5}},
  };
  for (const auto& c : cases) {
    for (int op = 0; op < 7; ++op) {
      EXPECT_EQ(dosErrorFromErrno(c.err, kOps[op]), c.codes[op]) << c.name << ", " << kOpNames[op];
    }
  }
}

TEST(DosErrorTest, TheMessageTextOfEachCode) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {67, "Too many files"},
      {70, "Permission denied"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {0, ""},
      {54, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(errorMessage(c.code), c.text) << c.code;
}

TEST(DosErrorTest, AHostErrorNamesTheOperationThePathAndTheReason) {
  try {
    throwHostError(ENOENT, HostOp::kDelete, "/srv/bbs/A.ZIP");
    FAIL();
  } catch (const DosError& e) {
    EXPECT_EQ(e.code(), 53);
    EXPECT_EQ(e.detail(), "cannot delete /srv/bbs/A.ZIP: No such file or directory");
  }
}

}  // namespace
}  // namespace dos
