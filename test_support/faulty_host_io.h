// FaultyHostIo: a disk that fails on demand, for tests. It forwards every
// host call of the file services to the host except those a fault names:
// the calls of one kind (a rename, an unlink, a chdir, ...), optionally
// only those on a path holding a given part, go through `passes` times and
// then fail with `err`, `times` times (-1: until healed). While passing, a
// read or write moves at most `chunk` bytes a call (0: as many as asked),
// so a fault can come after some of the data.
//
//   FaultyHostIo disk;
//   disk.fail({.call = Call::kChdir, .err = EACCES, .onPath = "/TEMPDIR"});
//   disk.fail({.call = Call::kUnlinkat, .err = EIO, .passes = 2, .times = 1});  // the third
//   dos::ScopedHostIo seam(disk);
//
// A call on a descriptor (read, fstat, fsync, close, readdir, ...) or
// relative to one (openat, fstatat, unlinkat, ...) is on the path the
// descriptor was opened with through this disk; a descriptor opened
// before it was in place has no path, so only faults without `onPath`
// reach it. Safe for several threads (the archiver writes from several).
#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "platform/dos/host_io.h"

namespace test_support {

class FaultyHostIo : public dos::HostIo {
 public:
  enum class Call {
    kRead,
    kPread,
    kWrite,
    kOpen,
    kOpenat,
    kClose,
    kStat,
    kLstat,
    kFstat,
    kFstatat,
    kMkdir,
    kMkdirat,
    kRmdir,
    kChdir,
    kRenameat2,
    kUnlink,
    kUnlinkat,
    kLink,
    kFsync,
    kFdatasync,
    kOpendir,
    kFdopendir,
    kReaddir,
    kClosedir,
  };

  struct Fault {
    Call call;
    int err;
    int passes = 0;           // matching calls that go through first
    std::string onPath = {};  // only calls on a path holding this; empty: every call
    int times = -1;           // failures before it heals by itself; -1: until heal()
    std::size_t chunk = 0;
    int failures = 0;  // how often it struck
  };

  FaultyHostIo() = default;
  // One kind of call fails, on every path.
  FaultyHostIo(Call failing, int err, int passes = 0, std::size_t chunk = 0) {
    fail({.call = failing, .err = err, .passes = passes, .chunk = chunk});
  }

  // Adds a fault; the first fault that matches a call decides it. The
  // reference stays valid for the life of the disk.
  const Fault& fail(Fault fault) {
    std::lock_guard<std::mutex> hold(mutex_);
    faults_.push_back(std::move(fault));
    return faults_.back();
  }

  // From now on every call reaches the host.
  void heal() {
    std::lock_guard<std::mutex> hold(mutex_);
    healed_ = true;
  }
  // How many calls failed, over every fault.
  int failures() const {
    std::lock_guard<std::mutex> hold(mutex_);
    int sum = 0;
    for (const Fault& fault : faults_) sum += fault.failures;
    return sum;
  }

