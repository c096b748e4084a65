// The text contract of the scan report: what the scanner writes
// (scan_report.cpp) and what the system reads back from it
// (src/scan/examination.cpp, src/scan/scan_verdict.cpp). Both sides take
// the words from here, so that neither can change them alone; the layout
// of the report is described in scan_report.h. Header only: the system
// includes it without linking the scanner.
#pragma once

#include <cstddef>
#include <string_view>

namespace scan::report_format {

// The marker: the verdict line is the first line holding it.
inline constexpr std::string_view kMarker = "Possibly Infected:";
// The marker line's label; the count labels are padded to its width.
inline constexpr std::string_view kMarkerLabel = "Files Possibly Infected:";
inline constexpr std::size_t kLabelWidth = kMarkerLabel.size();
// The last characters of the verdict line, which hold its count
// right-aligned between blanks.
inline constexpr std::size_t kCountWidth = 7;

// Line starts of the header.
inline constexpr std::string_view kScannedLabel = "Files Scanned:";
inline constexpr std::string_view kEngineLabel = "Engine: ";
// The last line: a report without it was cut short.
inline constexpr std::string_view kClosingLine = "End of report";

// Between the file name and the signature name, or the reason a file was
// not looked at.
inline constexpr std::string_view kFound = "  FOUND ";
inline constexpr std::string_view kNotExamined = "  NOT EXAMINED ";

static_assert(kMarkerLabel.ends_with(kMarker));
static_assert(kLabelWidth >= kScannedLabel.size());

}  // namespace scan::report_format
