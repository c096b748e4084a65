// The archive named on the command line, resolved and opened for reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/pkunzip/report.h"

namespace pkunzip {

// The archive argument: its DOS name as given and the host path that the
// drive map resolved it to.
struct ArchiveArgument {
  std::string dosName;
  std::string hostPath;                  // empty when the lookup failed
  std::optional<Problem> lookupProblem;  // E01 or E02 when it failed
};

// An open read-only descriptor of the archive file, closed on destruction.
// It is the only way the archive is read: nothing opens it again by path.
class OpenArchiveFile {
 public:
  // Opens `argument.hostPath` without following a symbolic link in its
  // last part and without waiting (a FIFO must not block the test). On
  // failure `fd()` is -1 and `problem()` is E01 (missing) or E02
  // (unreadable, a directory, a symbolic link, not a regular file).
  explicit OpenArchiveFile(const ArchiveArgument& argument);
  ~OpenArchiveFile();
  OpenArchiveFile(const OpenArchiveFile&) = delete;
  OpenArchiveFile& operator=(const OpenArchiveFile&) = delete;

  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  const std::optional<Problem>& problem() const { return problem_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::optional<Problem> problem_;
};

}  // namespace pkunzip
