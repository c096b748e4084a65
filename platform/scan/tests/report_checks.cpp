#include "platform/scan/tests/report_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/scan/tests/scan_e2e_test_support.h"

namespace scan_test {

// What the system relies on, checked on every report: CR LF line ends,
// no comma, and one marker line whose last seven characters hold the
// count between blanks. Returns the count field.
std::string checkReportForm(const std::string& report) {
  EXPECT_EQ(report.find(','), std::string::npos) << report;
  EXPECT_TRUE(report.size() >= 2 && report.compare(report.size() - 2, 2, "\r\n") == 0)
      << "no CR LF at the end: " << report;
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\n') {
      EXPECT_TRUE(i > 0 && report[i - 1] == '\r') << "LF alone at " << i;
    }
    if (report[i] == '\r') {
      EXPECT_TRUE(i + 1 < report.size() && report[i + 1] == '\n') << "CR alone at " << i;
    }
  }
  std::string field;
  int markers = 0;
  for (const std::string& line : reportLines(report)) {
    if (line.find("Possibly Infected:") == std::string::npos) continue;
    ++markers;
    field = line.size() >= 7 ? line.substr(line.size() - 7) : line;
  }
  EXPECT_EQ(markers, 1) << report;
  return field;
}

// The findings block: the lines between the first blank line and the next.
std::vector<std::string> findings(const std::string& report) {
  std::vector<std::string> lines = reportLines(report), block;
  auto it = std::find(lines.begin(), lines.end(), "");
  if (it == lines.end()) return block;
  for (++it; it < lines.end() && !it->empty(); ++it) block.push_back(*it);
  return block;
}

std::string lineStartingWith(const std::string& report, const std::string& start) {
  for (const std::string& line : reportLines(report)) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return "";
}

void makeFifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }

}  // namespace scan_test
