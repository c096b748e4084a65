#include "access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos_error.h"
#include "drive_map.h"
#include "path_resolver.h"

namespace dos {

std::string identityText(const struct stat& st) {
  const long long mtime =
      static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(mtime);
}

std::optional<std::string> pathIdentity(std::string_view dosPath) {
  try {
    const HostPath host = resolvePath(dosPath);
    struct stat st;
    if (!host.exists || lstat(host.path.c_str(), &st) != 0) return std::nullopt;
    return identityText(st);
  } catch (const DosError&) {
    return std::nullopt;
  }
}

void clearReadOnly(std::string_view dosPath) {
  const HostPath host = resolvePath(dosPath);
  struct stat st;
  if (!host.exists || lstat(host.path.c_str(), &st) != 0) throw DosError(kFileNotFound);
  if (!S_ISREG(st.st_mode)) throw DosError(kPathFileAccessError);
  if ((st.st_mode & S_IWUSR) != 0) return;
  if (chmod(host.path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
    throwHostError(errno, HostOp::kOpen, host.path);
  }
}

bool isDirectory(std::string_view dosPath) {
  try {
    const HostPath host = resolvePath(dosPath);
    struct stat st;
    return host.exists && lstat(host.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  } catch (const DosError&) {
    return false;
  }
}

bool canWriteIn(std::string_view dosPath) {
  try {
    const HostPath host = resolvePath(dosPath);
    return host.exists && access(host.path.c_str(), W_OK | X_OK) == 0;
  } catch (const DosError&) {
    return false;
  }
}

std::string hostLocation(std::string_view dosPath) {
  try {
    return resolvePath(dosPath).path;
  } catch (const DosError&) {
  }
  const DriveMap& map = DriveMap::instance();
  const DosPath path = map.absolute(dosPath);
  const auto root = map.hostRoot(path.drive);
  if (!root) throw DosError(kPathNotFound);
  std::string host = *root;
  for (const std::string& part : path.parts) {
    if (host.empty() || host.back() != '/') host += '/';
    host += part;
  }
  return host;
}

}  // namespace dos
