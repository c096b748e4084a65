// Resolution of DOS paths to host paths.
//
// Each component matches a host entry without regard to ASCII letter
// case; an exact match wins over a case-folded one. A component may also
// be the alias of a host name (dos_name.h): a component of alias form
// matches the one entry whose DOS name it is, and fails with 75 when
// several entries show that name. Components along the way must be real
// directories: symbolic links are never followed, so no path leaves its
// drive. The last component may be missing, in which case the host path
// carries the name as written (for creating it).
//
// Within a ResolveCacheScope each directory is resolved once: later paths
// through it start from the host path found the first time. The platform's
// services that make, remove or rename directories, or change the current
// one, drop what was cached.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/drive_map.h"

namespace dos {

struct HostPath {
  std::string path;         // the host path ("/dev/null" for the null device)
  bool exists = false;      // whether the last component exists (lstat)
  bool nullDevice = false;  // "NUL": never an existing file
  unsigned mode = 0;        // lstat st_mode of the last component when it exists
};

// Resolves `dosPath` (relative to the current directory unless absolute).
// Raises 76 for an unmapped drive or a directory along the way that is
// missing or is not a directory, 75 for an alias that several entries
// show. "NUL" as the last component gives the null device, with `exists`
// false.
HostPath resolvePath(std::string_view dosPath);
HostPath resolvePath(const DosPath& path);

// Whether `name` is the null device: "NUL" in any letter case, with or
// without an extension.
bool isNullDevice(std::string_view lastComponent);

// The last component of a DOS path ("" for a root).
std::string lastComponent(std::string_view dosPath);

// While one exists, resolved directories and the current directory are
// remembered (for a short-lived command; a long-lived process whose
// children change directories should not hold one).
class ResolveCacheScope {
 public:
  ResolveCacheScope();
  ~ResolveCacheScope();
  ResolveCacheScope(const ResolveCacheScope&) = delete;
  ResolveCacheScope& operator=(const ResolveCacheScope&) = delete;
};

// Drops every cached directory (a directory was made, removed or renamed,
// or the current directory changed).
void forgetResolvedDirectories();

}  // namespace dos
