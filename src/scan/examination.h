// The scan report read for what it shows beyond its verdict line: whether
// it ended, how many files were scanned, the files found or not examined,
// and the engine. The verdict on them is judgeArchive's
// (src/integrity/archive_verdict.h).
#pragma once

#include <string>

#include "src/run/archive_evidence.h"

namespace zebscan {

// Reads the report at `reportPath` (a DOS path). Raises nothing: a report
// that cannot be read gives an incomplete coverage.
ScanCoverage readScanCoverage(const std::string& reportPath);

}  // namespace zebscan
