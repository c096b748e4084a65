#include "path_resolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "ascii_case.h"
#include "dos_error.h"

namespace dos {
namespace {

std::string join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The host name in `dir` that `part` names: the exact name when it
// exists, else the lowest (byte order) name equal without regard to case.
std::optional<std::string> matchEntry(const std::string& dir, const std::string& part) {
  struct stat st;
  if (lstat(join(dir, part).c_str(), &st) == 0) return part;
  std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.c_str()), closedir);
  if (!handle) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = readdir(handle.get())) {
    std::string_view name = entry->d_name;
    if (equalIgnoringCase(name, part) && (!found || name < *found)) found = std::string(name);
  }
  return found;
}

}  // namespace

bool isNullDevice(std::string_view lastPart) {
  std::string_view stem = lastPart.substr(0, lastPart.find('.'));
  return equalIgnoringCase(stem, "NUL");
}

std::string lastComponent(std::string_view dosPath) {
  std::size_t cut = dosPath.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? dosPath : dosPath.substr(cut + 1));
}

HostPath resolvePath(std::string_view dosPath) {
  return resolvePath(DriveMap::instance().absolute(dosPath));
}

HostPath resolvePath(const DosPath& path) {
  std::optional<std::string> root = DriveMap::instance().hostRoot(path.drive);
  if (!root) throw DosError(kPathNotFound);
  if (!path.parts.empty() && isNullDevice(path.parts.back())) return {"/dev/null", true};
  std::string host = *root;
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    const bool last = i + 1 == path.parts.size();
    std::optional<std::string> name = matchEntry(host, path.parts[i]);
    if (last)
      return name ? HostPath{join(host, *name), true} : HostPath{join(host, path.parts[i]), false};
    if (!name) throw DosError(kPathNotFound);
    host = join(host, *name);
    // A directory on the way must be a real directory: links are not
    // followed, so a path cannot leave its drive through one.
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw DosError(kPathNotFound);
  }
  return {host, true};
}

}  // namespace dos
