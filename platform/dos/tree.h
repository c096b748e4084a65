// Directory trees: what a directory holds below it, and emptying it.
//
// Both walk the host tree with descriptors relative to their parent and
// never follow a symbolic link: a link is counted (or removed) as the
// entry it is, so no walk leaves the directory it was given.
#pragma once

#include <cstdint>
#include <string_view>

namespace dos {

struct TreeSummary {
  long files = 0;           // regular files, at any depth
  std::uint64_t bytes = 0;  // their total size
  long directories = 0;     // directories below the top
  long otherEntries = 0;    // links, FIFOs, sockets, devices
  bool readable = true;     // false when some directory could not be read
};

// What lies below the directory `dosDir`. A missing directory gives an
// empty summary. Raises nothing.
TreeSummary summarizeTree(std::string_view dosDir);

// Removes everything below the directory `dosDir` (read-only files too),
// and the directory itself when `removeTop`. A missing directory is
// already empty. Returns whether nothing is left. Raises nothing.
bool emptyTree(std::string_view dosDir, bool removeTop);

}  // namespace dos
