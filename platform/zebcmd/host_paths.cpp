#include "platform/zebcmd/host_paths.h"

#include <sys/stat.h>

#include "platform/dos/directory.h"
#include "platform/dos/drive_map.h"
#include "platform/dos/host_io.h"

namespace zebcmd {

bool isHostDirectory(const std::string& hostPath) {
  struct stat info {};
  return dos::hostLstat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string fullDosPath(const std::string& hostPath, std::string_view dosText) {
  const dos::DriveMap& map = dos::DriveMap::instance();
  if (auto path = map.fromHost(hostPath)) {
    // Each component as its directory shows it: from the last one up, the
    // host path of each is its child's parent.
    std::string host = hostPath;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    for (std::size_t i = path->parts.size(); i-- > 0;) {
      path->parts[i] = dos::shownDosName(host);
      host = hostParent(host);
    }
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
