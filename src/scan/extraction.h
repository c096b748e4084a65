// Extraction: the contents listing "filelist.zeb" and the extraction of an
// intact archive into the work directory "\RUZUVI\TEMPDIR".
//
// The listing is taken with the home directory current, before the work
// directory exists; the extraction runs with the work directory current,
// so that the archiver writes below it. Both read the archive where it
// lies in the target directory. The stage writes nothing to the run log
// itself; every step runs under the trap in force.
#pragma once

#include "src/run/run.h"

namespace zebscan {

// Lists the archive into "filelist.zeb", makes "TEMPDIR", extracts the
// archive there and makes "\RUZUVI" current again. A "TEMPDIR" left over
// from an earlier archive (75 on making it) is used, emptied first: what an
// earlier archive or an interrupted run left there must never be scanned in
// this archive's place. When the work directory cannot be made current or
// cannot be emptied, the extraction is left out for this archive (it must
// never write into the home directory), and the evidence says so.
void extractArchive(Run& run);

// Whether the current directory is the work directory "\RUZUVI\TEMPDIR"
// of the current drive.
bool inWorkDirectory();

}  // namespace zebscan
