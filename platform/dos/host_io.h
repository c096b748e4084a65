// HostIo: every host call under the platform's file services: the bytes
// (read, pread, write), opening and closing, the stat family, making,
// entering and removing directories, renames, unlinks and links, syncs,
// and reading directories. The DOS services (file, directory, tree,
// access, ...), the interpreter's copy and del and the archiver's writes
// all call the host through the free functions below. Abstract so that a
// test can make one call fail the way a failing disk or a refused path
// does (ENOSPC on a write, EIO on a read, EACCES on a chdir, EXDEV on a
// rename) while every other call reaches the host.
//
// The services call the host directly unless a test has put a HostIo in
// place (ScopedHostIo): one pointer test per host call, never a call per
// byte. Put one in place only while no other thread uses the services, or
// make it safe for the threads that do (the archiver writes its files
// from several). Production code never puts one in place.
//
// Not through the seam, because no guard hangs on them: locks (flock),
// modes and times (fchmod, futimens), access(2), descriptors (fcntl, dup,
// lseek, ftruncate), mkostemp, getcwd and realpath, and a signal
// handler's unlink, which must stay async-signal-safe.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace dos {

class HostIo {
 public:
  virtual ~HostIo() = default;
  // Each as its host call of the same name: the result, or -1 (nullptr)
  // with errno set. The defaults make the host call, so a test overrides
  // only the call it makes fail.
  virtual ssize_t read(int fd, void* buffer, std::size_t count);
  virtual ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset);
  virtual ssize_t write(int fd, const void* bytes, std::size_t count);
  virtual int open(const char* path, int flags, mode_t mode);
  virtual int openat(int dir, const char* path, int flags, mode_t mode);
  virtual int close(int fd);
  virtual int stat(const char* path, struct stat* st);
  virtual int lstat(const char* path, struct stat* st);
  virtual int fstat(int fd, struct stat* st);
  virtual int fstatat(int dir, const char* path, struct stat* st, int flags);
  virtual int mkdir(const char* path, mode_t mode);
  virtual int mkdirat(int dir, const char* path, mode_t mode);
  virtual int rmdir(const char* path);
  virtual int chdir(const char* path);
  virtual int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
  virtual int unlink(const char* path);
  virtual int unlinkat(int dir, const char* path, int flags);
  virtual int link(const char* from, const char* to);
  virtual int fsync(int fd);
  virtual int fdatasync(int fd);
  virtual DIR* opendir(const char* path);
  virtual DIR* fdopendir(int fd);
  // nullptr at the end of the directory with errno untouched, or on a
  // failure with errno set: a caller that must tell them apart sets errno
  // to 0 first.
  virtual dirent* readdir(DIR* dir);
  virtual int closedir(DIR* dir);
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
int hostOpen(const char* path, int flags, mode_t mode = 0);
int hostOpenat(int dir, const char* path, int flags, mode_t mode = 0);
int hostClose(int fd);
int hostStat(const char* path, struct stat* st);
int hostLstat(const char* path, struct stat* st);
int hostFstat(int fd, struct stat* st);
int hostFstatat(int dir, const char* path, struct stat* st, int flags);
int hostMkdir(const char* path, mode_t mode);
int hostMkdirat(int dir, const char* path, mode_t mode);
int hostRmdir(const char* path);
int hostChdir(const char* path);
int hostRenameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int hostUnlink(const char* path);
int hostUnlinkat(int dir, const char* path, int flags);
int hostLink(const char* from, const char* to);
int hostFsync(int fd);
int hostFdatasync(int fd);
DIR* hostOpendir(const char* path);
DIR* hostFdopendir(int fd);
dirent* hostReaddir(DIR* dir);
int hostClosedir(DIR* dir);

// Cuts the file open on `fd` to nothing, as ftruncate(fd, 0), but leaves a
// file that is empty already alone: ext4 takes any truncation for a file
// whose contents are being replaced and writes its data out at close
// (auto_da_alloc), and on a disk mounted with discard its delete then waits
// for the device. The run's list files live for a command or two. 0, or -1
// with errno set.
int emptyOpenFile(int fd);

}  // namespace dos
