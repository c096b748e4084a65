// Copying one host file so that the destination name only ever shows a
// complete copy: the bytes go to a temporary hidden file in the
// destination directory, are flushed to the disk, and the temporary file
// is then renamed over the destination name. An interrupted copy leaves
// the destination as it was (at worst a temporary ".zebcmd-copy-*" file).
#pragma once

#include <string>

namespace zebcmd {

enum class CopyOutcome {
  kCopied,
  kSourceUnreadable,  // the source cannot be opened or read
  kOntoItself,        // the destination is the source file itself
  kDestinationReadOnly,
  kDiskFull,
  kLocked,       // another process holds the source or the destination locked
  kWriteFailed,  // any other failure on the destination side
};

// Copies `sourceHost` to `destinationHost`, whose directory is
// `destinationDirectory`. An existing destination file is replaced; a
// read-only one (no owner write permission, checked also as root) is not.
// The copy gets the source's modification time, as DOS copy keeps it, and
// the permissions of a newly made file. Nothing is left behind on failure.
CopyOutcome copyHostFile(const std::string& sourceHost, const std::string& destinationHost,
                         const std::string& destinationDirectory);

// The message for an outcome other than kCopied ("Access denied", ...).
std::string copyOutcomeMessage(CopyOutcome outcome);

}  // namespace zebcmd
