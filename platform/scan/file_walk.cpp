#include "platform/scan/file_walk.h"

#include <sys/stat.h>

#include "platform/dos/directory.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/drive_map.h"
#include "platform/dos/path_resolver.h"

namespace scan {
namespace {

struct Walk {
  std::string pattern;
  bool subdirectories;
  std::vector<FoundFile> found;
};

std::string joinDos(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

std::string joinHost(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool isRealDirectory(const std::string& hostPath) {
  struct stat st;
  return lstat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void walkDirectory(Walk& walk, const std::string& dosDir, const std::string& hostDir) {
  std::vector<dos::DirEntry> entries;
  try {
    entries = dos::listHostDirectory(hostDir);
  } catch (const dos::DosError& e) {
    walk.found.push_back({dosDir, hostDir, true, dos::errorMessage(e.code())});
    return;
  }
  for (const dos::DirEntry& entry : entries) {
    const std::string dosName = joinDos(dosDir, entry.name);
    const std::string hostName = joinHost(hostDir, entry.name);
    // listHostDirectory uses lstat: a link to a directory is a link here.
    if (entry.directory) {
      if (walk.subdirectories) walkDirectory(walk, dosName, hostName);
    } else if (dos::matchesPattern(entry.name, walk.pattern)) {
      walk.found.push_back({dosName, hostName, false, {}});
    }
  }
}

}  // namespace

std::vector<FoundFile> findFiles(std::string_view target, bool subdirectories) {
  const std::size_t cut = target.find_last_of("\\:");
  std::string dirPart =
      cut == std::string_view::npos ? "." : std::string(target.substr(0, cut + 1));
  std::string pattern(cut == std::string_view::npos ? target : target.substr(cut + 1));
  const dos::DriveMap& drives = dos::DriveMap::instance();

  if (pattern.find_first_of("*?") == std::string::npos) {
    // No wildcard: the name of a directory or of one file.
    const dos::HostPath whole = dos::resolvePath(target);
    if (!whole.exists) throw TargetError("file not found: " + std::string(target));
    const std::string dosName = drives.absolute(target).text();
    if (!isRealDirectory(whole.path)) return {{dosName, whole.path, false, {}}};
    dirPart = std::string(target);
    pattern = "*.*";
  }

  const dos::HostPath dir = dos::resolvePath(dirPart);
  if (!dir.exists || !isRealDirectory(dir.path)) {
    throw TargetError("path not found: " + dirPart);
  }
  Walk walk{pattern, subdirectories, {}};
  walkDirectory(walk, drives.absolute(dirPart).text(), dir.path);
  return std::move(walk.found);
}

}  // namespace scan
