// Resolution of DOS paths to host paths.
//
// Each component matches a host entry without regard to ASCII letter
// case; an exact match wins over a case-folded one. Components along the
// way must be real directories: symbolic links are never followed, so no
// path leaves its drive. The last component may be missing, in which case
// the host path carries the name as written (for creating it).
#pragma once

#include <string>
#include <string_view>

#include "drive_map.h"

namespace dos {

struct HostPath {
  std::string path;     // the host path
  bool exists = false;  // whether the last component exists (lstat)
};

// Resolves `dosPath` (relative to the current directory unless absolute).
// Raises 76 for an unmapped drive or a directory along the way that is
// missing or is not a directory.
HostPath resolvePath(std::string_view dosPath);
HostPath resolvePath(const DosPath& path);

// Whether `name` is the null device: "NUL" in any letter case, with or
// without an extension.
bool isNullDevice(std::string_view lastComponent);

// The last component of a DOS path ("" for a root).
std::string lastComponent(std::string_view dosPath);

}  // namespace dos
