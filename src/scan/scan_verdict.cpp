/*
 * Runs the scanner as a child command, reads back the report it leaves and acts on it.
 * scanWorkDirectory drives the rest: readScanVerdict picks the verdict line, noteScanResult stores
 * it with the parsed coverage in run.evidence, and judgeArchive decides from that evidence whether
 * the archive goes to quarantine, is left for the next run or needs nothing more here. The report
 * is read several times along the way, so it is deleted after the verdict has been acted on.
 */
#include "src/scan/scan_verdict.h"

#include <memory>

#include "platform/dos/directory.h"
#include "platform/dos/tree.h"
#include "platform/scan/report_format.h"
#include "src/integrity/archive_verdict.h"
#include "src/integrity/examined_upload.h"
#include "src/integrity/quarantine.h"
#include "src/run/field_read.h"
#include "src/run/home_layout.h"
#include "src/run/line_read.h"
#include "src/run/number_read.h"
#include "src/run/screen.h"
#include "src/scan/examination.h"
#include "src/scan/operator_pause.h"
#include "src/tools/child_command.h"
#include "src/tools/command_catalog.h"

namespace zebscan {
namespace {

using scan::report_format::kMarker;
constexpr std::size_t kCountFieldLength = scan::report_format::kCountWidth;

}  // namespace

std::string_view countField(std::string_view verdictLine) {
  // This test keeps the subtraction below from wrapping around. "Possibly Infected:      3" has 25
  // characters, so its field starts at index 18. The result points into the caller's line and must
  // not outlive it.
  if (verdictLine.size() <= kCountFieldLength) return verdictLine;
  return verdictLine.substr(verdictLine.size() - kCountFieldLength);
}

bool possiblyInfected(std::string_view verdictLine) {
  return numberRead(countField(verdictLine)) > 0;
}

std::string readScanVerdict(Run& run, const std::string& reportPath) {
  std::unique_ptr<dos::File> report;
  std::string verdictLine;
  bool found = false;
  run.step([&] { report = dos::File::open(reportPath, dos::OpenMode::kInput); });
  // Leaving the loop at the end of the file keeps the line read last in verdictLine, which is how
  // a report without the marker yields its last line. After a failed open the end test stops the
  // loop at once and verdictLine stays empty.
  while (!found && !run.atEnd(report)) {
    run.step([&] { verdictLine = lineRead(openedFile(report)); });
    run.step([&] { found = verdictLine.find(kMarker) != std::string::npos; });
  }
  run.step([&] { closeFile(report); });
  return verdictLine;
}

void copyReportToLog(Run& run, const std::string& reportPath) {
  std::unique_ptr<dos::File> report;
  // Declared outside the loop: when a read fails (a last line of blanks
  // only), the piece before it is written again, as the trap's resume
  // rule has it.
  std::string piece;
  run.step([&] { report = dos::File::open(reportPath, dos::OpenMode::kInput); });
  while (!run.atEnd(report)) {
    run.step([&] { piece = fieldRead(openedFile(report)); });
    run.step([&] { run.writeLogLine({piece}); });
  }
  run.step([&] { closeFile(report); });
}

void movePossiblyInfected(Run& run, const std::string& reportPath, std::string_view shortfall,
                          std::string_view reason) {
  const RunState& s = run.state;
  run.step([&] { moveTo(layout::kFindingLine); });
  run.step([&] {
    printLine({"->ZEBScan has detected that ", s.archiveName, " may be INFECTED !"});
  });
  if (s.pauseFlag == "Y") {
    run.step([&] {
      bell();
      bell();
      bell();
    });
    run.step([&] { printLine({"Hit Enter to Continue On With Scanning"}); });
    run.step([&] { waitForOperator(); });
  }
  run.step([&] { printLine({"-> Moving to ", s.quarantineDir}); });
  run.step([&] { run.writeLogLine({"-->ZEBScan detected a possible virus in ", s.archiveName}); });
  // Copied while the report still exists, and before the shortfall line, so that line follows the
  // report in the log.
  copyReportToLog(run, reportPath);
  if (!shortfall.empty()) {
    run.step([&] {
      run.writeLogLine({"--> ", s.archiveName, " was not examined in full: ", shortfall});
    });
  }
  quarantineArchive(run, kInfectedCopySeparator, reason);
}

void noteScanResult(ArchiveEvidence& evidence, const std::string& verdictLine,
                    const ScanCoverage& coverage) {
  evidence.found = coverage.found;
  evidence.notExamined = coverage.notExamined;
  evidence.engine = coverage.engine;
  evidence.scanUnreported = !coverage.complete;
  // The first value tells a missing report from a count of zero, since possiblyInfected is false
  // for an empty line too.
  evidence.scan = ScanResult{!verdictLine.empty(), possiblyInfected(verdictLine), coverage};
}

void scanWorkDirectory(Run& run) {
  const RunState& s = run.state;
  // What only the upload holds is scanned too (its headers, comments and
  // extra fields: docs/scan.md): the scanner is told the upload through its
  // environment, and its command line names the work directory alone.
  run.step([&] { runChildCommand(scanCommand(), {"ZEBSCAN_SCAN_UPLOAD=" + archivePath(s)}); });
  run.step([&] { clearRows(layout::kFindingRow, layout::kMessageRows - 1); });
  // The command that deletes the report names it without a directory, so the home directory has to
  // be current from here on.
  run.step([&] { dos::changeDirectory(home::kHome); });
  const std::string verdictLine = readScanVerdict(run, std::string(home::kScanReport));
  ArchiveVerdict verdict;
  // The three calls share one step in this order because judgeArchive needs both the tree summary
  // and the scan result: 2 listed files against 0 extracted is a shortfall even when the report
  // counts nothing infected.
  run.step([&] {
    run.evidence.extracted = dos::summarizeTree(home::kWorkDirectory);
    noteScanResult(run.evidence, verdictLine, readScanCoverage(std::string(home::kScanReport)));
    verdict = judgeArchive(run.evidence);
  });
  if (verdict.action == ArchiveAction::kQuarantine) {
    run.evidence.verdict = verdict.word;
    movePossiblyInfected(run, std::string(home::kScanReport), verdict.shortfall, verdict.reason);
  } else if (verdict.action == ArchiveAction::kLeave) {
    leaveForNextRun(run, verdict);
  }
  // Runs for each outcome: a report left behind would be read as the next archive's if that scan
  // wrote none.
  run.step([&] { runChildCommand(scanReportDeleteCommand()); });
  run.step([&] { clearRows(layout::kFindingRow, layout::kMessageRows - 1); });
}

}  // namespace zebscan
