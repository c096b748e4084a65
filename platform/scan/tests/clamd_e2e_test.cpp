// The built scanner asking a clamd: a real one started by the test for
// the main paths, a fake one for the faults a real one cannot show.
#include <clamav.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/scan/engine_choice.h"
#include "platform/scan/tests/fake_clamd.h"
#include "platform/scan/tests/real_clamd.h"
#include "platform/scan/tests/report_checks.h"
#include "platform/scan/tests/scan_e2e_test_support.h"

namespace scan_test {
namespace {

constexpr char kSignature[] = "ZEBScan.Test.EICAR.UNOFFICIAL";

// Clean files, the EICAR file twice (once behind 200 KB, so several
// chunks over TCP), a file over the clamd's stream limit and a pipe.
void makeClamdTree(const ScanDrive& drive) {
  drive.writeWorkFile("clean.txt", "hello\r\n");
  drive.writeWorkFile("eicar.com", kEicar);
  drive.writeWorkFile("sub/deep,1.com", kEicar + std::string(200000, 'a'));
  drive.writeWorkFile("sub/large.dat", std::string(1500000, 'b'));
  makeFifo(drive.workDir() + "/pipe");
}

TEST(RealClamd, CleanAndInfectedOverEveryKindOfAddress) {
  if (!RealClamd::installed()) GTEST_SKIP() << kNoClamd;
  ScanDrive drive;
  makeClamdTree(drive);
  RealClamd clamd(drive.root() + "/clamd", "1M");
  const std::string dead = deadSocket(drive.root()), refused = deadPort();
  const struct {
    std::string list;
    std::string answering;  // the address the report names
  } cases[] = {
      {clamd.socketPath(), clamd.socketPath()},
      {clamd.tcpAddress(), clamd.tcpAddress()},
      {dead + "," + clamd.socketPath(), clamd.socketPath()},
      {refused + ", " + dead + " ," + clamd.tcpAddress(), clamd.tcpAddress()},
  };
  for (const auto& c : cases) {
    // ZEBSCAN_SIGNATURES is not used when clamd is named.
    const ScanRun run = runScan(drive, systemCommandLine(),
                                {{"ZEBSCAN_CLAMD", c.list}, {"ZEBSCAN_SIGNATURES", "/nothing"}});
    EXPECT_EQ(run.status, 1) << c.list << ": " << run.output << run.errors;
    const std::string report = drive.report();
    const bool tcp = c.answering == clamd.tcpAddress();
    // Streamed over TCP, the large file passes clamd's StreamMaxLength;
    // handed over as a descriptor it is not streamed at all.
    std::vector<std::string> expected = {
        kWork + "eicar.com  FOUND " + kSignature,
        kWork + "pipe  NOT EXAMINED a named pipe",
        kWork + "sub\\deep_1.com  FOUND " + kSignature,
    };
    if (tcp)
      expected.push_back(kWork +
                         "sub\\large.dat  NOT EXAMINED clamd: INSTREAM size limit exceeded. ERROR");
    EXPECT_EQ(checkReportForm(report), tcp ? "      4" : "      3") << c.list;
    EXPECT_EQ(findings(report), expected) << c.list << "\n" << report;
    const std::string engine = lineStartingWith(report, "Engine: ClamAV 1.");
    EXPECT_NE(engine.find("(clamd at " + c.answering + ")"), std::string::npos) << report;
    EXPECT_EQ(run.errors, "") << c.list;
  }
}

// The count of files scanned, in the seven columns the report gives it.
std::string scannedCount(const std::string& report) {
  const std::string line = lineStartingWith(report, "Files Scanned:");
  return line.size() > 7 ? line.substr(line.size() - 7) : line;
}

TEST(RealClamd, ManyFilesEachVerdictOnItsFileWithAFailoverMidway) {
  if (!RealClamd::installed()) GTEST_SKIP() << kNoClamd;
  ScanDrive drive;
  const std::vector<std::string> infected = writeManyFiles(drive, kManyFiles, {3, 37}, kEicar);
  RealClamd clamd(drive.root() + "/clamd", "1M");
  // A first clamd that takes files and hangs up with all of them unanswered:
  // everything goes again to the next address.
  const std::string fakeSocket = drive.root() + "/fake.sock";
  FakeClamd hangUp(fakeSocket, FakeClamd::Fault::kHangUp);
  for (const std::string& list :
       {clamd.socketPath(), clamd.tcpAddress(), fakeSocket + "," + clamd.socketPath()}) {
    const ScanRun run = runScan(drive, systemCommandLine(), {{"ZEBSCAN_CLAMD", list}});
    EXPECT_EQ(run.status, 1) << list << ": " << run.output << run.errors;
    const std::string report = drive.report();
    EXPECT_EQ(checkReportForm(report), "      2") << list;
    EXPECT_EQ(scannedCount(report), "     40") << list;
    std::vector<std::string> expected;
    for (const std::string& name : infected)
      expected.push_back(kWork + name + "  FOUND " + kSignature);
    EXPECT_EQ(findings(report), expected) << list << "\n" << report;
  }
  EXPECT_GT(hangUp.mostUnanswered(), 1);
}

TEST(RealClamd, TheSystemClamdServesWhenNothingIsSet) {
  if (!RealClamd::installed()) GTEST_SKIP() << kNoClamd;
  ScanDrive drive;
  drive.writeWorkFile("eicar.com", kEicar);
  RealClamd clamd(drive.root() + "/clamd", "1M");
  const struct {
    Environment env;
    const char* engine;  // the start of the report's engine line
  } cases[] = {
      {{{"ZEBSCAN_CLAMD_CONF", clamd.confPath()}}, "Engine: ClamAV 1."},
      // Signatures named: loaded in the run, not the system clamd's.
      {{{"ZEBSCAN_CLAMD_CONF", clamd.confPath()}, {"ZEBSCAN_SIGNATURES", bundledSignatures()}},
       "Engine: libclamav "},
  };
  for (const auto& c : cases) {
    const ScanRun run = runScan(drive, systemCommandLine(), c.env);
    const std::string report = drive.report();
    EXPECT_EQ(checkReportForm(report), "      1") << run.output << run.errors;
    EXPECT_NE(lineStartingWith(report, c.engine), "") << report;
  }
}

TEST(RealClamd, TheSystemClamdNotAnsweringLeavesTheSystemDatabaseOrARefusal) {
  ScanDrive drive;
  drive.writeWorkFile("eicar.com", kEicar);
  const std::string deadConf = drive.root() + "/dead-clamd.conf";
  std::ofstream(deadConf) << "LocalSocket " << deadSocket(drive.root()) << "\n";
  const ScanRun run = runScan(drive, systemCommandLine(), {{"ZEBSCAN_CLAMD_CONF", deadConf}});
  if (scan::holdsDatabase(cl_retdbdir())) {
    // The same signatures as the clamd's, loaded in the run.
    EXPECT_NE(lineStartingWith(drive.report(), "Engine: libclamav "), "") << run.output;
    return;
  }
  // Never the bundled test signatures in their place.
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_FALSE(drive.hasReport());
  for (const std::string& said :
       {std::string(cl_retdbdir()) + " holds no ClamAV database", std::string("run freshclam"),
        "the system clamd (the LocalSocket of " + deadConf + ") does not answer"}) {
    EXPECT_NE(run.errors.find(said), std::string::npos) << said << ": " << run.errors;
  }
}

// A run's engine started as the system starts it (scan-hold), for what it
// says at its start.
ScanRun startEngine(const ScanDrive& drive, const Environment& env) {
  return runInDrive(drive, {holdProgram(), "/bin/true"}, env);
}

TEST(RealClamd, AClamdThatPassesWhatItCannotExamineIsRefusedWithTheLinesToAdd) {
  if (!RealClamd::installed()) GTEST_SKIP() << kNoClamd;
  ScanDrive drive;
  RealClamd defaults(drive.root() + "/defaults", "1M", false);
  RealClamd alerting(drive.root() + "/alerting", "1M", true);
  const std::string conf = defaults.confPath();
  const struct {
    Environment env;
    std::vector<std::string> said;  // on standard error
  } refused[] = {
      // Found through its clamd.conf, or named with it: the conf says so.
      {{{"ZEBSCAN_CLAMD_CONF", conf}},
       {"clamd at " + defaults.socketPath() + " passes as clean what it cannot examine",
        "add AlertExceedsMax yes and AlertEncryptedArchive yes to " + conf + " and restart clamd"}},
      {{{"ZEBSCAN_CLAMD_CONF", conf}, {"ZEBSCAN_CLAMD", defaults.socketPath()}},
       {"add AlertExceedsMax yes and AlertEncryptedArchive yes to " + conf}},
      // Named without a conf: the probes say so.
      {{{"ZEBSCAN_CLAMD", defaults.socketPath()}},
       {"an encrypted ZIP came back as OK", "a file of 3 GiB came back as OK",
        "add AlertEncryptedArchive yes and AlertExceedsMax yes to that clamd's clamd.conf"}},
      {{{"ZEBSCAN_CLAMD", defaults.tcpAddress()}},
       {"an encrypted ZIP came back as OK", "ZIPs nested 64 deep came back as OK"}},
      // One clamd of the list that does not is enough: a scan may fail over to it.
      {{{"ZEBSCAN_CLAMD", alerting.socketPath() + "," + defaults.socketPath()}},
       {"clamd at " + defaults.socketPath() + " passes as clean"}},
  };
  for (const auto& c : refused) {
    const ScanRun run = startEngine(drive, c.env);
    EXPECT_EQ(run.status, 2) << run.errors;
    for (const std::string& said : c.said) {
      EXPECT_NE(run.errors.find(said), std::string::npos) << said << ":\n" << run.errors;
    }
  }
  // The twins, with the alerts on.
  const struct {
    Environment env;
    const char* said;
  } used[] = {
      {{{"ZEBSCAN_CLAMD_CONF", alerting.confPath()}}, "reports what it cannot examine ("},
      {{{"ZEBSCAN_CLAMD", alerting.socketPath()}}, "asked: an encrypted ZIP and a file past"},
      {{{"ZEBSCAN_CLAMD", alerting.tcpAddress()}}, "asked: an encrypted ZIP and a file past"},
  };
  for (const auto& c : used) {
    const ScanRun run = startEngine(drive, c.env);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("warning"), std::string::npos) << run.errors;
  }
}

TEST(RealClamd, ADeadAddressThatALaterOneCoversIsAWarning) {
  if (!RealClamd::installed()) GTEST_SKIP() << kNoClamd;
  ScanDrive drive;
  RealClamd clamd(drive.root() + "/clamd", "1M");
  const std::string dead = deadSocket(drive.root());
  const ScanRun run = startEngine(drive, {{"ZEBSCAN_CLAMD", dead + "," + clamd.socketPath()}});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("scan-hold: warning: cannot reach clamd at " + dead +
                            ": No such file or directory; the scans go to clamd at " +
                            clamd.socketPath() + " instead"),
            std::string::npos)
      << run.errors;
  const ScanRun alone = startEngine(drive, {{"ZEBSCAN_CLAMD", clamd.socketPath()}});
  EXPECT_EQ(alone.errors.find("warning"), std::string::npos) << alone.errors;
}

