// Finding what a scan target names.
//
// A target is a DOS path resolved through the drive map: a file pattern
// ("\ruzuvi\tempdir\*.*", the pattern applying to the last component
// only), a directory (meaning all of its files) or a single file. With
// subdirectories every directory below is searched too, with the same
// pattern, in listing order. Nothing is opened here and symbolic links
// are never followed: a link is listed like a file, and whether something
// can be scanned is decided when it is examined (file_check.h). Hidden
// files are included: the scan must cover everything the archive held.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace scan {

struct FoundFile {
  std::string dosName;   // "C:\RUZUVI\TEMPDIR\SUB\A.COM": the name shown in the report
  std::string hostPath;  // where it is on the host
  // A directory that could not be listed; its contents stay unknown.
  bool unlistedDirectory = false;
  std::string listError;  // why, for an unlisted directory
};

// The target does not exist (missing directory, or a name without
// wildcards that matches nothing).
class TargetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Everything `target` names, subdirectories included when asked. A
// directory below the target that cannot be listed is returned as an
// unlisted directory, never skipped. Throws TargetError for a target
// that does not exist and dos::DosError (76) for an unmapped drive.
std::vector<FoundFile> findFiles(std::string_view target, bool subdirectories);

}  // namespace scan
