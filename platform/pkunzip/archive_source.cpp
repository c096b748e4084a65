#include "platform/pkunzip/archive_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/host_io.h"

namespace pkunzip {

OpenArchiveFile::OpenArchiveFile(const ArchiveArgument& argument) {
  if (argument.lookupProblem) {
    problem_ = argument.lookupProblem;
    return;
  }
  fd_ = dos::hostOpen(argument.hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
      problem_ = error(Code::kNotFound, -1, argument.dosName, "archive not found");
    } else if (err == ELOOP) {
      problem_ = error(Code::kUnreadable, -1, argument.dosName,
                       "a symbolic link, not an archive (not followed)");
    } else {
      problem_ = error(Code::kUnreadable, -1, argument.dosName,
                       std::string("cannot open the archive: ") + std::strerror(err));
    }
    return;
  }
  struct stat st {};
  if (dos::hostFstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem_ = error(Code::kUnreadable, -1, argument.dosName,
                     S_ISDIR(st.st_mode) ? "a directory, not an archive" : "not a regular file");
    dos::hostClose(fd_);
    fd_ = -1;
    return;
  }
  size_ = static_cast<uint64_t>(st.st_size);
}

OpenArchiveFile::~OpenArchiveFile() {
  if (fd_ >= 0) dos::hostClose(fd_);
}

}  // namespace pkunzip