TEST(RealClamd, TheScannerAppliesTheSizeLimitsOfTheClamdConfItReads) {
  if (!RealClamd::installed()) GTEST_SKIP() << kNoClamd;
  ScanDrive drive;
  drive.writeWorkFile("small.txt", "hello\r\n");
  drive.writeWorkFile("large.txt", std::string(4096, 'a'));
  RealClamd clamd(drive.root() + "/clamd", "1M");  // clamd's own MaxFileSize: 100M
  const std::string conf = drive.root() + "/limits.conf";
  const struct {
    std::string lines;
    std::vector<std::string> findings;
  } cases[] = {
      {"MaxFileSize 2K\n", {kWork + "large.txt  NOT EXAMINED beyond clamd's limit MaxFileSize"}},
      {"MaxScanSize 3K\n", {kWork + "large.txt  NOT EXAMINED beyond clamd's limit MaxScanSize"}},
      {"MaxFileSize 5K\n", {"No possibly infected file found."}},
      {"", {"No possibly infected file found."}},
  };
  for (const auto& c : cases) {
    std::ofstream(conf) << c.lines << "LocalSocket " << clamd.socketPath() << "\n";
    const ScanRun run =
        runScan(drive, systemCommandLine(),
                {{"ZEBSCAN_CLAMD", clamd.socketPath()}, {"ZEBSCAN_CLAMD_CONF", conf}});
    EXPECT_EQ(findings(drive.report()), c.findings) << c.lines << run.output;
  }
}