  ssize_t read(int fd, void* buffer, std::size_t count) override {
    if (fails(Call::kRead, pathOf(fd), {}, &count)) return -1;
    return dos::HostIo::read(fd, buffer, count);
  }
  ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) override {
    if (fails(Call::kPread, pathOf(fd), {}, &count)) return -1;
    return dos::HostIo::pread(fd, buffer, count, offset);
  }
  ssize_t write(int fd, const void* bytes, std::size_t count) override {
    if (fails(Call::kWrite, pathOf(fd), {}, &count)) return -1;
    return dos::HostIo::write(fd, bytes, count);
  }
  int open(const char* path, int flags, mode_t mode) override {
    if (fails(Call::kOpen, path)) return -1;
    return opened(dos::HostIo::open(path, flags, mode), path);
  }
  int openat(int dir, const char* path, int flags, mode_t mode) override {
    const std::string at = below(dir, path);
    if (fails(Call::kOpenat, at)) return -1;
    return opened(dos::HostIo::openat(dir, path, flags, mode), at);
  }
  int close(int fd) override {
    if (fails(Call::kClose, pathOf(fd))) return -1;
    forget(fd);
    return dos::HostIo::close(fd);
  }
  int stat(const char* path, struct stat* st) override {
    if (fails(Call::kStat, path)) return -1;
    return dos::HostIo::stat(path, st);
  }
  int lstat(const char* path, struct stat* st) override {
    if (fails(Call::kLstat, path)) return -1;
    return dos::HostIo::lstat(path, st);
  }
  int fstat(int fd, struct stat* st) override {
    if (fails(Call::kFstat, pathOf(fd))) return -1;
    return dos::HostIo::fstat(fd, st);
  }
  int fstatat(int dir, const char* path, struct stat* st, int flags) override {
    if (fails(Call::kFstatat, below(dir, path))) return -1;
    return dos::HostIo::fstatat(dir, path, st, flags);
  }
  int mkdir(const char* path, mode_t mode) override {
    if (fails(Call::kMkdir, path)) return -1;
    return dos::HostIo::mkdir(path, mode);
  }
  int mkdirat(int dir, const char* path, mode_t mode) override {
    if (fails(Call::kMkdirat, below(dir, path))) return -1;
    return dos::HostIo::mkdirat(dir, path, mode);
  }
  int rmdir(const char* path) override {
    if (fails(Call::kRmdir, path)) return -1;
    return dos::HostIo::rmdir(path);
  }
  int chdir(const char* path) override {
    if (fails(Call::kChdir, path)) return -1;
    return dos::HostIo::chdir(path);
  }
  int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
    if (fails(Call::kRenameat2, below(fromDir, from), below(toDir, to))) return -1;
    return dos::HostIo::renameat2(fromDir, from, toDir, to, flags);
  }
  int unlink(const char* path) override {
    if (fails(Call::kUnlink, path)) return -1;
    return dos::HostIo::unlink(path);
  }
  int unlinkat(int dir, const char* path, int flags) override {
    if (fails(Call::kUnlinkat, below(dir, path))) return -1;
    return dos::HostIo::unlinkat(dir, path, flags);
  }
  int link(const char* from, const char* to) override {
    if (fails(Call::kLink, from, to)) return -1;
    return dos::HostIo::link(from, to);
  }
  int fsync(int fd) override {
    if (fails(Call::kFsync, pathOf(fd))) return -1;
    return dos::HostIo::fsync(fd);
  }
  int fdatasync(int fd) override {
    if (fails(Call::kFdatasync, pathOf(fd))) return -1;
    return dos::HostIo::fdatasync(fd);
  }
  DIR* opendir(const char* path) override {
    if (fails(Call::kOpendir, path)) return nullptr;
    DIR* dir = dos::HostIo::opendir(path);
    if (dir != nullptr) opened(::dirfd(dir), path);
    return dir;
  }
  DIR* fdopendir(int fd) override {
    if (fails(Call::kFdopendir, pathOf(fd))) return nullptr;
    return dos::HostIo::fdopendir(fd);
  }
  dirent* readdir(DIR* dir) override {
    if (fails(Call::kReaddir, pathOf(::dirfd(dir)))) return nullptr;
    return dos::HostIo::readdir(dir);
  }
  int closedir(DIR* dir) override {
    if (fails(Call::kClosedir, pathOf(::dirfd(dir)))) return -1;
    forget(::dirfd(dir));
    return dos::HostIo::closedir(dir);
  }

 private:
  // Whether this call fails (errno set); a read or write that passes has
  // `count` cut to its fault's chunk.
  bool fails(Call call, const std::string& path, const std::string& other = {},
             std::size_t* count = nullptr) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (healed_) return false;
    for (Fault& fault : faults_) {
      if (fault.call != call || fault.times == 0) continue;
      if (!fault.onPath.empty() && path.find(fault.onPath) == std::string::npos &&
          other.find(fault.onPath) == std::string::npos) {
        continue;
      }
      if (fault.passes > 0) {
        --fault.passes;
        if (count != nullptr && fault.chunk != 0 && *count > fault.chunk) *count = fault.chunk;
        return false;
      }
      ++fault.failures;
      if (fault.times > 0) --fault.times;
      errno = fault.err;
      return true;
    }
    return false;
  }

  int opened(int fd, const std::string& path) {
    if (fd >= 0) {
      std::lock_guard<std::mutex> hold(mutex_);
      paths_[fd] = path;
    }
    return fd;
  }
  void forget(int fd) {
    std::lock_guard<std::mutex> hold(mutex_);
    paths_.erase(fd);
  }
  std::string pathOf(int fd) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto known = paths_.find(fd);
    return known == paths_.end() ? std::string() : known->second;
  }
  // `name` below the directory open on `dir`, as far as it is known.
  std::string below(int dir, const char* name) {
    if (dir == AT_FDCWD || name[0] == '/') return name;
    const std::string parent = pathOf(dir);
    return parent.empty() ? std::string(name) : parent + "/" + name;
  }

  mutable std::mutex mutex_;
  std::deque<Fault> faults_;
  std::map<int, std::string> paths_;
  bool healed_ = false;
};

}  // namespace test_support
