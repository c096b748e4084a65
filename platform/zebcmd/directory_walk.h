// Walking a directory tree for listings: the matching entries of each
// directory, the starting directory first and every directory before the
// directories inside it (in listing order), never through a symbolic link.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dos/directory.h"
#include "platform/zebcmd/command_line.h"

namespace zebcmd {

// The matches found in one directory.
struct DirectoryMatches {
  std::string dosPath;   // full DOS path of the directory, "C:\RUZUVI"
  std::string hostPath;  // its host path
  std::vector<dos::DirEntry> matches;
};

struct WalkRule {
  Word pattern;  // matched against every entry's DOS name (see matchesName)
  // Which entries count, beyond the pattern.
  std::function<bool(const dos::DirEntry&)> accept;
  bool recurse = false;  // also every directory below
  // How much each entry needs: kKind when neither size, time nor the
  // read-only attribute is looked at.
  dos::ListDetail detail = dos::ListDetail::kFull;
};

// Whether an entry is a directory that a walk may enter: a real directory,
// not a symbolic link to one.
inline bool isRealDirectory(const dos::DirEntry& entry) { return entry.directory && !entry.link; }

// Calls `visit` for each directory of the walk that has at least one match.
// Every entry takes part under its DOS name (an alias where the host name
// cannot stand in a DOS path or a listing line), and a directory that
// cannot be read is skipped. Returns the number of matches in all.
std::size_t walkMatches(const std::string& hostStart, const std::string& dosStart,
                        const WalkRule& rule,
                        const std::function<void(const DirectoryMatches&)>& visit);

}  // namespace zebcmd
