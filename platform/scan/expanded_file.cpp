#include "platform/scan/expanded_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace scan {
namespace {

// Up to this many bytes stay in memory.
constexpr std::size_t kInMemory = 1u << 20;

bool writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ExpandedFile::~ExpandedFile() {
  if (fd_ >= 0) close(fd_);
}

bool ExpandedFile::spill() {
  fd_ = open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0 || !writeAll(fd_, memory_.data(), memory_.size())) {
    error_ = std::string("the expanded data cannot be kept: ") + std::strerror(errno);
    return false;
  }
  std::string().swap(memory_);
  return true;
}

bool ExpandedFile::append(const char* data, std::size_t length) {
  if (!error_.empty()) return false;
  if (fd_ < 0 && memory_.size() + length > kInMemory && !spill()) return false;
  if (fd_ < 0) {
    memory_.append(data, length);
  } else if (!writeAll(fd_, data, length)) {
    error_ = std::string("the expanded data cannot be kept: ") + std::strerror(errno);
    return false;
  }
  size_ += length;
  return true;
}

}  // namespace scan
