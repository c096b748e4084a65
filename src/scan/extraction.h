// Extraction: the contents listing "filelist.zeb" and the extraction of an
// intact archive into the work directory "\RUZUVI\TEMPDIR".
#pragma once

#include "run/run.h"

namespace zebscan {

// Lists the archive into "filelist.zeb", makes "TEMPDIR", extracts the
// archive there and makes "\RUZUVI" current again.
void extractArchive(Run& run);

}  // namespace zebscan
