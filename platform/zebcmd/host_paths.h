// Small host-side helpers shared by the built-in commands.
#pragma once

#include <string>
#include <string_view>

namespace zebcmd {

// Whether the host path is a real directory (lstat: a symbolic link to a
// directory is not one).
bool isHostDirectory(const std::string& hostPath);

// The full DOS path of a host directory with host letter case
// ("C:\RUZUVI\TEMPDIR"), each component under its DOS name (dos_name.h),
// taken from the drive map; `dosText` made absolute
// when the host path lies below no mapped root.
std::string fullDosPath(const std::string& hostPath, std::string_view dosText);

// The host directory that holds `hostPath` ("/" for a top-level entry).
std::string hostParent(const std::string& hostPath);

}  // namespace zebcmd
