// Partial copies: the temporary files a copy writes before it puts the
// finished file under its name. Each is held under an exclusive flock for
// as long as its copy runs, so one that nobody holds is left over from a
// copy that was killed.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// Host names of partial copies begin with this.
inline constexpr std::string_view kPartialCopyPrefix = ".zebcmd-copy-";

// Removes the partial copies in the DOS directory `dosDir` whose lock
// nobody holds; returns how many. A missing directory is no error.
std::size_t removeStalePartialCopies(std::string_view dosDir);

// The same for a host directory.
std::size_t removeStalePartialCopiesInHostDirectory(const std::string& hostDir);

}  // namespace dos
