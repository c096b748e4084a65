// File arguments: the directory an argument names and the pattern of its
// last component, matched against host names the DOS way.
#pragma once

#include <string>
#include <string_view>

#include "platform/zebcmd/command_line.h"

namespace zebcmd {

// An argument split at its last backslash (or after "X:").
struct PathPattern {
  // DOS text of the directory part, as written: "" for the current
  // directory, "C:" for drive C's current directory, "\" or "C:\" for a
  // root, otherwise without a trailing backslash ("C:\RUZUVI").
  std::string directory;
  // The last component with its quote marks; empty when the argument ends
  // in a backslash.
  Word name;
};

PathPattern splitPathPattern(const Word& argument);

// The directory text ready for resolving ("." for the current directory).
std::string directoryForResolve(const PathPattern& pattern);

// Whether host name `name` matches `pattern`, ASCII letter case ignored:
// an unquoted "*" matches any run of characters, an unquoted "?" any one
// character; quoted ones match themselves. A pattern ending in an unquoted
// ".*" also matches a name without a dot. An empty pattern matches like
// "*.*".
bool matchesName(std::string_view name, const Word& pattern);

// The DOS path of entry `name` in the directory `directory` (text as in
// PathPattern::directory or a full path such as "C:\RUZUVI").
std::string joinDosPath(std::string_view directory, std::string_view name);

}  // namespace zebcmd
