#include "platform/dos/access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/directory_index.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/drive_map.h"
#include "platform/dos/file_identity.h"
#include "platform/dos/host_io.h"
#include "platform/dos/path_resolver.h"

namespace dos {

std::optional<FileIdentity> pathIdentity(std::string_view dosPath) {
  try {
    return fileIdentity(dosPath);
  } catch (const DosError&) {
    return std::nullopt;
  }
}

bool isDirectory(std::string_view dosPath) {
  try {
    const HostPath host = resolvePath(dosPath);
    struct stat st;
    return host.exists && hostLstat(host.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

bool canWriteFile(std::string_view dosPath) {
  try {
    const HostPath host = resolvePath(dosPath);
    struct stat st;
    return host.exists && hostLstat(host.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & S_IWUSR) != 0 && access(host.path.c_str(), W_OK) == 0;
  } catch (const DosError&) {
    return false;
  }
}

bool canWriteHostFile(const std::string& hostPath) {
  struct stat st;
  if (hostStat(hostPath.c_str(), &st) == 0) {
    return S_ISREG(st.st_mode) && access(hostPath.c_str(), W_OK) == 0;
  }
  const std::size_t slash = hostPath.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : hostPath.substr(0, slash + 1);
  return access(dir.c_str(), W_OK | X_OK) == 0;
}

Reach reachOf(std::string_view dosPath) {
  std::string host;
  try {
    host = hostLocation(dosPath);
  } catch (const DosError&) {
    return Reach::kMissing;
  }
  struct stat st;
  if (hostLstat(host.c_str(), &st) == 0) return Reach::kThere;
  if (errno == EACCES || errno == EPERM) return Reach::kNoPermission;
  // Names are matched without regard to case by reading each directory on
  // the way: one this user may not read or search hides what is in it.
  for (std::size_t slash = host.find_last_of('/'); slash != std::string::npos && slash > 0;
       slash = host.find_last_of('/', slash - 1)) {
    const std::string directory = host.substr(0, slash);
    if (hostLstat(directory.c_str(), &st) != 0) continue;
    return access(directory.c_str(), R_OK | X_OK) == 0 ? Reach::kMissing : Reach::kNoPermission;
  }
  return Reach::kMissing;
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

std::vector<std::string> hostPathsOf(std::string_view dosPath) {
  try {
    const HostPath host = resolvePath(dosPath);
    if (host.exists) return {host.path};
    return {};
  } catch (const DosError& error) {
    if (error.code() != kPathFileAccessError) return {};
  }
  try {
    const DosPath path = DriveMap::instance().absolute(dosPath);
    if (path.parts.empty()) return {};
    DosPath parent = path;
    parent.parts.pop_back();
    const HostPath dir = resolvePath(parent);
    std::vector<std::string> out;
    for (const std::string& name : entriesShowing(dir.path, path.parts.back())) {
      out.push_back((dir.path == "/" ? dir.path : dir.path + "/") + name);
    }
    return out;
  } catch (const DosError&) {
    return {};
  }
}

}  // namespace dos
