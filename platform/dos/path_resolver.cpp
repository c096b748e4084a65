#include "platform/dos/path_resolver.h"

#include <sys/stat.h>

#include <optional>
#include <unordered_map>

#include "platform/dos/ascii_case.h"
#include "platform/dos/directory_index.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/host_io.h"

namespace dos {
namespace {

struct Cache {
  int scopes = 0;
  std::optional<DosPath> current;
  // "D\0part\0part..." of a directory as written -> its host path.
  std::unordered_map<std::string, std::string> directories;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

std::string join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out != "/") out += '/';
  out += name;
  return out;
}

struct Match {
  std::string name;
  struct stat st;
};

std::optional<Match> statEntry(const std::string& dir, std::string name) {
  Match match{std::move(name), {}};
  if (hostLstat(join(dir, match.name).c_str(), &match.st) != 0) return std::nullopt;
  return match;
}

// The host entry in `dir` that `part` names: for a name of alias form the
// one entry showing that DOS name; otherwise the exact name when it exists,
// else the lowest (byte order) name equal without regard to case.
std::optional<Match> matchEntry(const std::string& dir, const std::string& part) {
  const bool alias = hasAliasShape(part);
  if (!alias) {
    if (auto exact = statEntry(dir, part)) return exact;
    // Of all names equal without regard to case the one in upper case is
    // the lowest in byte order, so when it exists no directory read is
    // needed (DOS-style host names usually are upper case).
    const std::string upper = asciiUpper(part);
    if (upper != part) {
      if (auto folded = statEntry(dir, upper)) return folded;
    }
  }
  const std::optional<std::string> found = findInDirectory(dir, part, alias);
  if (!found) return std::nullopt;
  return statEntry(dir, *found);
}

std::string cacheKey(char drive, const std::vector<std::string>& parts, std::size_t count) {
  std::string key(1, drive);
  for (std::size_t i = 0; i < count; ++i) {
    key += '\0';
    key += parts[i];
  }
  return key;
}

DosPath currentDirectory() {
  Cache& c = cache();
  if (c.scopes == 0) return DriveMap::instance().currentDirectory();
  if (!c.current) c.current = DriveMap::instance().currentDirectory();
  return *c.current;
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
  return resolvePath(DriveMap::instance().absolute(dosPath, currentDirectory()));
}

HostPath resolvePath(const DosPath& path) {
  std::optional<std::string> root = DriveMap::instance().hostRoot(path.drive);
  if (!root) throw DosError(kPathNotFound);
  if (!path.parts.empty() && isNullDevice(path.parts.back())) {
    return {"/dev/null", false, true, 0};
  }
  Cache& c = cache();
  const bool cached = c.scopes > 0;
  std::string host = *root;
  std::size_t start = 0;
  if (cached && path.parts.size() > 1) {
    // The deepest directory on the way that is already known.
    for (std::size_t depth = path.parts.size() - 1; depth > 0; --depth) {
      auto it = c.directories.find(cacheKey(path.drive, path.parts, depth));
      if (it != c.directories.end()) {
        host = it->second;
        start = depth;
        break;
      }
    }
  }
  for (std::size_t i = start; i < path.parts.size(); ++i) {
    const bool last = i + 1 == path.parts.size();
    std::optional<Match> match = matchEntry(host, path.parts[i]);
    if (last) {
      if (!match) return {join(host, path.parts[i]), false, false, 0};
      return {join(host, match->name), true, false, static_cast<unsigned>(match->st.st_mode)};
    }
    // A directory on the way must be a real directory: links are not
    // followed, so a path cannot leave its drive through one.
    if (!match || !S_ISDIR(match->st.st_mode)) throw DosError(kPathNotFound);
    host = join(host, match->name);
    if (cached) c.directories.emplace(cacheKey(path.drive, path.parts, i + 1), host);
  }
  return {host, true, false, S_IFDIR};  // a drive root
}

ResolveCacheScope::ResolveCacheScope() { ++cache().scopes; }

ResolveCacheScope::~ResolveCacheScope() {
  if (--cache().scopes == 0) forgetResolvedDirectories();
}

void forgetResolvedDirectories() {
  cache().directories.clear();
  cache().current.reset();
  forgetDirectoryIndex();
}

}  // namespace dos
