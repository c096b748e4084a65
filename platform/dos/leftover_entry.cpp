#include "platform/dos/leftover_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos_error.h"
#include "platform/dos/host_io.h"
#include "platform/dos/path_resolver.h"

namespace dos {
namespace {

// Names equal but for letter case that a run may find one after another.
constexpr int kMostRemovals = 64;

Leftover kindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return Leftover::kNone;
  if (S_ISLNK(st.st_mode)) return Leftover::kLink;
  if (S_ISREG(st.st_mode)) return st.st_size == 0 ? Leftover::kEmptyFile : Leftover::kFile;
  return Leftover::kOther;
}

bool removable(Leftover kind) { return kind == Leftover::kLink || kind == Leftover::kEmptyFile; }

// Unlinks `entry` when its directory still holds, under its name, a
// removable entry of the same device and inode.
bool removeIfStill(const LeftoverEntry& entry, const struct stat& seen) {
  const std::size_t slash = entry.hostPath.rfind('/');
  const std::string parent = slash == 0 ? "/" : entry.hostPath.substr(0, slash);
  const std::string name = entry.hostPath.substr(slash + 1);
  const int dir = hostOpen(parent.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  struct stat now;
  bool removed = false;
  if (hostFstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == seen.st_dev &&
      now.st_ino == seen.st_ino && removable(kindOf(now))) {
    removed = hostUnlinkat(dir, name.c_str(), 0) == 0;
  }
  hostClose(dir);
  return removed;
}

LeftoverEntry look(std::string_view dosPath, struct stat& st) {
  LeftoverEntry entry;
  try {
    const HostPath host = resolvePath(dosPath);
    if (!host.exists || host.nullDevice) return entry;
    if (hostLstat(host.path.c_str(), &st) != 0) return entry;
    entry.kind = kindOf(st);
    entry.hostPath = host.path;
    entry.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  } catch (const DosError&) {
  }
  return entry;
}

}  // namespace

LeftoverEntry leftoverAt(std::string_view dosPath) {
  struct stat st;
  return look(dosPath, st);
}

LeftoverEntry clearLeftoverAt(std::string_view dosPath) {
  struct stat st;
  LeftoverEntry entry = look(dosPath, st);
  for (int i = 0; i < kMostRemovals && removable(entry.kind); ++i) {
    if (!removeIfStill(entry, st)) break;
    forgetResolvedDirectories();
    entry = look(dosPath, st);
  }
  return entry;
}

}  // namespace dos
