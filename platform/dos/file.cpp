#include "platform/dos/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_error.h"
#include "platform/dos/file_identity.h"
#include "platform/dos/host_io.h"
#include "platform/dos/path_resolver.h"

namespace dos {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 26;
constexpr off_t kEndMarkWindow = 128;

// Where an append starts: over the first Ctrl-Z in the last 128 bytes.
// A tail that cannot be read raises: appending over an unseen end mark
// would leave it in the middle of the file.
off_t appendPosition(int fd, const std::string& hostPath) {
  off_t size = lseek(fd, 0, SEEK_END);
  if (size <= 0) return 0;
  off_t start = size > kEndMarkWindow ? size - kEndMarkWindow : 0;
  char tail[kEndMarkWindow];
  ssize_t got;
  do {
    got = hostPread(fd, tail, static_cast<std::size_t>(size - start), start);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throwHostError(errno, HostOp::kRead, hostPath);
  for (ssize_t i = 0; i < got; ++i) {
    if (tail[i] == kCtrlZ) return start + i;
  }
  return size;
}

}  // namespace

std::unique_ptr<File> File::open(std::string_view dosPath, OpenMode mode) {
  HostPath host = resolvePath(dosPath);
  std::unique_ptr<File> file(new File());
  if (host.nullDevice) {
    file->null_ = true;
    return file;
  }
  const bool writing = mode != OpenMode::kInput;
  if (host.exists) {
    // Only regular files are files to DOS: a directory, link, FIFO, socket
    // or device is refused before anything opens it.
    if (!S_ISREG(host.mode)) {
      throw DosError(kPathFileAccessError, "cannot open " + host.path + ": not a regular file");
    }
    // Read-only is the owner write bit, checked here so that it holds for root too.
    if (writing && (host.mode & S_IWUSR) == 0) {
      throw DosError(kPathFileAccessError, "cannot write " + host.path + ": it is read-only");
    }
  } else if (!writing) {
    throw DosError(kFileNotFound, "cannot open " + host.path + ": No such file");
  }

  // Without blocking (a FIFO that appeared meanwhile would wait for a
  // writer) and without following a link; the kind is checked on the
  // descriptor before blocking reads and writes are turned back on.
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  switch (mode) {
    case OpenMode::kInput:
      flags |= O_RDONLY;
      break;
    case OpenMode::kOutput:
      flags |= O_WRONLY | O_CREAT;
      break;
    // Append reads the tail to find an end mark, so it needs read access too.
    case OpenMode::kAppend:
    case OpenMode::kBinary:
      flags |= O_RDWR | O_CREAT;
      break;
  }
  int fd = hostOpen(host.path.c_str(), flags, 0666);
  if (fd < 0) throwHostError(errno, HostOp::kOpen, host.path);
  file->fd_ = fd;
  file->hostPath_ = host.path;
  struct stat opened;
  if (hostFstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      (writing && (opened.st_mode & S_IWUSR) == 0 && host.exists) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    file->close();
    throw DosError(kPathFileAccessError);
  }
  const int lock = mode == OpenMode::kInput ? LOCK_SH : LOCK_EX;
  if (flock(fd, lock | LOCK_NB) != 0) {
    int err = errno;
    file->close();
    if (err == EWOULDBLOCK) {
      throw DosError(kPermissionDenied,
                     "cannot open " + host.path + ": another process holds it locked");
    }
    throwHostError(err, HostOp::kOpen, host.path);
  }
  // Emptied only once the lock is held, so a file in use elsewhere is never cut.
  if (mode == OpenMode::kOutput && emptyOpenFile(fd) != 0) {
    int err = errno;
    file->close();
    throwHostError(err, HostOp::kOpen);
  }
  if (mode == OpenMode::kAppend) {
    off_t at = appendPosition(fd, host.path);
    if (ftruncate(fd, at) != 0 || lseek(fd, at, SEEK_SET) < 0) {
      int err = errno;
      file->close();
      throwHostError(err, HostOp::kOpen);
    }
  }
  return file;
}

File::~File() { close(); }

FileIdentity File::identity() {
  if (!isOpen()) throw DosError(kBadFileNameOrNumber);
  if (null_) throw DosError(kPathFileAccessError);
  struct stat st;
  if (hostFstat(fd_, &st) != 0) throwHostError(errno, HostOp::kOpen);
  return fileIdentity(st);
}

void File::fill() {
  if (!isOpen()) throw DosError(kBadFileNameOrNumber);
  if (pos_ < filled_ || eof_ || null_) return;
  if (!buffer_) buffer_.reset(new char[kBufferSize]);
  ssize_t got;
  do {
    got = hostRead(fd_, buffer_.get(), kBufferSize);
  } while (got < 0 && errno == EINTR);
  pos_ = 0;
  filled_ = 0;
  if (got < 0) {
    // Nothing was consumed: a later read tries the same bytes again.
    throwHostError(errno, HostOp::kRead, hostPath_);
  }
  if (got == 0) {
    eof_ = true;
  } else {
    filled_ = static_cast<std::size_t>(got);
  }
}

int File::peek() {
  fill();
  if (pos_ >= filled_) return -1;
  return static_cast<unsigned char>(buffer_[pos_]);
}

int File::get() {
  int c = peek();
  if (c >= 0) ++pos_;
  return c;
}

void File::write(std::string_view bytes) {
  if (!isOpen()) throw DosError(kBadFileNameOrNumber);
  if (null_) return;
  while (!bytes.empty()) {
    ssize_t put = hostWrite(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      int code = put < 0 ? dosErrorFromErrno(errno, HostOp::kWrite) : kDiskFull;
      // A write the disk cannot take closes the file, as DOS does.
      if (code == kDiskFull) close();
      throw DosError(code);
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

std::uint64_t File::length() {
  if (!isOpen()) throw DosError(kBadFileNameOrNumber);
  if (null_) return 0;
  struct stat st;
  if (hostFstat(fd_, &st) != 0) throwHostError(errno, HostOp::kOpen);
  return static_cast<std::uint64_t>(st.st_size);
}

std::string File::readAt(std::uint64_t offset, std::size_t count) {
  if (!isOpen()) throw DosError(kBadFileNameOrNumber);
  std::string out;
  if (null_) return out;
  out.resize(count);
  std::size_t done = 0;
  while (done < count) {
    ssize_t got =
        hostPread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throwHostError(errno, HostOp::kRead, hostPath_);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  out.resize(done);
  return out;
}

bool File::sync() {
  if (fd_ < 0) return true;
  while (hostFdatasync(fd_) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void File::close() {
  if (fd_ >= 0) hostClose(fd_);
  fd_ = -1;
  null_ = false;
  hostPath_.clear();
  filled_ = 0;
  pos_ = 0;
  eof_ = false;
}

}  // namespace dos