TEST(ClamdE2E, NoReportWhenNoClamdOfTheListAnswers) {
  ScanDrive drive;
  drive.writeWorkFile("eicar.com", kEicar);
  const std::string dead = deadSocket(drive.root()), refused = deadPort();
  const struct {
    std::string value;
    std::vector<std::string> why;
  } cases[] = {
      {"/nonexistent/clamd.sock",
       {"cannot reach clamd at /nonexistent/clamd.sock: No such file or directory"}},
      {dead + "," + refused,
       {"cannot reach clamd at " + dead + ": ",
        "cannot reach clamd at " + refused + ": Connection refused"}},
      {"clamd", {"neither a socket path nor HOST:PORT"}},
      {"/a.sock,,/b.sock", {"empty address"}},
  };
  for (const auto& c : cases) {
    const ScanRun run = runScan(drive, systemCommandLine(), {{"ZEBSCAN_CLAMD", c.value}});
    EXPECT_EQ(run.status, 2) << c.value;
    EXPECT_FALSE(drive.hasReport()) << c.value;
    for (const std::string& why : c.why) {
      EXPECT_NE(run.output.find(why), std::string::npos) << c.value << ": " << run.output;
      EXPECT_NE(run.errors.find(why), std::string::npos) << c.value << ": " << run.errors;
    }
    EXPECT_EQ(run.errors.rfind("scan: the virus scan engine cannot start: ", 0), 0u) << run.errors;
  }
}

