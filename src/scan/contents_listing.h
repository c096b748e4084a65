// The contents listing parser: entry lines cut into nine fields, long names
// corrected as the archiver shortens them, and the kill lists written.
//
// The listing "filelist.zeb" is read with the field read. Lines before the
// first rule line and after the second are read and ignored; every line in
// between is an entry line. For each entry line row 11 is blanked, the
// name correction is applied (its "->" line goes to the run log), a
// directory entry gains a line in "\ruzuvi\killdir.lst" (opened for
// appending and closed again for that line) and a file entry a line in
// "killfile.lst" (emptied at the start and open over the parse).
//
// Every open, read or write runs as one step under the trap in force.
// When the listing cannot be opened the parse ends at once, after closing
// the kill-file list, which then stays empty.
#pragma once

#include "src/run/run.h"
#include "src/scan/entry_fields.h"

namespace zebscan {

// Parses the listing with the run-wide entry fields (`entryFields`, fields
// 1 to 8 of the last entry line of the run). Entered and left with the home directory
// current; on return both files are closed and "\ruzuvi" is current.
void parseContentsListing(Run& run);

}  // namespace zebscan
