#include "platform/zebcmd/copy_file.h"

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos/host_io.h"
#include "platform/dos/partial_copies.h"
#include "platform/dos/stop_signals.h"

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
    return fd < 0 || dos::hostClose(fd) == 0;
  }

 private:
  int fd_;
};

// The temporary file of the copy under way, for the signal handler.
char gTemporary[PATH_MAX];
volatile std::sig_atomic_t gTemporaryArmed = 0;

extern "C" void removeTemporaryAndExit(int signal) {
  // Straight to the host: a handler makes only async-signal-safe calls.
  if (gTemporaryArmed != 0) ::unlink(gTemporary);
  ::_exit(128 + signal);
}

// Handlers only for the copy, so that the other commands start without them.
void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = removeTemporaryAndExit;
  sigemptyset(&action.sa_mask);
  for (int signal : dos::caughtStopSignals()) sigaddset(&action.sa_mask, signal);
  for (int signal : dos::caughtStopSignals()) ::sigaction(signal, &action, nullptr);
}

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : dos::caughtStopSignals()) sigaddset(&set, signal);
  return set;
}

CopyOutcome writeFailure(int err) {
  return (err == ENOSPC || err == EDQUOT) ? CopyOutcome::kDiskFull : CopyOutcome::kWriteFailed;
}

