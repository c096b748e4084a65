#include "src/scan/scan_verdict.h"

#include <memory>

#include "platform/dos/directory.h"
#include "platform/dos/tree.h"
#include "platform/scan/report_format.h"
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
  copyReportToLog(run, reportPath);
  if (!shortfall.empty()) {
    run.step([&] {
      run.writeLogLine({"--> ", s.archiveName, " was not examined in full: ", shortfall});
    });
  }
  quarantineArchive(run, kInfectedCopySeparator, reason);
}

void scanWorkDirectory(Run& run) {
  const RunState& s = run.state;
  std::string verdictLine;
  bool infected = false;
  std::string shortfall;  // why the archive was not examined in full
  std::string findings;
  // What only the upload holds is scanned too (its headers, comments and
  // extra fields: docs/scan.md): the scanner is told the upload through its
  // environment, and its command line names the work directory alone.
  run.step([&] { runChildCommand(scanCommand(), {"ZEBSCAN_SCAN_UPLOAD=" + archivePath(s)}); });
  run.step([&] { clearRows(layout::kFindingRow, layout::kMessageRows - 1); });
  run.step([&] { dos::changeDirectory(home::kHome); });
  verdictLine = readScanVerdict(run, std::string(home::kScanReport));
  // Clean only on positive evidence: a report that could not be read, holds
  // no line, or does not cover every listed file, and an extraction that
  // did not write them all, show that something was not looked at.
  run.step([&] {
    const ScanCoverage coverage = readScanCoverage(std::string(home::kScanReport));
    findings = coverage.findings;
    run.evidence.found = coverage.found;
    run.evidence.notExamined = coverage.notExamined;
    run.evidence.engine = coverage.engine;
    run.evidence.scanUnreported = !coverage.complete;
    infected = verdictLine.empty() || possiblyInfected(verdictLine);
    if (!infected) {
      shortfall =
          incompleteExamination(run.evidence, dos::summarizeTree(home::kWorkDirectory), coverage);
      infected = !shortfall.empty();
    }
  });
  if (infected) {
    const std::string reason = !findings.empty()     ? "possible virus: " + findings
                               : !shortfall.empty()  ? "not examined in full: " + shortfall
                               : verdictLine.empty() ? "not examined: the scanner wrote no report"
                                                     : "possible virus: the scan report says so";
    // A finding only where the scanner found something: a report that
    // names no file found, or is missing, is an archive not looked at.
    const bool found =
        !run.evidence.found.empty() ||
        (!verdictLine.empty() && run.evidence.notExamined.empty() && shortfall.empty());
    run.evidence.verdict = found ? kVerdictPossiblyInfected : kVerdictNotExamined;
    movePossiblyInfected(run, std::string(home::kScanReport), shortfall, reason);
  }
  run.step([&] { runChildCommand(scanReportDeleteCommand()); });
  run.step([&] { clearRows(layout::kFindingRow, layout::kMessageRows - 1); });
}

}  // namespace zebscan
