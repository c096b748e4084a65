// The work area cleanup: four passes that empty and remove the work
// directory, under the general and the silent error trap in turn.
#pragma once

#include <string>

#include "run/run.h"

namespace zebscan {

void cleanWorkArea(Run& run);

// Whether the first normal file matching `pattern` is named `expected`
// (compared in upper case, as "KILLFILE.LST").
bool listFilePresent(const std::string& pattern, const std::string& expected);

// Deletes each file named in the working list `listName`.
void deleteListedFiles(Run& run, const std::string& listName);
// Removes each directory named in the working list `listName`.
void removeListedDirectories(Run& run, const std::string& listName);

}  // namespace zebscan
