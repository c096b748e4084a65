// The scan report round trip: what the scanner writes is what the stage
// reads, for a report with findings and one without. Both sides take the
// report's words from platform/scan/report_format.h.
#include <gtest/gtest.h>

#include "platform/scan/scan_report.h"
#include "src/scan/examination.h"
#include "src/scan/scan_verdict.h"
#include "test_support/stage_run.h"

namespace zebscan {
namespace {

class ReportRoundTripTest : public test_support::StageTest {};

TEST_F(ReportRoundTripTest, TheStageReadsWhatTheScannerWrote) {
  const scan::ReportHeader header{{"\\ruzuvi\\tempdir\\*.*"}, true, "libclamav 1.4.6, 1 signature"};
  const struct {
    scan::ScanResult result;
    std::string countField;
    std::string findings;
  } cases[] = {
      {{5,
        {{"C:\\RUZUVI\\TEMPDIR\\EICAR.COM", scan::FileVerdict::found("Test.EICAR")},
         {"C:\\RUZUVI\\TEMPDIR\\SUB\\PIPE", scan::FileVerdict::notExamined("a named pipe")}}},
       "      2",
       "C:\\RUZUVI\\TEMPDIR\\EICAR.COM  FOUND Test.EICAR; "
       "C:\\RUZUVI\\TEMPDIR\\SUB\\PIPE  NOT EXAMINED a named pipe"},
      {{12, {}}, "      0", ""},
  };
  for (const auto& c : cases) {
    const std::string text = scan::formatReport(header, c.result);
    scan::writeReport("zebvscn.1", text);

    const std::string verdict = readScanVerdict(stage_->run(), "zebvscn.1");
    EXPECT_EQ(verdict, scan::markerLine(c.result.findings.size()));
    EXPECT_EQ(countField(verdict), c.countField);
    EXPECT_EQ(possiblyInfected(verdict), !c.result.findings.empty());

    const ScanCoverage coverage = readScanCoverage("zebvscn.1");
    EXPECT_TRUE(coverage.complete) << text;
    EXPECT_EQ(coverage.filesScanned, static_cast<long>(c.result.scanned));
    EXPECT_EQ(coverage.engine, "libclamav 1.4.6_ 1 signature");  // no comma in a report
    EXPECT_EQ(coverage.findings, c.findings);
    // The same lines split into their file and signature or reason.
    ASSERT_EQ(coverage.found.size() + coverage.notExamined.size(), c.result.findings.size());
    if (!coverage.found.empty()) {
      EXPECT_EQ(coverage.found[0].file, "C:\\RUZUVI\\TEMPDIR\\EICAR.COM");
      EXPECT_EQ(coverage.found[0].detail, "Test.EICAR");
      EXPECT_EQ(coverage.notExamined[0].file, "C:\\RUZUVI\\TEMPDIR\\SUB\\PIPE");
      EXPECT_EQ(coverage.notExamined[0].detail, "a named pipe");
    }
  }
  EXPECT_EQ(stage_->log(), "");
}

}  // namespace
}  // namespace zebscan
