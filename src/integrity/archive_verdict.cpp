/*
 * Turns the evidence on one upload into a verdict, and the outcome of a run into its exit status,
 * without touching a file or keeping state. judgeArchive asks its rules in a fixed order: the
 * early ones return an empty optional to pass the upload on, and the first that answers ends the
 * chain. What is left goes to judgeAsItIs, for an upload scanned whole, or to scanVerdict, which
 * has incompleteExamination compare listing, extraction and scan. Both reach a clean verdict only
 * through keepIfPinned.
 */
#include "src/integrity/archive_verdict.h"

namespace zebscan {
namespace {

// Leaves `unfinished` empty, so the verdict to move an archive does not by itself mark the run
// unfinished.
ArchiveVerdict quarantine(const char* word, std::string reason, std::string shortfall = {}) {
  ArchiveVerdict v;
  v.action = ArchiveAction::kQuarantine;
  v.word = word;
  v.reason = std::move(reason);
  v.shortfall = std::move(shortfall);
  return v;
}

ArchiveVerdict leave(const char* word, std::string what, std::string why,
                     std::string unfinished = {}) {
  ArchiveVerdict v;
  v.action = ArchiveAction::kLeave;
  v.word = word;
  // Joined before the two moves below, which leave `what` and `why` with unspecified contents.
  v.reason = what + ": " + why;
  v.what = std::move(what);
  v.why = std::move(why);
  v.unfinished = std::move(unfinished);
  return v;
}

// Sets no action: a new ArchiveVerdict starts as kKeep, so changing that default in the header
// would change this verdict.
ArchiveVerdict keep() {
  ArchiveVerdict v;
  v.word = kVerdictClean;
  return v;
}

// count(1, "file") gives "1 file"; 0 and 2 give "0 files" and "2 files".
std::string count(long n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

// An upload not yet settled is not judged at all.
std::optional<ArchiveVerdict> notSettled(const ArchiveEvidence& e) {
  std::string why;
  switch (e.pinState) {
    case PinState::kChangedWhileRead:
      why = "it changed while it was read";
      break;
    case PinState::kHeldForWriting:
      why = "another process holds it open for writing";
      break;
    case PinState::kSettling:
      why = "it was modified less than " + std::to_string(e.settleSeconds) +
            " seconds ago (ZEBSCAN_SETTLE_SECONDS)";
      break;
    // An unreadable pin passes too: the test or the scan can still move the upload, and
    // keepIfPinned refuses it a clean verdict at the end.
    case PinState::kPinned:
    case PinState::kUnreadable:
      return std::nullopt;
  }
  // No `unfinished` text: a night's run may leave such an upload and still end with 0, while
  // exitStatus gives a single upload 2 from the word alone.
  return leave(kLeftUntouched, "is still being written and was left for the next run", why);
}

// The verdict against the pin: one reached on other bytes is void.
std::optional<ArchiveVerdict> voided(const ArchiveEvidence& e) {
  // kGone lets the verdict stand just as kSame does.
  if (e.pinNow != PinNow::kChanged) return std::nullopt;
  ArchiveVerdict v;
  // Bounds the repeats: with kExaminations at 2, examination 1 asks for another and examination 2
  // leaves the upload.
  if (e.examination < kExaminations) {
    v.action = ArchiveAction::kExamineAgain;
    v.what = "changed while it was examined and is examined again";
    v.why = "its file or its bytes are not those the verdict was reached on";
  } else {
    v = leave(kLeftUntouched, "changed while it was examined and was left for the next run",
              "its file or its bytes changed again while it was examined",
              "changed while it was examined");
  }
  v.voided = true;
  return v;
}

// Nothing is clean without a pin: the bytes a verdict was reached on are
// not known.
ArchiveVerdict keepIfPinned(const ArchiveEvidence& e) {
  if (e.pinState == PinState::kPinned) return keep();
  return leave(kVerdictNotExamined, "could not be examined and was left in the target directory",
               "its file could not be read before the examination, so no verdict applies to it",
               "could not be examined");
}

// Why the report does not show the upload examined in full; empty when it
// does.
std::string unexamined(const ScanResult& scan) {
  const ScanCoverage& coverage = scan.coverage;
  // Asked first, since the coverage of a report that was not written tells nothing. A named file
  // comes before the cut-short check because it is the more exact reason.
  if (!scan.reported) return "the scanner wrote no report";
  if (!coverage.notExamined.empty()) return coverage.findings;
  if (!coverage.complete) return "the scan report is cut short (the scanner did not finish)";
  if (coverage.filesScanned < 1) return "the scanner examined no file";
  return {};
}

ArchiveVerdict judgeAsItIs(const ArchiveEvidence& e) {
  if (!e.scan) {
    return leave(kVerdictNotExamined, "could not be examined and was left in the target directory",
                 "the scanner wrote no report", "could not be examined");
  }
  const ScanCoverage& coverage = e.scan->coverage;
  // Comes before the check for completeness, so a file found in a report cut short still moves the
  // upload.
  if (!coverage.found.empty()) {
    return quarantine(kVerdictPossiblyInfected, "possible virus: " + coverage.findings);
  }
  if (const std::string why = unexamined(*e.scan); !why.empty()) {
    return leave(kVerdictNotExamined, "could not be examined and was left in the target directory",
                 why, "could not be examined");
  }
  if (e.scan->countInfected) {
    return quarantine(kVerdictPossiblyInfected, "possible virus: the scan report says so");
  }
  // Stands before keepIfPinned, so that a scan without findings does not make a partial upload
  // clean.
  if (e.examinedAs == ExaminedAs::kCutShortArchive) {
    return leave(kLeftUntouched, "is incomplete and was left for its transfer to resume",
                 "it ends before its end record (" + e.testProblems + ") and changed less than " +
                     std::to_string(e.settleSeconds) +
                     " seconds ago (ZEBSCAN_SETTLE_SECONDS); a scan of its bytes found "
                     "nothing, and a night's run judges it once it has settled");
  }
  return keepIfPinned(e);
}

// The test: errors found, or no result at all, move the archive.
std::optional<ArchiveVerdict> testVerdict(const ArchiveEvidence& e) {
  // Errors count even when the test did not run to its end, so they are looked at before
  // testCompleted.
  if (!e.testProblems.empty()) return quarantine(kVerdictDamaged, "damaged: " + e.testProblems);
  if (e.testCompleted) return std::nullopt;
  return quarantine(kVerdictNotExamined,
                    "not tested: the archiver's test gave no result (missing, or stopped before "
                    "its end)");
}

// Clean only on positive evidence: a report that could not be read, holds
// no line, counts or names a file, or does not cover every listed file,
// and an extraction that did not write them all, show that something was
// not looked at or was found.
ArchiveVerdict scanVerdict(const ArchiveEvidence& e) {
  const ScanResult scan = e.scan.value_or(ScanResult{});
  const ScanCoverage& coverage = scan.coverage;
  const bool named = !coverage.found.empty() || !coverage.notExamined.empty();
  std::string shortfall;
  // With infected files counted the archive is moved in any case, so the shortfall is worked out
  // only for a count of zero.
  if (scan.reported && !scan.countInfected) {
    shortfall = incompleteExamination(e, coverage);
    if (shortfall.empty() && !named) return keepIfPinned(e);
  }
  const std::string reason = !coverage.findings.empty() ? "possible virus: " + coverage.findings
                             : !shortfall.empty()       ? "not examined in full: " + shortfall
                             : !scan.reported ? "not examined: the scanner wrote no report"
                                              : "possible virus: the scan report says so";
  // A finding only where the scanner found something: a report that
  // names no file found, or is missing, is an archive not looked at.
  const bool found = !coverage.found.empty() ||
                     (scan.reported && coverage.notExamined.empty() && shortfall.empty());
  // A count above zero with no file named is a finding, as `shortfall` is then empty. With a file
  // listed as not examined, or no report, the word is kVerdictNotExamined unless a file was found.
  return quarantine(found ? kVerdictPossiblyInfected : kVerdictNotExamined, reason, shortfall);
}

}  // namespace

std::string incompleteExamination(const ArchiveEvidence& evidence, const ScanCoverage& coverage) {
  // The checks follow the order of the work, and the first that fails gives the reason: later
  // numbers mean little once an earlier step has failed.
  if (!evidence.workDirectoryEmpty) {
    return "the work directory could not be emptied before the extraction";
  }
  if (!evidence.extractionRan) return "the archive was not extracted";
  if (!evidence.listingComplete) return "the archiver's contents listing is missing or cut short";
  const dos::TreeSummary extracted = evidence.extracted.value_or(dos::TreeSummary{});
  if (!extracted.readable || extracted.otherEntries > 0) {
    return "the work directory holds entries that cannot be scanned (links or special files)";
  }
  // Must be equal: a file too many is as much a mismatch as one missing.
  if (extracted.files != evidence.listedFiles) {
    return count(extracted.files, "file") + " extracted of " +
           count(evidence.listedFiles, "listed file") + " (a full disk or a failed extraction)";
  }
  // Catches a file cut short, which the file count misses: 3 files of 3, but 299 bytes of 300.
  if (extracted.bytes != evidence.listedBytes) {
    return "the extracted files hold " + std::to_string(extracted.bytes) + " bytes, the listing " +
           std::to_string(evidence.listedBytes) + " (a full disk or a failed extraction)";
  }
  if (!coverage.complete || coverage.filesScanned < 0) {
    return "the scan report is missing or cut short (the scanner did not finish)";
  }
  // More files than listed is accepted: 5 scanned of 3 listed passes.
  if (coverage.filesScanned < evidence.listedFiles) {
    return "the scanner examined " + count(coverage.filesScanned, "file") + " of " +
           std::to_string(evidence.listedFiles);
  }
  return {};
}

ArchiveVerdict judgeArchive(const ArchiveEvidence& e) {
  if (std::optional<ArchiveVerdict> v = notSettled(e)) return *v;
  // Goes before the rules on content, so a finding reached on bytes since replaced leads to a new
  // examination and not to a move.
  if (std::optional<ArchiveVerdict> v = voided(e)) return *v;
  if (e.examinedAs != ExaminedAs::kArchive) return judgeAsItIs(e);
  if (std::optional<ArchiveVerdict> v = testVerdict(e)) return *v;
  return scanVerdict(e);
}

int exitStatus(const RunOutcome& o) {
  constexpr int kUploadMoved = 1;
  constexpr int kUnfinished = 2;
  constexpr int kFatal = 255;
  switch (o.end) {
    case RunEnd::kSignal:
      return 128 + o.signal;
    case RunEnd::kFatalStop:
      // A fatal stop that kept the upload from being examined ends with 2 instead of 255.
      return o.uploadNotExamined ? kUnfinished : kFatal;
    case RunEnd::kFinished:
      break;
  }
  // Outranks the move: an upload both moved and marked unfinished ends with 2.
  if (o.unfinished) return kUnfinished;
  // A night's run ends with 0 here even if it moved archives; the checks below apply to a single
  // upload.
  if (!o.overOneUpload) return 0;
  if (o.archivesProcessed == 0 || o.verdict == kLeftUntouched) return kUnfinished;
  return o.moved ? kUploadMoved : 0;
}

}  // namespace zebscan
