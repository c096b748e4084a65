#include "src/scan/upload_scan.h"

#include "platform/dos/ascii_case.h"
#include "src/integrity/archive_verdict.h"
#include "src/integrity/examined_upload.h"
#include "src/run/screen.h"
#include "src/scan/examination.h"
#include "src/scan/scan_verdict.h"
#include "src/tools/child_command.h"

namespace zebscan {
namespace {

constexpr char kReport[] = "zebvscn.1";

}  // namespace

bool namesZipArchive(std::string_view dosName) {
  return dosName.size() > 4 && dos::asciiUpper(dosName.substr(dosName.size() - 4)) == ".ZIP";
}

std::string uploadScanCommand(const RunState& s, UploadKind kind) {
  return "scan " + quoted(s.targetDir) + "\\" + quoted(s.archiveName) +
         (kind == UploadKind::kCutShortArchive ? " /bytes" : "") +
         " /nomem /report \\ruzuvi\\zebvscn.1 > nul";
}

void scanUploadAsItIs(Run& run, UploadKind kind) {
  const RunState& s = run.state;
  run.evidence.examinedAs = kind == UploadKind::kCutShortArchive ? ExaminedAs::kCutShortArchive
                                                                 : ExaminedAs::kNotAnArchive;
  run.step([&] { printLine({"ZEBScan is scanning ", s.archiveName, " as it is.."}); });
  run.step([&] { runChildCommand(uploadScanCommand(s, kind)); });
  const std::string verdictLine = readScanVerdict(run, kReport);
  noteScanResult(run.evidence, verdictLine, readScanCoverage(kReport));
  const ArchiveVerdict verdict = judgeArchive(run.evidence);
  if (verdict.action == ArchiveAction::kQuarantine) {
    run.evidence.verdict = verdict.word;
    movePossiblyInfected(run, kReport, {}, verdict.reason);
  } else if (verdict.action == ArchiveAction::kLeave) {
    leaveForNextRun(run, verdict);
  }
  run.step([&] { runChildCommand("del zebvscn.1 > nul"); });
  run.step([&] { clearRows(layout::kFindingRow, layout::kMessageRows - 1); });
}

}  // namespace zebscan
