// Checks on the scanner's report shared by the end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace scan_test {

// The work directory's DOS name as the report writes it for the system's
// command line.
inline const std::string kWork = "C:\\ruzuvi\\tempdir\\";

// What the system relies on, checked on every report: CR LF line ends,
// no comma, and exactly one line holding "Possibly Infected:". Returns
// that line's last seven characters, where the system reads the count.
std::string checkReportForm(const std::string& report);

// The findings block: the lines between the first blank line and the next.
std::vector<std::string> findings(const std::string& report);

// The first line of the report that starts with `start`, or "".
std::string lineStartingWith(const std::string& report, const std::string& start);

// Makes a named pipe at the host path `path`.
void makeFifo(const std::string& path);

}  // namespace scan_test
