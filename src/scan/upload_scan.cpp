#include "src/scan/upload_scan.h"

#include "platform/dos/ascii_case.h"
#include "platform/dos/upload_pin.h"
#include "src/integrity/examined_upload.h"
#include "src/run/home_layout.h"
#include "src/run/screen.h"
#include "src/scan/examination.h"
#include "src/scan/scan_verdict.h"
#include "src/tools/child_command.h"
#include "src/tools/command_catalog.h"

namespace zebscan {
namespace {

// An archive cut short is scanned as bytes alone: it cannot be opened, and
// its bytes are what there is to look at.
UploadScan scanOf(UploadKind kind) {
  return kind == UploadKind::kCutShortArchive ? UploadScan::kBytesOnly : UploadScan::kAsItIs;
}

// Why the report does not show the upload examined in full; empty when it
// does.
std::string unexamined(const std::string& verdictLine, const ScanCoverage& coverage) {
  if (verdictLine.empty()) return "the scanner wrote no report";
  if (!coverage.notExamined.empty()) return coverage.findings;
  if (!coverage.complete) return "the scan report is cut short (the scanner did not finish)";
  if (coverage.filesScanned < 1) return "the scanner examined no file";
  return {};
}

}  // namespace

bool namesZipArchive(std::string_view dosName) {
  return dosName.size() > 4 && dos::asciiUpper(dosName.substr(dosName.size() - 4)) == ".ZIP";
}

void scanUploadAsItIs(Run& run, UploadKind kind) {
  const RunState& s = run.state;
  run.step([&] { printLine({"ZEBScan is scanning ", s.archiveName, " as it is.."}); });
  run.step([&] {
    runChildCommand(uploadScanCommand(archiveArgument(s.targetDir, s.archiveName), scanOf(kind)));
  });
  const std::string report(home::kScanReport);
  const std::string verdictLine = readScanVerdict(run, report);
  const ScanCoverage coverage = readScanCoverage(report);
  run.evidence.found = coverage.found;
  run.evidence.notExamined = coverage.notExamined;
  run.evidence.engine = coverage.engine;
  run.evidence.scanUnreported = !coverage.complete;
  if (!coverage.found.empty()) {
    run.evidence.verdict = kVerdictPossiblyInfected;
    movePossiblyInfected(run, report, {}, "possible virus: " + coverage.findings);
  } else if (const std::string why = unexamined(verdictLine, coverage); !why.empty()) {
    leaveForNextRun(run, "could not be examined and was left in the target directory", why);
    run.evidence.verdict = kVerdictNotExamined;
    run.noteUnfinished(s.archiveName + " could not be examined");
  } else if (kind == UploadKind::kCutShortArchive) {
    leaveForNextRun(run, "is incomplete and was left for its transfer to resume",
                    "it ends before its end record (" + run.evidence.testProblems +
                        ") and changed less than " + std::to_string(dos::settleSeconds()) +
                        " seconds ago (ZEBSCAN_SETTLE_SECONDS); a scan of its bytes found "
                        "nothing, and a night's run judges it once it has settled");
  }
  run.step([&] { runChildCommand(scanReportDeleteCommand()); });
  run.step([&] { clearRows(layout::kFindingRow, layout::kMessageRows - 1); });
}

}  // namespace zebscan
