// The verdict on one archive: what its evidence (the pin, the integrity
// test, the listing, the extraction, the scan report, the pin against the
// upload once the verdict was acted on) says to do with it, and what a
// run's end does to the exit status.
//
// Pure: the stages gather the evidence into ArchiveEvidence and carry the
// answer out. The rules, in the order they apply:
//   - an upload not yet settled (changed while its pin was read, held open
//     for writing, modified within the settling time) is left for the next
//     run, unjudged;
//   - a verdict reached on a file or bytes the target no longer holds is
//     void: examined again, and left for the next run the second time;
//   - an upload scanned as it is: a file found moves it; a report that
//     cannot show it examined in full leaves it (the run unfinished); a
//     count above zero moves it; one cut short is left for its transfer to
//     resume; otherwise it is kept;
//   - an archive whose test found errors, or gave no result, is moved;
//   - an intact archive is moved unless the scan report counts nothing
//     infected, names no file found or not examined, and shows every
//     listed file extracted at its listed size and scanned;
//   - nothing is kept without a pin: an upload that could not be pinned is
//     left, not examined, and the run unfinished.
#pragma once

#include <string>

#include "src/run/archive_evidence.h"

namespace zebscan {

// How many examinations an upload that changes under them gets.
inline constexpr int kExaminations = 2;

enum class ArchiveAction {
  kKeep,          // it stays in the target directory, clean
  kQuarantine,    // moved to the quarantine directory
  kLeave,         // left in the target directory for the next run
  kExamineAgain,  // the verdict was reached on other bytes: examined once more
};

struct ArchiveVerdict {
  ArchiveAction action = ArchiveAction::kKeep;
  // The events file's verdict: kVerdictClean, kVerdictDamaged,
  // kVerdictPossiblyInfected, kVerdictNotExamined or kLeftUntouched.
  std::string word;
  // kQuarantine: the operator's reason ("damaged: ...").
  // kLeave, kExamineAgain: the run-log line's "<what>" and the "<why>"
  // of standard error ("--> NAME <what>", "NAME (PATH) <what>: <why>").
  std::string reason;
  std::string what;
  std::string why;
  // Not empty: the run did not do all it should and ends with status 2;
  // the reason, said after the archive's name.
  std::string unfinished;
  // The verdict was reached on a file or bytes the target no longer holds.
  bool voided = false;
  // kQuarantine of an intact archive: why it was not examined in full,
  // for the run log ("--> NAME was not examined in full: ...").
  std::string shortfall;
};

ArchiveVerdict judgeArchive(const ArchiveEvidence& evidence);

// Empty when `evidence` shows that every listed file was extracted at its
// listed size (`evidence.extracted`) and scanned (`coverage`); otherwise
// the reason, in plain words.
std::string incompleteExamination(const ArchiveEvidence& evidence, const ScanCoverage& coverage);

// How a run ended, for its exit status.
enum class RunEnd {
  kFinished,   // the loop over the archives ran to its end (or the engine was lost)
  kFatalStop,  // the fatal error report
  kSignal,     // a stop signal
};

struct RunOutcome {
  RunEnd end = RunEnd::kFinished;
  int signal = 0;                  // kSignal
  bool overOneUpload = false;      // zebscan --upload
  bool uploadNotExamined = false;  // kFatalStop: the upload was missing or its turn never came
  bool unfinished = false;         // a reason was noted (Run::unfinished)
  long archivesProcessed = 0;
  std::string verdict;  // of the run's last archive (the upload's)
  bool moved = false;   // the run's last archive was moved to quarantine
};

// 0 all was done (an upload: examined and kept), 1 the upload was moved
// to quarantine, 2 something was left undone (an upload not examined, or
// not moved), 255 the fatal error report, 128 plus the signal number for
// a stop signal.
int exitStatus(const RunOutcome& outcome);

}  // namespace zebscan
