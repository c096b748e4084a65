#include "platform/dos/partial_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/host_io.h"
#include "platform/dos/path_resolver.h"

namespace dos {

std::size_t removeStalePartialCopiesInHostDirectory(const std::string& hostDir) {
  const int dir = hostOpen(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return 0;
  std::vector<std::string> candidates;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> handle(hostFdopendir(::dup(dir)), hostClosedir);
    while (handle) {
      dirent* entry = hostReaddir(handle.get());
      if (entry == nullptr) break;
      if (std::string_view(entry->d_name).starts_with(kPartialCopyPrefix)) {
        candidates.emplace_back(entry->d_name);
      }
    }
  }
  std::size_t removed = 0;
  for (const std::string& name : candidates) {
    const int fd = hostOpenat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    // Removed only while this process holds the lock and the name still
    // names the locked file: a copy that finished meanwhile has renamed it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && hostFstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        hostFstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
        hostUnlinkat(dir, name.c_str(), 0) == 0) {
      ++removed;
    }
    hostClose(fd);
  }
  hostClose(dir);
  return removed;
}

std::size_t removeStalePartialCopies(std::string_view dosDir) {
  try {
    const HostPath host = resolvePath(dosDir);
    if (!host.exists || !S_ISDIR(host.mode)) return 0;
    return removeStalePartialCopiesInHostDirectory(host.path);
  } catch (const DosError&) {
    return 0;
  }
}

namespace {

bool noSpace(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

}  // namespace

bool probeLacksSpace(std::string_view dosDir, std::uint64_t probeBytes) {
  HostPath dir;
  try {
    dir = resolvePath(dosDir);
  } catch (const DosError&) {
    return false;
  }
  if (!dir.exists || !S_ISDIR(dir.mode)) return false;
  const std::string probe =
      dir.path + "/" + std::string(kPartialCopyPrefix) + "space-" + std::to_string(::getpid());
  const int fd =
      hostOpen(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return noSpace(errno);
  // Held as a copy's partial file is, so that no other run's cleanup takes it.
  ::flock(fd, LOCK_EX | LOCK_NB);
  const std::vector<char> zeros(64 * 1024, 0);
  std::uint64_t left = probeBytes;
  bool full = false;
  while (left > 0 && !full) {
    const ssize_t wrote = hostWrite(fd, zeros.data(), std::min<std::uint64_t>(left, zeros.size()));
    if (wrote <= 0) {
      full = wrote < 0 && noSpace(errno);
      break;
    }
    left -= static_cast<std::uint64_t>(wrote);
  }
  hostUnlink(probe.c_str());
  hostClose(fd);
  return full;
}

}  // namespace dos
