// ArchiveEvidence: what one archive's processing showed, beyond the
// verdicts of its steps. An intact archive counts as clean only on positive
// evidence: it was tested to the end, the work directory was empty before
// the extraction, every listed file was extracted at its listed size, and
// the scan covered them all. The same record gives the operator the reason
// when an archive is moved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/tree.h"
#include "platform/dos/upload_pin.h"

namespace zebscan {

// The verdicts of the events file. A finding (damaged: the archiver's
// test found errors; possibly infected: the scanner found something) is
// told apart from an archive that could not be looked at (not examined:
// the test gave no result, the scanner wrote no complete report, or the
// examination fell short), which is moved all the same.
inline constexpr char kVerdictClean[] = "clean";
inline constexpr char kVerdictDamaged[] = "damaged";
inline constexpr char kVerdictPossiblyInfected[] = "possibly infected";
inline constexpr char kVerdictNotExamined[] = "not examined";
// The verdict of an archive left for the next run, unjudged.
inline constexpr char kLeftUntouched[] = "left untouched";

// A file the scan report names: found by a signature (`detail` its name)
// or not examined (`detail` why).
struct ReportedFile {
  std::string file;
  std::string detail;
};

// What the scan report shows beyond its verdict line.
struct ScanCoverage {
  bool complete = false;                  // the report ends with its closing line
  long filesScanned = -1;                 // from "Files Scanned:", -1 when absent
  std::string findings;                   // the lines naming a file found or not examined
  std::string engine;                     // what the "Engine:" line names
  std::vector<ReportedFile> found;        // the lines of `findings`, split: files found
  std::vector<ReportedFile> notExamined;  // and files not examined
};

// How the archive at hand is examined.
enum class ExaminedAs {
  kArchive,          // tested, extracted and its files scanned
  kNotAnArchive,     // an upload whose name is not *.zip: its bytes scanned as they are
  kCutShortArchive,  // an upload cut short that may still arrive: its bytes scanned
};

// What the pin of the upload, before the test, showed.
enum class PinState {
  kPinned,
  kUnreadable,        // no pin: the file could not be read (nothing of it is clean)
  kChangedWhileRead,  // its size or times moved while its bytes were read
  kHeldForWriting,    // another process holds it open for writing
  kSettling,          // modified within the settling time (a night's run)
};

// The upload against its pin once the verdict was acted on.
enum class PinNow {
  kNotCompared,
  kSame,     // the same file with the same bytes
  kChanged,  // another file, or other bytes: the verdict is void
  kGone,     // no file of the name any more
  kMoved,    // moved to quarantine (the copy held the examined bytes)
};

// The scanner's verdict as the scan stage read it.
struct ScanResult {
  bool reported = false;       // the report held a verdict line
  bool countInfected = false;  // its count of possibly infected files is above zero
  ScanCoverage coverage;
};

struct ArchiveEvidence {
  // The file and bytes this examination applies to, pinned before the
  // test; none when the upload could not be read (then nothing of it can
  // pass as clean either).
  std::optional<dos::UploadPin> pin;
  // The upload was another file or held other bytes when the verdict was
  // to be acted on: the verdict is void.
  bool changed = false;
  PinState pinState = PinState::kUnreadable;
  int settleSeconds = 0;  // the settling time the pin was judged by
  ExaminedAs examinedAs = ExaminedAs::kArchive;
  int examination = 1;              // the first examination, or the second after a change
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
  std::optional<dos::TreeSummary> extracted;  // the work directory after the extraction
  std::optional<ScanResult> scan;             // once the scanner's report was read
  PinNow pinNow = PinNow::kNotCompared;

  // The outcome, for the events file.
  std::string verdict;                    // one of the verdicts above; empty: clean
  std::string reason;                     // why it was moved
  std::string movedTo;                    // the quarantined copy's host path, once moved
  std::string engine;                     // the scan report's engine line
  std::vector<ReportedFile> found;        // the scan report's files found
  std::vector<ReportedFile> notExamined;  // and those it could not examine
};

}  // namespace zebscan
