// The identity of a host file: which file a name held when it was looked
// at, so that a later step acts on that same file or not at all.
//
// Text form "dev:ino:size:mtime_ns", all decimal: device and inode number,
// length in bytes, modification time in nanoseconds since the epoch.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace dos {

std::string fileIdentity(const struct stat& st);

// The identity of the regular file `dosPath` names (lstat, so a link is
// never followed). Raises 53 when it is missing or "NUL", 75 when it is not
// a regular file, 76 for a missing directory on the way.
std::string fileIdentity(std::string_view dosPath);

}  // namespace dos
