// Case-blind and alias lookups in one host directory without reading the
// directory again for every name: the names last read are kept with the
// directory's stamps and used again while the directory is unchanged.
// Without it, a list of N names that are missing from a directory of N
// entries (the cleanup's delete of an archive's duplicate entries) reads
// the directory N times.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dos {

// The host name in directory `dir` that `part` names: for `alias` the one
// entry showing that DOS name, otherwise the lowest (byte order) name
// equal to `part` without regard to case. nullopt when there is none or
// the directory cannot be read. For `alias`, raises kPathFileAccessError,
// naming the host paths, when several entries show that name, or when the
// entry of that host name is shown under another name.
std::optional<std::string> findInDirectory(const std::string& dir, const std::string& part,
                                           bool alias);

// The DOS name the entry `name` of directory `dir` shows there
// (dosNamesInDirectory); nullopt when it is missing or the directory
// cannot be read.
std::optional<std::string> dosNameInDirectory(const std::string& dir, const std::string& name);

// The host names of the entries of `dir` that the name of alias form
// `part` may stand for: those showing it, else those that may show it.
// More than one is the case findInDirectory refuses.
std::vector<std::string> entriesShowing(const std::string& dir, const std::string& part);

// Drops the kept names.
void forgetDirectoryIndex();

}  // namespace dos
