// Questions about a directory that the run asks before it starts, so that a
// setup that cannot work is refused before any archive is touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file_identity.h"

namespace dos {

// The identity (file_identity.h) of the regular file `dosPath` names, or
// nothing when there is none there.
std::optional<FileIdentity> pathIdentity(std::string_view dosPath);

// Whether `dosPath` names an existing directory (not a link to one).
bool isDirectory(std::string_view dosPath);

// Whether this process may create and delete entries in the directory
// `dosPath` (write and search permission, a writable file system).
bool canWriteIn(std::string_view dosPath);

// Whether this process may write the existing regular file `dosPath`:
// the host allows it and the file is not read-only (no owner write
// permission, which holds also for root).
bool canWriteFile(std::string_view dosPath);

// Whether the host file `hostPath` may be appended to, or made when
// missing (its directory then allows it). For files named by host path.
bool canWriteHostFile(const std::string& hostPath);

enum class Reach {
  kThere,         // the entry exists
  kMissing,       // it, or a directory on its way, does not exist
  kNoPermission,  // a directory on its way refuses this user (search or read)
};

// Whether the entry `dosPath` names can be reached, told apart from a
// missing one by the host's answer for its host location (EACCES against
// ENOENT), so that the operator is told to fix permissions, not to make
// what is there.
Reach reachOf(std::string_view dosPath);

// The host path `dosPath` stands for: resolved through the drive map where
// its directories exist, otherwise composed from the drive's root and the
// components as written. Raises 76 for an unmapped drive.
std::string hostLocation(std::string_view dosPath);

// The host paths of the entries `dosPath` stands for: the one it resolves
// to; several where its last component is a DOS name that more than one
// host entry may show (every service refuses it with 75), so that each can
// be named; none when nothing is there. Raises nothing.
std::vector<std::string> hostPathsOf(std::string_view dosPath);

}  // namespace dos
