#include "platform/dos/host_io.h"

#include <fcntl.h>
#include <stdio.h>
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

int HostIo::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int HostIo::openat(int dir, const char* path, int flags, mode_t mode) {
  return ::openat(dir, path, flags, mode);
}

int HostIo::close(int fd) { return ::close(fd); }

int HostIo::stat(const char* path, struct stat* st) { return ::stat(path, st); }

int HostIo::lstat(const char* path, struct stat* st) { return ::lstat(path, st); }

int HostIo::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }

int HostIo::fstatat(int dir, const char* path, struct stat* st, int flags) {
  return ::fstatat(dir, path, st, flags);
}

int HostIo::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }

int HostIo::mkdirat(int dir, const char* path, mode_t mode) { return ::mkdirat(dir, path, mode); }

int HostIo::rmdir(const char* path) { return ::rmdir(path); }

int HostIo::chdir(const char* path) { return ::chdir(path); }

int HostIo::renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return ::renameat2(fromDir, from, toDir, to, flags);
}

int HostIo::unlink(const char* path) { return ::unlink(path); }

int HostIo::unlinkat(int dir, const char* path, int flags) { return ::unlinkat(dir, path, flags); }

int HostIo::link(const char* from, const char* to) { return ::link(from, to); }

int HostIo::fsync(int fd) { return ::fsync(fd); }

int HostIo::fdatasync(int fd) { return ::fdatasync(fd); }

DIR* HostIo::opendir(const char* path) { return ::opendir(path); }

DIR* HostIo::fdopendir(int fd) { return ::fdopendir(fd); }

dirent* HostIo::readdir(DIR* dir) { return ::readdir(dir); }

int HostIo::closedir(DIR* dir) { return ::closedir(dir); }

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

int hostOpen(const char* path, int flags, mode_t mode) {
  return inPlace != nullptr ? inPlace->open(path, flags, mode) : ::open(path, flags, mode);
}

int hostOpenat(int dir, const char* path, int flags, mode_t mode) {
  return inPlace != nullptr ? inPlace->openat(dir, path, flags, mode)
                            : ::openat(dir, path, flags, mode);
}

int hostClose(int fd) { return inPlace != nullptr ? inPlace->close(fd) : ::close(fd); }

int hostStat(const char* path, struct stat* st) {
  return inPlace != nullptr ? inPlace->stat(path, st) : ::stat(path, st);
}

int hostLstat(const char* path, struct stat* st) {
  return inPlace != nullptr ? inPlace->lstat(path, st) : ::lstat(path, st);
}

int hostFstat(int fd, struct stat* st) {
  return inPlace != nullptr ? inPlace->fstat(fd, st) : ::fstat(fd, st);
}

int hostFstatat(int dir, const char* path, struct stat* st, int flags) {
  return inPlace != nullptr ? inPlace->fstatat(dir, path, st, flags)
                            : ::fstatat(dir, path, st, flags);
}

int hostMkdir(const char* path, mode_t mode) {
  return inPlace != nullptr ? inPlace->mkdir(path, mode) : ::mkdir(path, mode);
}

int hostMkdirat(int dir, const char* path, mode_t mode) {
  return inPlace != nullptr ? inPlace->mkdirat(dir, path, mode) : ::mkdirat(dir, path, mode);
}

int hostRmdir(const char* path) {
  return inPlace != nullptr ? inPlace->rmdir(path) : ::rmdir(path);
}

int hostChdir(const char* path) {
  return inPlace != nullptr ? inPlace->chdir(path) : ::chdir(path);
}

int hostRenameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return inPlace != nullptr ? inPlace->renameat2(fromDir, from, toDir, to, flags)
                            : ::renameat2(fromDir, from, toDir, to, flags);
}

int hostUnlink(const char* path) {
  return inPlace != nullptr ? inPlace->unlink(path) : ::unlink(path);
}

int hostUnlinkat(int dir, const char* path, int flags) {
  return inPlace != nullptr ? inPlace->unlinkat(dir, path, flags) : ::unlinkat(dir, path, flags);
}

int hostLink(const char* from, const char* to) {
  return inPlace != nullptr ? inPlace->link(from, to) : ::link(from, to);
}

int hostFsync(int fd) { return inPlace != nullptr ? inPlace->fsync(fd) : ::fsync(fd); }

int hostFdatasync(int fd) { return inPlace != nullptr ? inPlace->fdatasync(fd) : ::fdatasync(fd); }

DIR* hostOpendir(const char* path) {
  return inPlace != nullptr ? inPlace->opendir(path) : ::opendir(path);
}

DIR* hostFdopendir(int fd) { return inPlace != nullptr ? inPlace->fdopendir(fd) : ::fdopendir(fd); }

dirent* hostReaddir(DIR* dir) {
  return inPlace != nullptr ? inPlace->readdir(dir) : ::readdir(dir);
}

int hostClosedir(DIR* dir) { return inPlace != nullptr ? inPlace->closedir(dir) : ::closedir(dir); }

int emptyOpenFile(int fd) {
  struct stat now;
  if (hostFstat(fd, &now) != 0) return -1;
  return now.st_size == 0 ? 0 : ftruncate(fd, 0);
}

}  // namespace dos
