// The virus scan verdict: SCAN over the work directory, its report
// "zebvscn.1" searched for the "Possibly Infected:" count.
#pragma once

#include <string>

#include "run/run.h"

namespace zebscan {

// Runs the scanner, reads its verdict and moves a possibly infected
// archive to quarantine after showing and logging it.
void scanWorkDirectory(Run& run);

// The marker line of the report, or its last line when none holds the
// marker; empty when the report holds no line.
std::string readScanVerdict(Run& run, const std::string& reportPath);

// Appends the report to the run log, one field read per line.
void copyReportToLog(Run& run, const std::string& reportPath);

}  // namespace zebscan
