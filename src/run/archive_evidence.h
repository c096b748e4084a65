// ArchiveEvidence: what one archive's processing showed, beyond the
// verdicts of its steps. An intact archive counts as clean only on positive
// evidence: it was tested to the end, the work directory was empty before
// the extraction, every listed file was extracted at its listed size, and
// the scan covered them all. The same record gives the operator the reason
// when an archive is moved.
#pragma once

#include <cstdint>
#include <string>

namespace zebscan {

struct ArchiveEvidence {
  std::string testProblems;         // the integrity test's marker lines
  bool testCompleted = false;       // its output ended with the closing line
  bool workDirectoryEmpty = false;  // just before the extraction
  bool extractionRan = false;
  bool listingComplete = false;   // both rule lines of the contents listing read
  long listedFiles = 0;           // file entries of the contents listing
  std::uint64_t listedBytes = 0;  // their total length
  // The scanner ran and left no complete report: it may have lost its
  // engine, which the run then checks.
  bool scanUnreported = false;

  // The outcome, for the events file.
  std::string verdict;   // "clean", "damaged" or "possibly infected"
  std::string reason;    // why it was moved
  std::string movedTo;   // the quarantined copy's host path, once moved
  std::string engine;    // the scan report's engine line
  std::string findings;  // the scan report's lines naming a file
};

}  // namespace zebscan
