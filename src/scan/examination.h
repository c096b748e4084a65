// The examination check: whether an intact archive was looked at in full.
//
// The scanner's verdict alone cannot tell a clean archive from one that
// was never looked at: an extraction cut short by a full disk, a work
// directory that could not be emptied, or a scan that stopped early all
// leave a report without findings. So an archive counts as clean only when
// the evidence shows the whole of it was scanned.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/tree.h"
#include "src/run/archive_evidence.h"

namespace zebscan {

// What the scan report shows beyond its verdict line.
struct ScanCoverage {
  bool complete = false;                  // the report ends with its closing line
  long filesScanned = -1;                 // from "Files Scanned:", -1 when absent
  std::string findings;                   // the lines naming a file found or not examined
  std::string engine;                     // what the "Engine:" line names
  std::vector<ReportedFile> found;        // the lines of `findings`, split: files found
  std::vector<ReportedFile> notExamined;  // and files not examined
};

// Reads the report at `reportPath` (a DOS path). Raises nothing: a report
// that cannot be read gives an incomplete coverage.
ScanCoverage readScanCoverage(const std::string& reportPath);

// Empty when `evidence`, the files found in the work directory
// (`extracted`) and `coverage` show that every listed file was extracted
// at its listed size and scanned; otherwise the reason, in plain words.
std::string incompleteExamination(const ArchiveEvidence& evidence,
                                  const dos::TreeSummary& extracted, const ScanCoverage& coverage);

}  // namespace zebscan
