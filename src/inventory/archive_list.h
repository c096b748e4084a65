// The archive list "ruzuvi.lst": the target directory's "*.zip" names, one
// a line in ascending order, made by the interpreter's dir and sort.
#pragma once

#include "src/run/run.h"

namespace zebscan {

// Lists `targetDir`\*.zip into "ruzuvi.ls0", sorts it into "ruzuvi.lst" and
// deletes "ruzuvi.ls0": three child commands, one after the other.
void buildArchiveList(Run& run);

// Sets `totalArchives` to the number of field reads "ruzuvi.lst" gives.
void countArchiveList(Run& run);

}  // namespace zebscan
