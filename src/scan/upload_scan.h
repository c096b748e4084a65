// The scan of an upload as it is, not as a ZIP archive. A board hands its
// upload check every file that arrives, not only archives; and an archive
// whose transfer was cut short may yet be resumed by its uploader. In both
// cases the engine looks at the file's bytes themselves: what it finds is
// moved to quarantine as a possibly infected archive is, what it cannot
// examine is left where it is (never passed as clean), and a file it finds
// nothing in is kept (not an archive) or left for its transfer to resume
// (cut short). Every step runs under the trap in force.
#pragma once

#include <string>
#include <string_view>

#include "src/run/run.h"

namespace zebscan {

enum class UploadKind {
  kNotAnArchive,     // its name is not *.zip
  kCutShortArchive,  // it ends before its end record, and may still arrive
};

// Whether `dosName` is one a night's run takes: "*.ZIP" in any letter case.
bool namesZipArchive(std::string_view dosName);

// Scans the upload at hand as it is (the command catalog's
// uploadScanCommand: an archive cut short as bytes alone, since it cannot
// be opened; the report goes where the work directory's scan puts it),
// acts on the verdict as above, recording it in `run.evidence`, and
// deletes the report. Entered and left with the home directory current.
void scanUploadAsItIs(Run& run, UploadKind kind);

}  // namespace zebscan