// Copies every byte of `in` to `out`: 0 when done, -1 when reading
// failed, or the errno of the failing write.
int copyBytes(int in, int out) {
  std::vector<char> buffer(1 << 17);
  for (;;) {
    const ssize_t got = dos::hostRead(in, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put =
          dos::hostWrite(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
  }
}

// Whether `path` is a regular file holding exactly the `size` bytes of
// `copy`. It is opened only when lstat says regular, and then without
// blocking and without following a link.
bool holdsSameBytes(const std::string& path, int copy, off_t size) {
  struct stat info {};
  if (dos::hostLstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != size) {
    return false;
  }
  Descriptor other(dos::hostOpen(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (other.get() < 0 || dos::hostFstat(other.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size != size || ::flock(other.get(), LOCK_SH | LOCK_NB) != 0) {
    return false;  // a file still being written elsewhere is not the same yet
  }
  std::vector<char> mine(1 << 16), theirs(1 << 16);
  for (off_t at = 0; at < size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(size - at, 1 << 16));
    if (dos::hostPread(copy, mine.data(), want, at) != static_cast<ssize_t>(want) ||
        dos::hostPread(other.get(), theirs.data(), want, at) != static_cast<ssize_t>(want) ||
        std::memcmp(mine.data(), theirs.data(), want) != 0) {
      return false;
    }
    at += static_cast<off_t>(want);
  }
  return true;
}

// Gives the temporary file the name `name` unless that name exists: 0,
// EEXIST, or the errno of the failure.
int placeWithoutReplacing(const char* temporary, const std::string& name) {
  if (dos::hostRenameat2(AT_FDCWD, temporary, AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: a hard link never replaces
  // either, and the temporary file is this process's own, so
  // fs.protected_hardlinks allows it.
  if (dos::hostLink(temporary, name.c_str()) != 0) return errno;
  dos::hostUnlink(temporary);
  return 0;
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Makes the rename itself durable; a failure here loses nothing that was
// not already on the disk, so it is not reported.
void syncDirectory(const std::string& directory) {
  Descriptor dir(dos::hostOpen(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) dos::hostFsync(dir.get());
}

// Makes the temporary file, locked, its name known to the signal handler
// before any signal can see it. -1 with errno on failure.
int makeTemporary(const std::string& directory) {
  std::string pattern = directory;
  if (!pattern.ends_with('/')) pattern += '/';
  pattern += dos::kPartialCopyPrefix;
  pattern += "XXXXXX";
  if (pattern.size() >= sizeof gTemporary) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const sigset_t stops = stopSignalSet();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &stops, &before);
  std::memcpy(gTemporary, pattern.c_str(), pattern.size() + 1);
  const int fd = ::mkostemp(gTemporary, O_CLOEXEC);
  const int err = errno;
  if (fd >= 0) {
    gTemporaryArmed = 1;
    // Locked at once, so that a clean-up of stale copies leaves it alone.
    ::flock(fd, LOCK_EX);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = err;
  return fd;
}

void dropTemporary() {
  if (gTemporaryArmed != 0) dos::hostUnlink(gTemporary);
  gTemporaryArmed = 0;
}

}  // namespace

CopyOutcome copyHostFile(const std::string& sourceHost, const std::string& destinationHost,
                         const std::string& destinationDirectory, std::string* placedAt) {
  Descriptor source(
      dos::hostOpen(sourceHost.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (source.get() < 0) {
    return errno == ELOOP ? CopyOutcome::kSourceNotFile : CopyOutcome::kSourceUnreadable;
  }
  struct stat sourceInfo {};
  if (dos::hostFstat(source.get(), &sourceInfo) != 0) return CopyOutcome::kSourceUnreadable;
  if (!S_ISREG(sourceInfo.st_mode)) return CopyOutcome::kSourceNotFile;
  if (::fcntl(source.get(), F_SETFL, ::fcntl(source.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
    return CopyOutcome::kSourceUnreadable;
  }
  // The locks of the platform's file services: a file being written
  // elsewhere is not read.
  if (::flock(source.get(), LOCK_SH | LOCK_NB) != 0) return CopyOutcome::kLocked;
  struct stat existing {};
  if (dos::hostLstat(destinationHost.c_str(), &existing) == 0 &&
      existing.st_dev == sourceInfo.st_dev && existing.st_ino == sourceInfo.st_ino) {
    return CopyOutcome::kOntoItself;
  }

  dos::removeStalePartialCopiesInHostDirectory(destinationDirectory);
  catchStopSignals();
  Descriptor out(makeTemporary(destinationDirectory));
  if (out.get() < 0) return writeFailure(errno);
  const auto fail = [&](CopyOutcome outcome) {
    dropTemporary();
    out.reset();
    return outcome;
  };
  const int copied = copyBytes(source.get(), out.get());
  if (copied < 0) return fail(CopyOutcome::kSourceUnreadable);
  if (copied > 0) return fail(writeFailure(copied));
  const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
  struct stat written {};
  if (::fchmod(out.get(), newFileMode()) != 0 || ::futimens(out.get(), times) != 0 ||
      dos::hostFstat(out.get(), &written) != 0) {
    return fail(CopyOutcome::kWriteFailed);
  }
  if (dos::hostFsync(out.get()) != 0) return fail(writeFailure(errno));

  for (int n = 0; n <= kMostOtherNames; ++n) {
    const std::string name = n == 0 ? destinationHost : destinationHost + "." + std::to_string(n);
    const int err = placeWithoutReplacing(gTemporary, name);
    if (err == EEXIST) {
      if (!holdsSameBytes(name, out.get(), written.st_size)) continue;
      fail(CopyOutcome::kCopied);  // that name holds these bytes already
      if (placedAt != nullptr) *placedAt = name;
      return CopyOutcome::kCopied;
    }
    if (err != 0) return fail(writeFailure(err));
    gTemporaryArmed = 0;
    // Closed (and unlocked) only now that it has its name.
    if (!out.reset()) return CopyOutcome::kWriteFailed;
    syncDirectory(destinationDirectory);
    if (placedAt != nullptr) *placedAt = name;
    return CopyOutcome::kCopied;
  }
  return fail(CopyOutcome::kNoFreeName);
}

std::string copyOutcomeMessage(CopyOutcome outcome) {
  switch (outcome) {
    case CopyOutcome::kCopied:
      return {};
    case CopyOutcome::kSourceUnreadable:
      return "Read error";
    case CopyOutcome::kSourceNotFile:
      return "Access denied - not a regular file";
    case CopyOutcome::kOntoItself:
      return "File cannot be copied onto itself";
    case CopyOutcome::kDiskFull:
      return "Insufficient disk space";
    case CopyOutcome::kLocked:
      return "Sharing violation";
    case CopyOutcome::kNoFreeName:
      return "No free name for the copy";
    case CopyOutcome::kWriteFailed:
      return "Access denied";
  }
  return {};
}

}  // namespace zebcmd
