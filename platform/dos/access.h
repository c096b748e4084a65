// Questions about a directory that the run asks before it starts, so that a
// setup that cannot work is refused before any archive is touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace dos {

// A host file's identity, "dev:ino:size:mtime_ns": one file that has not
// changed since (File::identity() gives it for an open file).
std::string identityText(const struct stat& st);

// The identity of what `dosPath` names (the entry itself, a link not
// followed), or nothing when it does not exist or cannot be resolved.
std::optional<std::string> pathIdentity(std::string_view dosPath);

// Gives the regular file `dosPath` owner write permission again (clears
// the read-only attribute). Raises 53 when missing, 75 when refused.
void clearReadOnly(std::string_view dosPath);

// Whether `dosPath` names an existing directory (not a link to one).
bool isDirectory(std::string_view dosPath);

// Whether this process may create and delete entries in the directory
// `dosPath` (write and search permission, a writable file system).
bool canWriteIn(std::string_view dosPath);

// The host path `dosPath` stands for: resolved through the drive map where
// its directories exist, otherwise composed from the drive's root and the
// components as written. Raises 76 for an unmapped drive.
std::string hostLocation(std::string_view dosPath);

}  // namespace dos
