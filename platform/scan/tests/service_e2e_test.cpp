// The run's scan service: started around a command by scan-hold as the
// system starts it, asked by the built scanner.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/scan/tests/fake_clamd.h"
#include "platform/scan/tests/report_checks.h"
#include "platform/scan/tests/scan_e2e_test_support.h"
#include "test_support/scoped_env.h"

namespace scan_test {
namespace {

namespace fs = std::filesystem;

constexpr char kSignature[] = "ZEBScan.Test.EICAR.UNOFFICIAL";

// The scanner's command line for a shell, the report then printed.
std::string scanAndShowReport() {
  return scanProgram() + " '\\ruzuvi\\tempdir\\*.*' /nomem /sub /report '\\ruzuvi\\zebvscn.1'" +
         " >/dev/null; cat zebvscn.1";
}

TEST(ScanService, SignaturesAreLoadedOncePerRun) {
  ScanDrive drive;
  drive.writeWorkFile("eicar.com", kEicar);
  const std::string db = drive.root() + "/db";
  fs::create_directories(db);
  fs::copy_file(bundledSignatures() + "/zebscan-test.ndb", db + "/zebscan-test.ndb");
  // Once the engine is up the database goes: every later scan of the run
  // must still know the EICAR file, so none loads the signatures again.
  const std::string script = "rm -r '" + db + "' && " + scanAndShowReport() + "; " +
                             scanAndShowReport() + "; " + scanAndShowReport();
  const ScanRun run =
      runInDrive(drive, {holdProgram(), "/bin/sh", "-c", script}, {{"ZEBSCAN_SIGNATURES", db}});
  EXPECT_EQ(run.status, 0) << run.errors;
  std::size_t reports = 0;
  for (std::size_t at = 0;
       (at = run.output.find(kWork + "eicar.com  FOUND " + kSignature, at)) != std::string::npos;
       ++at) {
    ++reports;
  }
  EXPECT_EQ(reports, 3u) << run.output;
  EXPECT_NE(run.output.find("Engine: libclamav 1."), std::string::npos) << run.output;
  EXPECT_NE(run.errors.find("scan-hold: libclamav 1."), std::string::npos) << run.errors;
}

TEST(ScanService, PrivateDirectoryForTheRunOnly) {
  ScanDrive drive;
  // The directory, its socket and the engine's temporary directory, as
  // modes and owners, and the directory's file system, from inside the run.
  const std::string script =
      "d=$(dirname \"$ZEBSCAN_SCAN_SERVICE\"); echo \"$d\"; stat -c '%a %u %F' \"$d\" "
      "\"$ZEBSCAN_SCAN_SERVICE\" \"$d/tmp\"; stat -f -c '%T' \"$d/tmp\"";
  // Without TMPDIR or a runtime directory of the user's own, the engine's
  // scratch is on /dev/shm, where that is a tmpfs.
  test_support::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  test_support::ScopedEnv noTmpdir("TMPDIR", std::nullopt);
  const ScanRun run = runInDrive(drive, {holdProgram(), "/bin/sh", "-c", script},
                                 {{"ZEBSCAN_SIGNATURES", bundledSignatures()}});
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::vector<std::string> lines = reportLines(run.output);  // no CR: one piece
  const std::string uid = std::to_string(geteuid());
  const std::string dir = run.output.substr(0, run.output.find('\n'));
  EXPECT_NE(run.output.find("\n700 " + uid + " directory\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" " + uid + " socket\n700 " + uid + " directory\n"), std::string::npos)
      << run.output;
  struct statfs shm {};
  if (statfs("/dev/shm", &shm) == 0 && shm.f_type == TMPFS_MAGIC) {
    EXPECT_EQ(dir.rfind("/dev/shm/zebscan-engine-", 0), 0u) << dir;
    EXPECT_NE(run.output.find("\ntmpfs\n"), std::string::npos) << run.output;
  } else {
    EXPECT_EQ(dir.rfind("/tmp/zebscan-engine-", 0), 0u) << dir;
  }
  EXPECT_FALSE(fs::exists(dir)) << dir << " left behind";
}

TEST(ScanService, EveryScansScratchRemovedNothingButTheWorkersEmptyDirectoriesLeft) {
  ScanDrive drive;
  // Files the engine unpacks to temporary files: ZIP members, deflated,
  // one ZIP within another, beside many plain files.
  const std::string fixtures = drive.root() + "/fixtures";
  fs::create_directories(fixtures);
  std::ofstream(fixtures + "/eicar.com") << kEicar;
  std::ofstream(fixtures + "/text.txt") << std::string(50000, 'z');
  ASSERT_EQ(std::system(("cd '" + fixtures +
                         "' && zip -q inner.zip eicar.com text.txt && zip -q outer.zip inner.zip")
                            .c_str()),
            0);
  fs::copy_file(fixtures + "/outer.zip", drive.workDir() + "/outer.zip");
  writeManyFiles(drive, kManyFiles, {}, "");
  // What the engine's temporary directory holds below it, before the
  // first scan and after each of two, to the file LISTING of the drive:
  // "D path" for a directory, "F path" for anything else.
  const auto list = [&](const std::string& listing) {
    return "(cd \"$(dirname \"$ZEBSCAN_SCAN_SERVICE\")/tmp\" && find . -mindepth 1 -printf "
           "'%y %P\\n' | sed 's/^d/D/; s/^[^D]/F/' | sort) > '" +
           drive.root() + "/" + listing + "'";
  };
  const std::string script = list("before") + "; " + scanAndShowReport() + "; " + list("first") +
                             "; " + scanAndShowReport() + "; " + list("second");
  const ScanRun run = runInDrive(drive, {holdProgram(), "/bin/sh", "-c", script},
                                 {{"ZEBSCAN_SIGNATURES", bundledSignatures()}});
  EXPECT_EQ(run.status, 0) << run.errors;
  const auto listed = [&](const std::string& listing) {
    std::ifstream in(drive.root() + "/" + listing);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  EXPECT_EQ(listed("before"), std::vector<std::string>{}) << "scratch before any scan";
  for (const std::string listing : {"first", "second"}) {
    // Only directories of workers, one level down, with nothing in them.
    const std::vector<std::string> lines = listed(listing);
    EXPECT_GE(lines.size(), 1u) << listing;
    EXPECT_LE(lines.size(), 8u) << listing;
    for (const std::string& line : lines) {
      EXPECT_EQ(line.rfind("D worker-", 0), 0u) << line << " left after the " << listing << " scan";
      EXPECT_EQ(line.find('/'), std::string::npos)
          << line << " left after the " << listing << " scan";
    }
  }
  // The scans themselves looked into the archive, twice.
  std::size_t found = 0;
  for (std::size_t at = 0;
       (at = run.output.find(kWork + "outer.zip  FOUND " + kSignature, at)) != std::string::npos;
       ++at) {
    ++found;
  }
  EXPECT_EQ(found, 2u) << run.output;
}

TEST(ScanService, EndsWhenTheRunIsKilled) {
  ScanDrive drive;
  const std::string pathFile = drive.root() + "/service-path";
  const std::string script = "echo \"$ZEBSCAN_SCAN_SERVICE\" > '" + pathFile + "'; exec sleep 60";
  const test_support::ScopedEnv signatures("ZEBSCAN_SIGNATURES", bundledSignatures());
  const pid_t run = fork();
  if (run == 0) {
    setpgid(0, 0);
    execl(holdProgram().c_str(), "scan-hold", "/bin/sh", "-c", script.c_str(), nullptr);
    _exit(127);
  }
  setpgid(run, run);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string socket;
  while (socket.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream(pathFile) >> socket;
  }
  ASSERT_FALSE(socket.empty()) << "the run's engine did not start";
  const std::string dir = fs::path(socket).parent_path().string();
  ASSERT_TRUE(fs::exists(socket));
  kill(-run, SIGKILL);  // the run and its command; the service has a group of its own
  int status;
  waitpid(run, &status, 0);
  while (fs::exists(dir) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(fs::exists(dir)) << "the service outlived its run: " << dir;
}

TEST(ScanService, NoReportWhenTheServiceIsGoneOrAnswersWrongly) {
  ScanDrive drive;
  drive.writeWorkFile("readme.txt", "hello\r\n");
  const std::string fake = drive.root() + "/fake.sock";
  FakeClamd nonsense(fake, FakeClamd::Fault::kNonsense);
  const struct {
    std::string socket;
    const char* error;
  } cases[] = {
      {drive.root() + "/gone/engine.sock",
       "scan: the virus scan engine cannot start: cannot reach the scan service at "},
      {fake, "scan: the virus scan engine was lost: the scan service at "},
  };
  for (const auto& c : cases) {
    std::ofstream(drive.home() + "/zebvscn.1") << "Files Possibly Infected:      0\r\n";
    const ScanRun run = runScan(drive, systemCommandLine(), {{"ZEBSCAN_SCAN_SERVICE", c.socket}});
    EXPECT_EQ(run.status, 2) << c.socket;
    EXPECT_FALSE(drive.hasReport()) << c.socket;
    EXPECT_NE(run.output.find("No report written."), std::string::npos) << run.output;
    EXPECT_EQ(run.errors.rfind(std::string(c.error) + c.socket, 0), 0u) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  }
}

TEST(ScanService, ManyFilesScannedSideBySideEachVerdictOnItsFile) {
  ScanDrive drive;
  const std::vector<std::string> infected =
      writeManyFiles(drive, kManyFiles, {3, 16, 17, 37}, kEicar);
  drive.writeWorkFile("sub/eicar.com", kEicar);
  makeFifo(drive.workDir() + "/f020.pip");
  const ScanRun run =
      runScan(drive, systemCommandLine(), {{"ZEBSCAN_SIGNATURES", bundledSignatures()}});
  EXPECT_EQ(run.status, 1) << run.output << run.errors;
  const std::string report = drive.report();
  EXPECT_EQ(checkReportForm(report), "      6") << report;
  std::vector<std::string> expected;
  for (const std::string& name : infected) {
    if (name == "f037.txt") expected.push_back(kWork + "f020.pip  NOT EXAMINED a named pipe");
    expected.push_back(kWork + name + "  FOUND " + kSignature);
  }
  expected.push_back(kWork + "sub\\eicar.com  FOUND " + kSignature);
  EXPECT_EQ(findings(report), expected) << report;
  EXPECT_NE(report.find("Files Scanned:               41\r\n"), std::string::npos) << report;
}

TEST(ScanService, AnAnswerToNoCommandOfTheSessionLeavesNoReport) {
  ScanDrive drive;
  writeManyFiles(drive, kManyFiles, {}, "");
  const std::string fake = drive.root() + "/fake.sock";
  for (const FakeClamd::Fault fault : {FakeClamd::Fault::kNonsense, FakeClamd::Fault::kRepeat}) {
    FakeClamd service(fake, fault);
    std::ofstream(drive.home() + "/zebvscn.1") << "Files Possibly Infected:      0\r\n";
    const ScanRun run = runScan(drive, systemCommandLine(), {{"ZEBSCAN_SCAN_SERVICE", fake}});
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_FALSE(drive.hasReport());
    EXPECT_EQ(run.errors.rfind("scan: the virus scan engine was lost: the scan service at " + fake +
                                   ": answer out of session: ",
                               0),
              0u)
        << run.errors;
  }
}

TEST(ScanService, TemporaryFilesWhateverTmpdirSays) {
  ScanDrive drive;
  const std::string fixtures = drive.root() + "/fixtures";
  fs::create_directories(fixtures);
  std::ofstream(fixtures + "/eicar.com") << kEicar;
  ASSERT_EQ(std::system(("cd '" + fixtures + "' && zip -q inner.zip eicar.com").c_str()), 0);
  fs::copy_file(fixtures + "/inner.zip", drive.workDir() + "/inner.zip");
  drive.writeWorkFile("eicar.com", kEicar);
  const std::string unwritable = drive.root() + "/readonly";
  fs::create_directories(unwritable);
  chmod(unwritable.c_str(), 0555);
  for (const std::string& tmpdir : {drive.root() + "/missing", unwritable, std::string("tmp")}) {
    const ScanRun run =
        runScan(drive, systemCommandLine(),
                {{"ZEBSCAN_SIGNATURES", bundledSignatures()}, {"TMPDIR", tmpdir}}, true);
    const std::string report = drive.report();
    EXPECT_EQ(checkReportForm(report), "      2") << tmpdir << ": " << run.output << run.errors;
    const std::vector<std::string> expected = {kWork + "eicar.com  FOUND " + kSignature,
                                               kWork + "inner.zip  FOUND " + kSignature};
    EXPECT_EQ(findings(report), expected) << tmpdir;
  }
  chmod(unwritable.c_str(), 0755);
}

}  // namespace
}  // namespace scan_test
