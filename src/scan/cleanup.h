// The work area cleanup: four passes that empty and remove the work
// directory "\RUZUVI\TEMPDIR", under the general and the silent error trap
// in turn.
//
//   1. kill-file pass (general): the files "killfile.lst" names;
//   2. remaining-files pass (silent): every file "dir/b /a:-d /s" finds
//      below the work directory;
//   3. kill-directory pass (general): the directories "killdir.lst" names;
//   4. directory pass (silent): every directory "dir/b /a:d /s" finds below
//      the home directory, which takes the work directory itself once it is
//      empty.
// Every list is sorted in descending order first, so that a path inside a
// directory comes before the directory. Both kill lists are deleted after
// their passes.
//
// The paths come from archive entry names and from directory listings, so
// each is confined (scan/path_confinement.h): after "." and ".." are
// resolved, a path of the first three passes is acted on only below the
// work directory, one of the directory pass only below the home directory.
// Any other path is left alone without an error.
#pragma once

#include <string>
#include <string_view>

#include "src/run/home_layout.h"
#include "src/run/run.h"
#include "src/scan/path_confinement.h"

namespace zebscan {

// Entered and left with the home directory current and the general error
// trap in force.
void cleanWorkArea(Run& run);

// Whether the first normal file matching `pattern` is named `expected`
// (compared in upper case, as "KILLFILE.LST"). Raises no error.
bool listFilePresent(std::string_view pattern, std::string_view expected);

// Deletes each file named in the working list `listName` that lies below
// `area`: one field read and one direct deletion (53 missing, 75
// read-only) per line, each a step under the trap in force.
void deleteListedFiles(Run& run, std::string_view listName,
                       std::string_view area = home::kWorkDirectory);

// Removes each directory named in the working list `listName` that lies
// below `area` (or is `area`, with Confinement::kAreaOrBelow): 75 not
// empty, 76 missing, one step each.
void removeListedDirectories(Run& run, std::string_view listName,
                             std::string_view area = home::kWorkDirectory,
                             Confinement confinement = Confinement::kBelow);

}  // namespace zebscan
