// Copying one host file without ever replacing a file and without leaving
// a partial one behind.
//
// The bytes go to a new temporary file (O_EXCL, named with the platform's
// partial-copy prefix, dos/partial_copies.h) in the destination directory,
// held under an exclusive flock while it is written, flushed to the disk,
// and then renamed to the destination name with RENAME_NOREPLACE. When that
// name is taken by a file with other bytes the copy takes the next free
// name NAME.1, NAME.2, ... (at most kMostOtherNames of them); when it
// already holds the same bytes the copy is done. A copy killed by SIGTERM,
// SIGINT or SIGHUP removes its temporary file and exits with 128 plus the
// signal number; one killed outright leaves a temporary file that nobody
// holds, which the next copy into that directory removes.
#pragma once

#include <string>

namespace zebcmd {

inline constexpr int kMostOtherNames = 1000;

enum class CopyOutcome {
  kCopied,
  kSourceUnreadable,  // the source cannot be opened or read
  kSourceNotFile,     // the source is a link, FIFO, socket or device
  kOntoItself,        // the destination is the source file itself
  kDiskFull,
  kLocked,       // another process holds the source locked
  kNoFreeName,   // NAME and NAME.1 to NAME.1000 all hold other files
  kWriteFailed,  // any other failure on the destination side
};

// Copies `sourceHost` to `destinationHost`, whose directory is
// `destinationDirectory`, as above. Only a regular file is copied, opened
// without blocking and without following a link. The copy gets the
// source's modification time, as DOS copy keeps it, and the permissions of
// a newly made file. `placedAt`, when given, receives the host path that
// holds the copy.
CopyOutcome copyHostFile(const std::string& sourceHost, const std::string& destinationHost,
                         const std::string& destinationDirectory, std::string* placedAt = nullptr);

// The message for an outcome other than kCopied ("Access denied", ...).
std::string copyOutcomeMessage(CopyOutcome outcome);

}  // namespace zebcmd
