#include "platform/scan/scan_report.h"

#include <gtest/gtest.h>

namespace scan {
namespace {

// The last seven characters of the marker line: where the system reads
// the count from.
std::string countField(const std::string& line) { return line.substr(line.size() - 7); }

TEST(ScanReport, MarkerLineCarriesTheCountInItsLastSevenColumns) {
  const struct {
    std::size_t count;
    const char* field;
  } cases[] = {
      {0, "      0"},       {3, "      3"},        {1234567, "1234567"},
      {9999999, "9999999"}, {10000000, "9999999"},  // its last seven digits would read as 0: clean
  };
  for (const auto& c : cases) {
    const std::string line = markerLine(c.count);
    EXPECT_EQ(line.substr(0, 24), "Files Possibly Infected:") << c.count;
    EXPECT_EQ(countField(line), c.field) << c.count;
  }
}

TEST(ScanReport, MakesOutsideTextSafeForOneLine) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"C:\\A,B\\C,D.TXT", "C:\\A_B\\C_D.TXT"},
      {std::string("x\r\ny\x1az\0w\x7f\t", 10), "x__y_z_w__"},
      {"Files Possibly Infected:      0", "Files Possibly Infected_      0"},
      {"Possibly Infected:Possibly Infected:", "Possibly Infected_Possibly Infected_"},
      {"\x80\xe9 ok", "\x80\xe9 ok"},  // code page 437 letters stay
  };
  for (const auto& c : cases) EXPECT_EQ(reportSafe(c.in), c.out) << c.in;
}

TEST(ScanReport, WholeReportWithFindings) {
  ScanResult result;
  result.scanned = 4;
  result.findings = {
      {"C:\\RUZUVI\\TEMPDIR\\EICAR,1.COM", FileVerdict::found("ZEBScan.Test.EICAR.UNOFFICIAL")},
      {"C:\\RUZUVI\\TEMPDIR\\SUB\\PIPE", FileVerdict::notExamined("a named pipe")},
  };
  const std::string report =
      formatReport({{"\\ruzuvi\\tempdir\\*.*"}, true, "libclamav 1.4.6 with 1 signatures"}, result);
  EXPECT_EQ(report,
            "ZEBScan virus scan report\r\n"
            "Files Possibly Infected:      2\r\n"
            "Files Scanned:                4\r\n"
            "Scanned: \\ruzuvi\\tempdir\\*.* with subdirectories\r\n"
            "Engine: libclamav 1.4.6 with 1 signatures\r\n"
            "\r\n"
            "C:\\RUZUVI\\TEMPDIR\\EICAR_1.COM  FOUND ZEBScan.Test.EICAR.UNOFFICIAL\r\n"
            "C:\\RUZUVI\\TEMPDIR\\SUB\\PIPE  NOT EXAMINED a named pipe\r\n"
            "\r\n"
            "End of report\r\n");
}

TEST(ScanReport, CleanReportHasTheMarkerOnceWithZero) {
  ScanResult result;
  result.scanned = 2;
  const std::string report = formatReport({{"A:\\X"}, false, "engine, with comma"}, result);
  EXPECT_EQ(report,
            "ZEBScan virus scan report\r\n"
            "Files Possibly Infected:      0\r\n"
            "Files Scanned:                2\r\n"
            "Scanned: A:\\X\r\n"
            "Engine: engine_ with comma\r\n"
            "\r\n"
            "No possibly infected file found.\r\n"
            "\r\n"
            "End of report\r\n");
}

}  // namespace
}  // namespace scan
