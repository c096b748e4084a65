// Partial copies: the temporary files a copy writes before it puts the
// finished file under its name. Each is held under an exclusive flock for
// as long as its copy runs, so one that nobody holds is left over from a
// copy that was killed.
#pragma once

#include <cstdint>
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

// Whether writing `probeBytes` bytes into the DOS directory `dosDir` fails
// for want of space (a full disk or quota): a probe named as a partial
// copy is written there under the copy's lock, and removed. False when the
// probe's writes go through or fail for another reason, and for a
// directory that is missing.
bool probeLacksSpace(std::string_view dosDir, std::uint64_t probeBytes);

}  // namespace dos
