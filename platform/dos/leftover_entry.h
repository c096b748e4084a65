// What stands where a directory of the system's own belongs (the work
// directory \RUZUVI\TEMPDIR), when it is not a directory: a link or a file
// left there would make every later step in it fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

enum class Leftover {
  kNone,       // nothing there, or a real directory
  kLink,       // a symbolic link (to anything)
  kEmptyFile,  // an empty regular file
  kFile,       // a regular file with something in it
  kOther,      // a FIFO, socket or device entry
};

struct LeftoverEntry {
  Leftover kind = Leftover::kNone;
  std::string hostPath;    // of the entry, when there is one
  std::uint64_t size = 0;  // of a regular file
};

// What stands at `dosPath` (lstat: a link is not followed). Raises nothing.
LeftoverEntry leftoverAt(std::string_view dosPath);

// Removes a link (the link itself, never its target) or an empty regular
// file at `dosPath`, each only while it is still the entry looked at, as
// often as another such entry takes its place under the name (one equal
// but for letter case). Returns what stands there then: kNone when the
// place is free or a directory, else what is in the way. Raises nothing.
LeftoverEntry clearLeftoverAt(std::string_view dosPath);

}  // namespace dos
