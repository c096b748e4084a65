#include "platform/dos/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/dos_error.h"
#include "platform/dos/host_io.h"
#include "platform/dos/path_resolver.h"

namespace dos {
namespace {

constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Calls `visit(parentFd, name, stat)` for each entry of the open directory
// `fd` ("." and ".." left out). Takes ownership of `fd`.
template <typename Visit>
bool forEachEntry(int fd, Visit visit) {
  DIR* dir = hostFdopendir(fd);
  if (dir == nullptr) {
    hostClose(fd);
    return false;
  }
  bool ok = true;
  for (;;) {
    // A read that fails ends the listing as its end does: only errno tells
    // them apart, and a tree not read to its end is neither empty nor known.
    errno = 0;
    const dirent* entry = hostReaddir(dir);
    if (entry == nullptr) {
      if (errno != 0) ok = false;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (hostFstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    ok = visit(dirfd(dir), name, st) && ok;
  }
  hostClosedir(dir);
  return ok;
}

void summarize(int fd, TreeSummary& summary) {
  const bool read =
      forEachEntry(fd, [&](int parent, const std::string& name, const struct stat& st) {
        if (S_ISREG(st.st_mode)) {
          summary.files += 1;
          summary.bytes += static_cast<std::uint64_t>(st.st_size);
        } else if (S_ISDIR(st.st_mode)) {
          summary.directories += 1;
          const int child = hostOpenat(parent, name.c_str(), kOpenDirectory);
          if (child < 0) return false;
          summarize(child, summary);
        } else {
          summary.otherEntries += 1;
        }
        return true;
      });
  if (!read) summary.readable = false;
}

bool removeBelow(int fd) {
  return forEachEntry(fd, [](int parent, const std::string& name, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
      const int child = hostOpenat(parent, name.c_str(), kOpenDirectory);
      if (child < 0) return false;
      const bool emptied = removeBelow(child);
      return hostUnlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && emptied;
    }
    return hostUnlinkat(parent, name.c_str(), 0) == 0;
  });
}

// The host path of `dosDir`, or empty when it does not exist.
std::string existingHostPath(std::string_view dosDir) {
  try {
    HostPath host = resolvePath(dosDir);
    return host.exists ? host.path : std::string();
  } catch (const DosError&) {
    return {};
  }
}

}  // namespace

TreeSummary summarizeTree(std::string_view dosDir) {
  TreeSummary summary;
  const std::string host = existingHostPath(dosDir);
  if (host.empty()) return summary;
  const int fd = hostOpen(host.c_str(), kOpenDirectory);
  if (fd < 0) {
    summary.readable = false;
    return summary;
  }
  summarize(fd, summary);
  return summary;
}

bool emptyTree(std::string_view dosDir, bool removeTop) {
  const std::string host = existingHostPath(dosDir);
  if (host.empty()) return true;
  const int fd = hostOpen(host.c_str(), kOpenDirectory);
  if (fd < 0) return false;
  const bool emptied = removeBelow(fd);
  if (!removeTop) return emptied;
  return hostRmdir(host.c_str()) == 0 && emptied;
}

}  // namespace dos
