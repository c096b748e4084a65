#include "platform/dos/host_io.h"

#include <sys/stat.h>
#include <unistd.h>

namespace dos {
namespace {

HostIo* inPlace = nullptr;

}  // namespace

ssize_t HostIo::read(int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }

ssize_t HostIo::pread(int fd, void* buffer, std::size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset);
}

ssize_t HostIo::write(int fd, const void* bytes, std::size_t count) {
  return ::write(fd, bytes, count);
}

ScopedHostIo::ScopedHostIo(HostIo& io) : previous_(inPlace) { inPlace = &io; }

ScopedHostIo::~ScopedHostIo() { inPlace = previous_; }

ssize_t hostRead(int fd, void* buffer, std::size_t count) {
  return inPlace != nullptr ? inPlace->read(fd, buffer, count) : ::read(fd, buffer, count);
}

ssize_t hostPread(int fd, void* buffer, std::size_t count, off_t offset) {
  return inPlace != nullptr ? inPlace->pread(fd, buffer, count, offset)
                            : ::pread(fd, buffer, count, offset);
}

ssize_t hostWrite(int fd, const void* bytes, std::size_t count) {
  return inPlace != nullptr ? inPlace->write(fd, bytes, count) : ::write(fd, bytes, count);
}

int emptyOpenFile(int fd) {
  struct stat now;
  if (fstat(fd, &now) != 0) return -1;
  return now.st_size == 0 ? 0 : ftruncate(fd, 0);
}

}  // namespace dos
