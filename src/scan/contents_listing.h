// The contents listing parser: entry lines cut into nine fields, long names
// corrected as the archiver shortens them, and the kill lists written.
#pragma once

#include "run/run.h"

namespace zebscan {

// Reads "filelist.zeb", logs each corrected name and writes "killfile.lst"
// (file entries) and appends to "killdir.lst" (directory entries).
void parseContentsListing(Run& run);

}  // namespace zebscan
