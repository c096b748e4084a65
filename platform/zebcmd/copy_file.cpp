#include "copy_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zebcmd {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes now; false when close reports a failure (a late write error).
  bool reset() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

CopyOutcome writeFailure(int err) {
  return (err == ENOSPC || err == EDQUOT) ? CopyOutcome::kDiskFull : CopyOutcome::kWriteFailed;
}

// Copies every byte of `in` to `out`: 0 when done, -1 when reading
// failed, or the errno of the failing write.
int copyBytes(int in, int out) {
  std::vector<char> buffer(1 << 17);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
  }
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Makes the rename itself durable; a failure here loses nothing that was
// not already on the disk, so it is not reported.
void syncDirectory(const std::string& directory) {
  Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

CopyOutcome copyHostFile(const std::string& sourceHost, const std::string& destinationHost,
                         const std::string& destinationDirectory) {
  Descriptor source(::open(sourceHost.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat sourceInfo {};
  if (source.get() < 0 || ::fstat(source.get(), &sourceInfo) != 0) {
    return CopyOutcome::kSourceUnreadable;
  }
  // The locks of the platform's file services: a file being written
  // elsewhere is neither read nor replaced.
  if (::flock(source.get(), LOCK_SH | LOCK_NB) != 0) return CopyOutcome::kLocked;
  struct stat existing {};
  if (::lstat(destinationHost.c_str(), &existing) == 0) {
    if (existing.st_dev == sourceInfo.st_dev && existing.st_ino == sourceInfo.st_ino) {
      return CopyOutcome::kOntoItself;
    }
    if (S_ISREG(existing.st_mode) && (existing.st_mode & S_IWUSR) == 0) {
      return CopyOutcome::kDestinationReadOnly;
    }
    if (S_ISDIR(existing.st_mode)) return CopyOutcome::kWriteFailed;
    if (S_ISREG(existing.st_mode)) {
      Descriptor old(::open(destinationHost.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (old.get() >= 0 && ::flock(old.get(), LOCK_EX | LOCK_NB) != 0) {
        return CopyOutcome::kLocked;
      }
    }
  }

  std::string temporary = destinationDirectory;
  if (!temporary.ends_with('/')) temporary += '/';
  temporary += ".zebcmd-copy-XXXXXX";
  Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
  if (out.get() < 0) return writeFailure(errno);

  const auto fail = [&](CopyOutcome outcome) {
    out.reset();
    ::unlink(temporary.c_str());
    return outcome;
  };
  const int copied = copyBytes(source.get(), out.get());
  if (copied < 0) return fail(CopyOutcome::kSourceUnreadable);
  if (copied > 0) return fail(writeFailure(copied));
  const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
  if (::fchmod(out.get(), newFileMode()) != 0 || ::futimens(out.get(), times) != 0) {
    return fail(CopyOutcome::kWriteFailed);
  }
  if (::fsync(out.get()) != 0) return fail(writeFailure(errno));
  if (!out.reset()) return fail(writeFailure(errno));
  if (::rename(temporary.c_str(), destinationHost.c_str()) != 0) {
    return fail(writeFailure(errno));
  }
  syncDirectory(destinationDirectory);
  return CopyOutcome::kCopied;
}

std::string copyOutcomeMessage(CopyOutcome outcome) {
  switch (outcome) {
    case CopyOutcome::kCopied:
      return {};
    case CopyOutcome::kSourceUnreadable:
      return "Read error";
    case CopyOutcome::kOntoItself:
      return "File cannot be copied onto itself";
    case CopyOutcome::kDestinationReadOnly:
      return "Access denied";
    case CopyOutcome::kDiskFull:
      return "Insufficient disk space";
    case CopyOutcome::kLocked:
      return "Sharing violation";
    case CopyOutcome::kWriteFailed:
      return "Access denied";
  }
  return {};
}

}  // namespace zebcmd
