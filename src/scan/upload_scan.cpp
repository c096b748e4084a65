/*
 * Scans an upload's own bytes rather than its extracted files, then acts on the report with the
 * functions the work directory's scan uses. scanUploadAsItIs fills run.evidence, lets judgeArchive
 * decide, and deletes the report after a quarantine has copied it to the log.
 */
#include "src/scan/upload_scan.h"

#include "platform/dos/ascii_case.h"
#include "src/integrity/archive_verdict.h"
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

}  // namespace

// The length test demands at least one character before the extension and keeps the substr start
// from wrapping: "a.zip" passes, ".ZIP" alone does not.
bool namesZipArchive(std::string_view dosName) {
  return dosName.size() > 4 && dos::asciiUpper(dosName.substr(dosName.size() - 4)) == ".ZIP";
}

void scanUploadAsItIs(Run& run, UploadKind kind) {
  const RunState& s = run.state;
  run.evidence.examinedAs = kind == UploadKind::kCutShortArchive ? ExaminedAs::kCutShortArchive
                                                                 : ExaminedAs::kNotAnArchive;
  run.step([&] { printLine({"ZEBScan is scanning ", s.archiveName, " as it is.."}); });
  run.step([&] {
    runChildCommand(uploadScanCommand(archiveArgument(s.targetDir, s.archiveName), scanOf(kind)));
  });
  const std::string report(home::kScanReport);
  const std::string verdictLine = readScanVerdict(run, report);
  noteScanResult(run.evidence, verdictLine, readScanCoverage(report));
  const ArchiveVerdict verdict = judgeArchive(run.evidence);
  if (verdict.action == ArchiveAction::kQuarantine) {
    run.evidence.verdict = verdict.word;
    // Nothing was extracted that could fall short of a listing, so the shortfall is empty and its
    // log line is left out.
    movePossiblyInfected(run, report, {}, verdict.reason);
  } else if (verdict.action == ArchiveAction::kLeave) {
    leaveForNextRun(run, verdict);
  }
  run.step([&] { runChildCommand(scanReportDeleteCommand()); });
  run.step([&] { clearRows(layout::kFindingRow, layout::kMessageRows - 1); });
}

}  // namespace zebscan
