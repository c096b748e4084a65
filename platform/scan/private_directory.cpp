/*
 * Picks where the run's private directory goes and creates it there. privateDirectoryBases()
 * builds an ordered candidate list from the environment and fixed paths, and
 * makePrivateDirectory() walks it until mkdtemp succeeds. The kind of a base decides how a failure
 * is treated: on kDisk it is reported in the reason, on kMemory it is dropped silently and the
 * next base is tried.
 */
#include "platform/scan/private_directory.h"

#include <linux/magic.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace scan {
namespace {

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool onMemory(const std::string& path) {
  struct statfs fs {};
  // A path that cannot be queried counts as not on memory, so a missing directory is refused.
  if (statfs(path.c_str(), &fs) != 0) return false;
  return fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
}

// What mkdtemp made is a directory of this user, mode 0700, on memory:
// nothing else took its place.
bool isOwnPrivateDirectory(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 07777) == 0700 && onMemory(path);
}

}  // namespace

bool isSafeMemoryBase(const std::string& base) {
  if (base.empty() || base[0] != '/') return false;
  struct stat st {};
  if (lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  const bool ownedHere = st.st_uid == geteuid() || st.st_uid == 0;
  if (!ownedHere) return false;
  // Without the sticky bit, anyone with write permission could rename or delete entries here:
  // 01777 passes, 0777 does not.
  if (othersWrite && (st.st_mode & S_ISVTX) == 0) return false;
  return onMemory(base);
}

std::vector<PrivateDirectoryBase> privateDirectoryBases() {
  std::vector<PrivateDirectoryBase> bases;
  // A TMPDIR the operator set is the operator's choice (a large disk
  // where memory is small): it comes first.
  if (const char* tmp = environment("TMPDIR"); tmp != nullptr && tmp[0] == '/') {
    // Labelled kDisk even if it lies on a tmpfs, so a failure here is reported and the memory
    // checks are not applied.
    bases.push_back({tmp, BaseKind::kDisk});
  }
  if (const char* runtime = environment("XDG_RUNTIME_DIR");
      runtime != nullptr && isSafeMemoryBase(runtime)) {
    bases.push_back({runtime, BaseKind::kMemory});
  }
  if (isSafeMemoryBase("/dev/shm")) bases.push_back({"/dev/shm", BaseKind::kMemory});
  // Added without any check, so the list is never empty.
  bases.push_back({"/tmp", BaseKind::kDisk});
  return bases;
}

std::string makePrivateDirectory(std::string& reason) {
  for (const PrivateDirectoryBase& base : privateDirectoryBases()) {
    std::string pattern = base.path + "/zebscan-engine-XXXXXX";
    // With the 108-byte sun_path of Linux and 13 bytes for "/engine.sock" and its NUL, the pattern
    // may have 95 characters, hence the base 73.
    if (pattern.size() + sizeof "/engine.sock" > sizeof(sockaddr_un{}.sun_path)) continue;
    const bool made = mkdtemp(pattern.data()) != nullptr;
    if (base.kind == BaseKind::kDisk) {
      if (made) return pattern;
      reason = "cannot make a private directory in " + base.path + ": " + std::strerror(errno);
      continue;
    }
    // A memory-backed place that does not work out is passed over.
    if (made && isOwnPrivateDirectory(pattern)) return pattern;
    if (made) rmdir(pattern.c_str());
  }
  // The last base, /tmp, is short enough and of kind kDisk, so its failure has already filled the
  // reason.
  reason += "; make /tmp writable for this user or set TMPDIR to a writable directory";
  return "";
}

}  // namespace scan
