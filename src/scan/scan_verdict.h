// The virus scan verdict: SCAN over the work directory, its report
// "zebvscn.1" searched for the "Possibly Infected:" count.
//
// The verdict line is the first report line holding the marker
// "Possibly Infected:" (case-sensitive, anywhere in the line), or the
// report's last line when none does. Its last seven characters, read as a
// number, are the count of possibly infected files: above zero, the archive
// is shown, optionally paused on, logged with the whole report and moved to
// the quarantine directory. A clean archive leaves no trace in the run log.
// Every step runs under the trap in force.
#pragma once

#include <string>
#include <string_view>

#include "src/run/run.h"

namespace zebscan {

// Runs the scanner (scanCommand() of the command catalog), reads its verdict and moves a possibly
// infected archive to quarantine after showing and logging it; deletes the report. Entered and left
// with the home directory current.
void scanWorkDirectory(Run& run);

// Shows and logs the archive at hand as possibly infected (with the pause
// when the configuration asks for it), copies the report at `reportPath`
// into the run log, adds "--> NAME was not examined in full: <shortfall>"
// when `shortfall` is not empty, and moves the archive to quarantine for
// `reason`.
void movePossiblyInfected(Run& run, const std::string& reportPath, std::string_view shortfall,
                          std::string_view reason);

// Records the scanner's verdict line and what its report shows in
// `evidence`, for the verdict (judgeArchive) and the events file.
void noteScanResult(ArchiveEvidence& evidence, const std::string& verdictLine,
                    const ScanCoverage& coverage);

// The marker line of the report, or its last line when none holds the
// marker; empty when the report holds no line or cannot be opened (the
// failed open is the trap's to report).
std::string readScanVerdict(Run& run, const std::string& reportPath);

// Appends the report to the run log, one log line per field read (so a
// report line holding commas gives several log lines).
void copyReportToLog(Run& run, const std::string& reportPath);

// The count field of a verdict line: its last seven characters, or the
// whole line when it is shorter.
std::string_view countField(std::string_view verdictLine);

// Whether the verdict line counts the archive as possibly infected: its
// count field read as a number is greater than zero.
bool possiblyInfected(std::string_view verdictLine);

}  // namespace zebscan
