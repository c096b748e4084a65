// The scan report: plain text in code page 437, every line ending in
// carriage return and line feed, no comma anywhere (the reader splits
// the report at commas).
//
//   ZEBScan virus scan report
//   Files Possibly Infected:      2
//   Files Scanned:                5
//   Scanned: \ruzuvi\tempdir\*.* with subdirectories
//   Engine: libclamav 1.4.6 with 1 signatures from /opt/zebscan/libexec/zebscan/signatures
//
//   C:\RUZUVI\TEMPDIR\EICAR.COM  FOUND ZEBScan.Test.EICAR.UNOFFICIAL
//   C:\RUZUVI\TEMPDIR\SUB\PIPE  NOT EXAMINED a named pipe
//
//   End of report
//
// The marker line "Files Possibly Infected:" is the only line holding
// "Possibly Infected:", and it comes second, before every line that
// carries outside text (target, engine, file and signature names), so
// no name can put a marker line in front of it. Its last seven characters
// hold the count of possibly infected files (found by a signature or a
// heuristic, or not examined), right-aligned between blanks. With no
// finding, the findings block is the single line "No possibly infected
// file found." in lower case, which the marker rule does not see.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scan/file_check.h"

namespace scan {

struct ReportHeader {
  std::vector<std::string> targets;  // as given on the command line
  bool subdirectories = false;
  std::string engine;  // ScanEngine::description()
};

// The whole report.
std::string formatReport(const ReportHeader& header, const ScanResult& result);

// "Files Possibly Infected:" and the count in seven columns. A count
// beyond seven digits shows as 9999999: cut to its last seven digits it
// could read as zero.
std::string markerLine(std::size_t count);

// `text` made safe for one report line: commas and control characters
// (line ends, Ctrl-Z, NUL and the rest below a blank, and DEL) become
// "_", and the marker text "Possibly Infected:" loses its colon.
std::string reportSafe(std::string_view text);

// Writes `text` to the DOS path `dosPath` (made or emptied) through the
// DOS file services. Raises their dos::DosError codes (76, 75, 61, 70).
void writeReport(std::string_view dosPath, const std::string& text);

}  // namespace scan
