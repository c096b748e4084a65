// The archive list "ruzuvi.lst": the target directory's "*.zip" names, one
// a line in ascending order, made by the interpreter's dir and sort.
#pragma once

#include <ctime>

#include "src/run/run.h"

namespace zebscan {

// Lists `targetDir`\*.zip into "ruzuvi.ls0", sorts it into "ruzuvi.lst" and
// deletes "ruzuvi.ls0": three child commands, one after the other. A run
// over one upload lists that one name instead.
void buildArchiveList(Run& run);

// For a run over one upload: sets `run.uploadName` to the DOS name the
// target directory shows the upload under. Raises 53, and sets
// `run.uploadMissing`, when the path given names no file of the target
// directory itself.
void findUpload(Run& run);

// Sets `totalArchives` to the number of field reads "ruzuvi.lst" gives.
void countArchiveList(Run& run);

// Checks that the list names at least as many archives as the target held
// before `listedAt` (so not those that arrived during the listing): a list
// cut short by a full disk would otherwise leave uploads unexamined with
// nothing said. A short list is said on standard error and makes the run
// unfinished.
void checkArchiveListComplete(Run& run, std::time_t listedAt);

}  // namespace zebscan
