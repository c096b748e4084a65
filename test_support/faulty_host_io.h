// FaultyHostIo: a disk that fails on demand, for tests. It forwards every
// host call of the file services to the host except the kind it was told
// to fail, which goes through `passes` times and then fails with `err`
// until healed. While passing, that kind moves at most `chunk` bytes a call
// (0: as many as asked), so a fault can come after some of the data.
#pragma once

#include <cerrno>
#include <cstddef>

#include "platform/dos/host_io.h"

namespace test_support {

class FaultyHostIo : public dos::HostIo {
 public:
  enum class Call { kRead, kPread, kWrite };

  FaultyHostIo(Call failing, int err, int passes = 0, std::size_t chunk = 0)
      : failing_(failing), err_(err), passes_(passes), chunk_(chunk) {}

  // From now on every call reaches the host.
  void heal() { healed_ = true; }
  // How many calls of the failing kind failed.
  int failures() const { return failures_; }

  ssize_t read(int fd, void* buffer, std::size_t count) override {
    if (fails(Call::kRead, count)) return -1;
    return dos::HostIo::read(fd, buffer, count);
  }
  ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) override {
    if (fails(Call::kPread, count)) return -1;
    return dos::HostIo::pread(fd, buffer, count, offset);
  }
  ssize_t write(int fd, const void* bytes, std::size_t count) override {
    if (fails(Call::kWrite, count)) return -1;
    return dos::HostIo::write(fd, bytes, count);
  }

 private:
  // Whether this call fails; `count` is cut to the chunk when it passes.
  bool fails(Call call, std::size_t& count) {
    if (call != failing_ || healed_) return false;
    if (passes_ > 0) {
      --passes_;
      if (chunk_ != 0 && count > chunk_) count = chunk_;
      return false;
    }
    ++failures_;
    errno = err_;
    return true;
  }

  Call failing_;
  int err_;
  int passes_;
  std::size_t chunk_;
  bool healed_ = false;
  int failures_ = 0;
};

}  // namespace test_support
