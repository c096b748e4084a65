#include "platform/scan/scan_report.h"

#include <cstdio>

#include "platform/dos/file.h"
#include "platform/scan/report_format.h"

namespace scan {
namespace {

using report_format::kCountWidth;
using report_format::kLabelWidth;
using report_format::kMarker;

constexpr std::size_t kLargestCount = 9999999;
static_assert(kCountWidth == 7, "kLargestCount fills the count field");

// A label padded to the marker's width, then the number in seven columns.
std::string countLine(std::string_view label, std::size_t count) {
  if (count > kLargestCount) count = kLargestCount;
  char number[kCountWidth + 1];
  std::snprintf(number, sizeof number, "%7zu", count);
  std::string line(label);
  line.resize(kLabelWidth, ' ');
  return line + number;
}

void addLine(std::string& report, std::string_view line) {
  report += line;
  report += "\r\n";
}

std::string describe(const Finding& finding) {
  const std::string name = reportSafe(finding.file);
  if (finding.verdict.outcome == FileVerdict::Outcome::kFound) {
    return name + std::string(report_format::kFound) + reportSafe(finding.verdict.detail);
  }
  return name + std::string(report_format::kNotExamined) + reportSafe(finding.verdict.detail);
}

}  // namespace

std::string reportSafe(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ',' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  for (std::size_t at = out.find(kMarker); at != std::string::npos; at = out.find(kMarker, at)) {
    out[at + kMarker.size() - 1] = '_';
  }
  return out;
}

std::string markerLine(std::size_t count) { return countLine(report_format::kMarkerLabel, count); }

std::string formatReport(const ReportHeader& header, const ScanResult& result) {
  std::string report;
  addLine(report, "ZEBScan virus scan report");
  addLine(report, markerLine(result.findings.size()));
  addLine(report, countLine(report_format::kScannedLabel, result.scanned));
  std::string scanned = "Scanned:";
  for (const std::string& target : header.targets) scanned += " " + reportSafe(target);
  if (header.subdirectories) scanned += " with subdirectories";
  addLine(report, scanned);
  addLine(report, std::string(report_format::kEngineLabel) + reportSafe(header.engine));
  addLine(report, "");
  if (result.findings.empty()) addLine(report, "No possibly infected file found.");
  for (const Finding& finding : result.findings) addLine(report, describe(finding));
  addLine(report, "");
  addLine(report, report_format::kClosingLine);
  return report;
}

void writeReport(std::string_view dosPath, const std::string& text) {
  std::unique_ptr<dos::File> file = dos::File::open(dosPath, dos::OpenMode::kOutput);
  file->write(text);
  file->close();
}

}  // namespace scan
