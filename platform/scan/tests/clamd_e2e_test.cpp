// The built scanner asking a clamd: a fake one of the test's own on a unix
// socket, speaking enough of clamd's protocol.
#include <gtest/gtest.h>

#include "fake_clamd.h"
#include "report_checks.h"
#include "scan_drive.h"

namespace scan_test {
namespace {

TEST(ClamdE2E, AsksClamdWhenItIsNamed) {
  ScanDrive drive;
  drive.writeWorkFile("clean.txt", "hello\r\n");
  drive.writeWorkFile("eicar.com", kEicar);
  drive.writeWorkFile("odd.dat", std::string("x ") + kFakeClamdErrorText);
  drive.writeWorkFile("sub/deep,1.com", std::string(200000, 'a') + kEicar);  // several chunks
  makeFifo(drive.workDir() + "/pipe");
  const std::string socketPath = drive.root() + "/clamd.sock";
  FakeClamd clamd(socketPath);
  // ZEBSCAN_SIGNATURES is ignored when clamd is named.
  const ScanRun run = runScan(drive, systemCommandLine(),
                              {{"ZEBSCAN_CLAMD", socketPath}, {"ZEBSCAN_SIGNATURES", "/nothing"}});
  EXPECT_EQ(run.status, 1) << run.output;
  const std::string report = drive.report();
  EXPECT_EQ(checkReportForm(report), "      4");
  const std::vector<std::string> expected = {
      kWork + "eicar.com  FOUND Fake.EICAR",
      kWork + "odd.dat  NOT EXAMINED clamd: Can't scan this ERROR",
      kWork + "pipe  NOT EXAMINED a named pipe",
      kWork + "sub\\deep_1.com  FOUND Fake.EICAR",
  };
  EXPECT_EQ(findings(report), expected) << report;
  EXPECT_EQ(lineStartingWith(report, "Engine:"),
            "Engine: ClamAV 0.0.0/fake (clamd at " + socketPath + ")");
  EXPECT_EQ(clamd.streamsScanned(), 4);  // the regular files, each once
}

TEST(ClamdE2E, NoReportWhenClamdCannotBeUsed) {
  ScanDrive drive;
  drive.writeWorkFile("eicar.com", kEicar);
  const struct {
    const char* value;
    const char* why;
  } cases[] = {
      {"/nonexistent/clamd.sock", "cannot reach clamd at /nonexistent/clamd.sock"},
      {"192.0.2.1:3310", "not a loopback address"},
      {"clamd", "neither a socket path nor HOST:PORT"},
  };
  for (const auto& c : cases) {
    const ScanRun run = runScan(drive, systemCommandLine(), {{"ZEBSCAN_CLAMD", c.value}});
    EXPECT_EQ(run.status, 2) << c.value;
    EXPECT_FALSE(drive.hasReport()) << c.value;
    EXPECT_NE(run.output.find(c.why), std::string::npos) << c.value << ": " << run.output;
  }
}

}  // namespace
}  // namespace scan_test
