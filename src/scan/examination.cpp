#include "src/scan/examination.h"

#include <memory>

#include "platform/dos/file.h"
#include "platform/scan/report_format.h"
#include "src/run/number_read.h"
#include "src/run/run_error.h"

namespace zebscan {
namespace {

using scan::report_format::kClosingLine;
using scan::report_format::kEngineLabel;
using scan::report_format::kFound;
using scan::report_format::kNotExamined;
using scan::report_format::kScannedLabel;

}  // namespace

ScanCoverage readScanCoverage(const std::string& reportPath) {
  ScanCoverage coverage;
  std::string text;
  try {
    std::unique_ptr<dos::File> report = dos::File::open(reportPath, dos::OpenMode::kInput);
    text = report->readAt(0, static_cast<std::size_t>(report->length()));
  } catch (const RunError&) {
    return coverage;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    if (line.starts_with(kScannedLabel)) {
      coverage.filesScanned = static_cast<long>(numberRead(line.substr(kScannedLabel.size())));
    } else if (line.starts_with(kEngineLabel)) {
      coverage.engine = std::string(line.substr(kEngineLabel.size()));
    } else if (line == kClosingLine) {
      coverage.complete = true;
    } else if (const std::size_t found = line.find(kFound); found != std::string_view::npos) {
      coverage.findings.append(coverage.findings.empty() ? "" : "; ").append(line);
      coverage.found.push_back(
          {std::string(line.substr(0, found)), std::string(line.substr(found + kFound.size()))});
    } else if (const std::size_t not_examined = line.find(kNotExamined);
               not_examined != std::string_view::npos) {
      coverage.findings.append(coverage.findings.empty() ? "" : "; ").append(line);
      coverage.notExamined.push_back(
          {std::string(line.substr(0, not_examined)),
           std::string(line.substr(not_examined + kNotExamined.size()))});
    }
    start = end + 2;
  }
  return coverage;
}

}  // namespace zebscan
