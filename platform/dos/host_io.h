// HostIo: the host calls that move the bytes of the DOS file services
// (file.h). Abstract so that a test can make one of them fail the way a
// failing disk does (ENOSPC on a write, EIO on a read) while every other
// call reaches the host.
//
// The services call the host directly unless a test has put a HostIo in
// place (ScopedHostIo): one pointer test per host call, never a call per
// byte. Put one in place only while no other thread uses the services.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace dos {

class HostIo {
 public:
  virtual ~HostIo() = default;
  // As read(2), pread(2) and write(2): the count moved, or -1 with errno
  // set. The defaults make the host call, so a test overrides only the
  // call it makes fail.
  virtual ssize_t read(int fd, void* buffer, std::size_t count);
  virtual ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset);
  virtual ssize_t write(int fd, const void* bytes, std::size_t count);
};

// Puts `io` in place for the life of the object; the one before (or none)
// comes back at the end.
class ScopedHostIo {
 public:
  explicit ScopedHostIo(HostIo& io);
  ~ScopedHostIo();
  ScopedHostIo(const ScopedHostIo&) = delete;
  ScopedHostIo& operator=(const ScopedHostIo&) = delete;

 private:
  HostIo* previous_;
};

// The calls the file services make: through the HostIo in place, else
// straight to the host.
ssize_t hostRead(int fd, void* buffer, std::size_t count);
ssize_t hostPread(int fd, void* buffer, std::size_t count, off_t offset);
ssize_t hostWrite(int fd, const void* bytes, std::size_t count);

// Cuts the file open on `fd` to nothing, as ftruncate(fd, 0), but leaves a
// file that is empty already alone: ext4 takes any truncation for a file
// whose contents are being replaced and writes its data out at close
// (auto_da_alloc), and on a disk mounted with discard its delete then waits
// for the device. The run's list files live for a command or two. 0, or -1
// with errno set.
int emptyOpenFile(int fd);

}  // namespace dos
