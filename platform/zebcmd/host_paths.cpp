#include "platform/zebcmd/host_paths.h"

#include <sys/stat.h>

#include "platform/dos/dos_name.h"
#include "platform/dos/drive_map.h"

namespace zebcmd {

bool isHostDirectory(const std::string& hostPath) {
  struct stat info {};
  return ::lstat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string fullDosPath(const std::string& hostPath, std::string_view dosText) {
  const dos::DriveMap& map = dos::DriveMap::instance();
  if (auto path = map.fromHost(hostPath)) {
    for (std::string& part : path->parts) part = dos::dosNameOf(part);
    return path->text();
  }
  return map.absolute(dosText).text();
}

std::string hostParent(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

}  // namespace zebcmd