TEST(ClamdE2E, AClamdFailingInTheScanLeavesNoReport) {
  ScanDrive drive;
  drive.writeWorkFile("clean.txt", "hello\r\n");
  const struct {
    FakeClamd::Fault fault;
    const char* why;
  } cases[] = {
      {FakeClamd::Fault::kCutShort, "answer cut short"},
      {FakeClamd::Fault::kStall, "no answer within 1 seconds"},
      // Each byte in time, the whole answer not: cut off all the same.
      {FakeClamd::Fault::kTrickle, "no whole answer within 1 seconds"},
      {FakeClamd::Fault::kNonsense, "answer out of session"},
  };
  for (const auto& c : cases) {
    const std::string socketPath = drive.root() + "/fake.sock";
    FakeClamd clamd(socketPath, c.fault);
    std::ofstream(drive.home() + "/zebvscn.1") << "Files Possibly Infected:      0\r\n";
    const ScanRun run = runScan(drive, systemCommandLine(),
                                {{"ZEBSCAN_CLAMD", socketPath}, {"ZEBSCAN_SCAN_TIMEOUT", "1"}});
    EXPECT_EQ(run.status, 2) << c.why << ": " << run.output;
    EXPECT_FALSE(drive.hasReport()) << c.why;
    EXPECT_EQ(clamd.scanCommands(), 2) << c.why;  // asked once more on a new session
    EXPECT_EQ(run.errors.rfind("scan: the virus scan engine was lost: clamd at " + socketPath, 0),
              0u)
        << run.errors;
    EXPECT_NE(run.errors.find(c.why), std::string::npos) << c.why << ": " << run.errors;
  }
}

TEST(ClamdE2E, AnswersInAnyOrderReachTheirFiles) {
  ScanDrive drive;
  const std::vector<std::string> infected =
      writeManyFiles(drive, kManyFiles, {0, 3, 37, 39}, FakeClamd::kInfectedText);
  const std::string socketPath = drive.root() + "/fake.sock";
  FakeClamd clamd(socketPath, FakeClamd::Fault::kReverse);
  const ScanRun run = runScan(drive, systemCommandLine(), {{"ZEBSCAN_CLAMD", socketPath}});
  EXPECT_EQ(run.status, 1) << run.output << run.errors;
  const std::string report = drive.report();
  EXPECT_EQ(checkReportForm(report), "      4");
  EXPECT_EQ(scannedCount(report), "     40");
  std::vector<std::string> expected;
  for (const std::string& name : infected) {
    expected.push_back(kWork + name + "  FOUND " + FakeClamd::kFoundName);
  }
  EXPECT_EQ(findings(report), expected) << report;
  EXPECT_EQ(clamd.scanCommands(), kManyFiles);
  EXPECT_GT(clamd.mostUnanswered(), 1);  // answered newest first: out of order
}

TEST(ClamdE2E, AConnectionBrokenWithManyFilesOutstandingLeavesNoReport) {
  ScanDrive drive;
  writeManyFiles(drive, kManyFiles, {}, "");
  const std::string socketPath = drive.root() + "/fake.sock";
  FakeClamd clamd(socketPath, FakeClamd::Fault::kHangUp);
  std::ofstream(drive.home() + "/zebvscn.1") << "Files Possibly Infected:      0\r\n";
  const ScanRun run = runScan(drive, systemCommandLine(), {{"ZEBSCAN_CLAMD", socketPath}});
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_FALSE(drive.hasReport());
  EXPECT_GT(clamd.mostUnanswered(), 1);
  EXPECT_EQ(run.errors, "scan: the virus scan engine was lost: clamd at " + socketPath +
                            ": connection closed without an answer\n");
}

}  // namespace
}  // namespace scan_test
