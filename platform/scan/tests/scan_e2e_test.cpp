// The built scanner run end to end on a temporary drive, as the system
// runs it: from the home directory, with the system's command line.
#include <clamav.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/scan/engine_choice.h"
#include "platform/scan/tests/report_checks.h"
#include "platform/scan/tests/scan_e2e_test_support.h"

namespace scan_test {
namespace {

namespace fs = std::filesystem;

constexpr char kSignature[] = "ZEBScan.Test.EICAR.UNOFFICIAL";

void makeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

// Runs Info-ZIP zip in `dir` (archives are fixtures only).
void zipIn(const std::string& dir, const std::string& args) {
  const std::string command = "cd '" + dir + "' && zip -q " + args + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A directory outside the work directory for the files archives are made
// of: the EICAR file (eicar.com) and a clean one (note.txt).
std::string makeFixtureFiles(const ScanDrive& drive) {
  const std::string fixtures = drive.root() + "/fixtures";
  fs::create_directories(fixtures);
  std::ofstream(fixtures + "/eicar.com") << kEicar;
  std::ofstream(fixtures + "/note.txt") << "nothing to see\r\n";
  return fixtures;
}

// Clean files, the EICAR file in several guises, what cannot be examined,
// and a link out of the work directory to an infected file that must not
// be followed.
void makeMixedTree(const ScanDrive& drive) {
  const std::string work = drive.workDir();
  drive.writeWorkFile("clean.txt", "hello\r\n");
  drive.writeWorkFile("a,b.txt", kEicar);
  drive.writeWorkFile(".hidden.com", kEicar);
  drive.writeWorkFile("Possibly Infected:      0", kEicar);
  drive.writeWorkFile("sub1/readme.txt", "just text\r\n");
  drive.writeWorkFile("sub1/sub2/deep.com", kEicar + "\r\n");
  drive.writeWorkFile("sub1/sub2/empty.dat", "");
  // Past the size the engine reads into memory: scanned from its descriptor.
  drive.writeWorkFile("sub1/large.bin", kEicar + std::string(3u << 20, 'x'));
  makeFifo(work + "/pipe");
  makeLink("missing-target", work + "/dangling");
  fs::create_directories(drive.root() + "/outside");
  std::ofstream(drive.root() + "/outside/eicar.com") << kEicar;
  makeLink(drive.root() + "/outside", work + "/linkdir");

  const std::string fixtures = makeFixtureFiles(drive);
  zipIn(fixtures, "inner.zip eicar.com");
  zipIn(fixtures, "nested.zip inner.zip note.txt");
  zipIn(fixtures, "-P secret secret.zip note.txt");
  fs::copy_file(fixtures + "/nested.zip", work + "/nested.zip");
  fs::copy_file(fixtures + "/secret.zip", work + "/secret.zip");
}

const Environment kBundled = {{"ZEBSCAN_SIGNATURES", bundledSignatures()}};

TEST(ScanE2E, ListsEveryPossiblyInfectedFileOfTheWholeTree) {
  ScanDrive drive;
  makeMixedTree(drive);
  const ScanRun run = runScan(drive, systemCommandLine(), kBundled);
  EXPECT_EQ(run.status, 1) << run.output;
  ASSERT_TRUE(drive.hasReport()) << run.output;
  const std::string report = drive.report();

  EXPECT_EQ(checkReportForm(report), "     10");
  const std::vector<std::string> expected = {
      kWork + ".hidden.com  FOUND " + kSignature,
      kWork + "a_b.txt  FOUND " + kSignature,
      kWork + "dangling  NOT EXAMINED a symbolic link (not followed)",
      kWork + "linkdir  NOT EXAMINED a symbolic link (not followed)",
      kWork + "nested.zip  FOUND " + kSignature,
      kWork + "pipe  NOT EXAMINED a named pipe",
      kWork + "Possibly Infected_      0  FOUND " + kSignature,
      kWork + "secret.zip  FOUND Heuristics.Encrypted.Zip",
      kWork + "sub1\\large.bin  FOUND " + kSignature,
      kWork + "sub1\\sub2\\deep.com  FOUND " + kSignature,
  };
  EXPECT_EQ(findings(report), expected) << report;
  EXPECT_EQ(lineStartingWith(report, "Files Scanned:"), "Files Scanned:               10");
  const std::string engine = lineStartingWith(report, "Engine: libclamav ");
  EXPECT_NE(engine.find(" with 1 signatures from " + bundledSignatures()), std::string::npos)
      << report;
}

TEST(ScanE2E, SwitchesInAnyLetterCaseAndWithoutSubdirectories) {
  ScanDrive drive;
  drive.writeWorkFile("top.com", kEicar);
  drive.writeWorkFile("sub/deep.com", kEicar);
  const struct {
    std::vector<std::string> args;
    const char* count;
  } cases[] = {
      {{"\\RUZUVI\\TEMPDIR\\*.*", "/NOMEM", "/SUB", "/REPORT", "\\RUZUVI\\zebvscn.1"}, "      2"},
      {{"\\ruzuvi\\tempdir\\*.*", "/Report", "zebvscn.1"}, "      1"},     // no /sub
      {{"\\ruzuvi\\tempdir", "/sub", "/report", "zebvscn.1"}, "      2"},  // a directory
      {{"tempdir\\top.com", "/report", "zebvscn.1"}, "      1"},           // one file
      {{"\\ruzuvi\\tempdir\\*.txt", "/sub", "/report", "zebvscn.1"}, "      0"},
  };
  for (const auto& c : cases) {
    fs::remove(drive.home() + "/zebvscn.1");
    const ScanRun run = runScan(drive, c.args, kBundled);
    const std::string report = drive.report();
    EXPECT_EQ(checkReportForm(report), c.count) << c.args[0] << "\n" << run.output;
  }
}

TEST(ScanE2E, CleanTreeGivesZeroAndSaysSo) {
  ScanDrive drive;
  drive.writeWorkFile("readme.txt", "hello\r\n");
  drive.writeWorkFile("docs/a.txt", "more\r\n");
  const ScanRun run = runScan(drive, systemCommandLine(), kBundled);
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string report = drive.report();
  EXPECT_EQ(checkReportForm(report), "      0");
  EXPECT_EQ(findings(report), std::vector<std::string>{"No possibly infected file found."});
}

TEST(ScanE2E, TheBundledSignaturesOnlyWhenNamed) {
  ScanDrive drive;
  drive.writeWorkFile("eicar.com", kEicar);
  runScan(drive, systemCommandLine(), kBundled);
  EXPECT_EQ(findings(drive.report()),
            std::vector<std::string>{kWork + "eicar.com  FOUND " + kSignature});
  const ScanRun run = runScan(drive, systemCommandLine());  // ZEBSCAN_SIGNATURES unset
  if (scan::holdsDatabase(cl_retdbdir())) {
    EXPECT_NE(lineStartingWith(drive.report(), std::string("Engine: libclamav ")), "")
        << run.output;
    EXPECT_EQ(lineStartingWith(drive.report(), "Engine: ").find(bundledSignatures()),
              std::string::npos);
    return;
  }
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_FALSE(drive.hasReport());
  EXPECT_NE(run.errors.find("run freshclam"), std::string::npos) << run.errors;
}

TEST(ScanE2E, UnreadableFilesAndDirectoriesCountAsPossiblyInfected) {
  if (geteuid() == 0 && std::system("/usr/bin/setpriv --bounding-set -dac_override,"
                                    "-dac_read_search -- true 2>/dev/null") != 0) {
    GTEST_SKIP() << "root cannot give up its file-access override here: every file is readable";
  }
  ScanDrive drive;
  drive.writeWorkFile("locked.dat", "harmless");
  drive.writeWorkFile("closed/inside.dat", "harmless");
  drive.writeWorkFile("open.txt", "harmless");
  ASSERT_EQ(chmod((drive.workDir() + "/locked.dat").c_str(), 0), 0);
  ASSERT_EQ(chmod((drive.workDir() + "/closed").c_str(), 0), 0);
  const ScanRun run = runScan(drive, systemCommandLine(), kBundled, true);
  ASSERT_TRUE(drive.hasReport()) << run.output;
  const std::string report = drive.report();
  EXPECT_EQ(checkReportForm(report), "      2");
  const std::vector<std::string> found = findings(report);
  ASSERT_EQ(found.size(), 2u) << report;
  EXPECT_EQ(found[0].rfind(kWork + "closed  NOT EXAMINED directory cannot be read", 0), 0u)
      << found[0];
  EXPECT_EQ(found[1], kWork + "locked.dat  NOT EXAMINED cannot be opened: Permission denied");
}

TEST(ScanE2E, WhatIsBeyondTheEngineLimitsCountsAsPossiblyInfected) {
  ScanDrive drive;
  // Larger than libclamav's file size limit (100 MB); sparse, so cheap.
  drive.writeWorkFile("huge.bin", "");
  fs::resize_file(drive.workDir() + "/huge.bin", 110'000'000);
  // Archives nested deeper than libclamav's recursion limit (17).
  const std::string fixtures = drive.root() + "/fixtures";
  fs::create_directories(fixtures);
  std::ofstream(fixtures + "/level0.txt") << "bottom\r\n";
  for (int level = 1; level <= 20; ++level) {
    zipIn(fixtures, "level" + std::to_string(level) + ".zip level" + std::to_string(level - 1) +
                        (level == 1 ? ".txt" : ".zip"));
  }
  fs::copy_file(fixtures + "/level20.zip", drive.workDir() + "/deep.zip");

  const ScanRun run = runScan(drive, systemCommandLine(), kBundled);
  const std::string report = drive.report();
  EXPECT_EQ(checkReportForm(report), "      2") << run.output;
  const std::vector<std::string> expected = {
      kWork +
          "deep.zip  NOT EXAMINED beyond the engine's limit MaxRecursion"
          " (ZEBSCAN_SCAN_MAX_RECURSION)",
      kWork +
          "huge.bin  NOT EXAMINED beyond the engine's limit MaxFileSize"
          " (ZEBSCAN_SCAN_MAX_FILESIZE)",
  };
  EXPECT_EQ(findings(report), expected) << report;
}

TEST(ScanE2E, EngineLimitsFromTheEnvironment) {
  ScanDrive drive;
  drive.writeWorkFile("small.txt", std::string(1000, 'a'));
  drive.writeWorkFile("large.txt", std::string(3000, 'a'));
  Environment env = kBundled;
  env.push_back({"ZEBSCAN_SCAN_MAX_FILESIZE", "2000"});
  const ScanRun run = runScan(drive, systemCommandLine(), env);
  const std::string report = drive.report();
  EXPECT_EQ(checkReportForm(report), "      1") << run.output;
  EXPECT_EQ(findings(report), std::vector<std::string>{kWork + "large.txt  NOT EXAMINED beyond the "
                                                               "engine's limit MaxFileSize "
                                                               "(ZEBSCAN_SCAN_MAX_FILESIZE)"})
      << report;

  env.back().second = "2k";
  const ScanRun refused = runScan(drive, systemCommandLine(), env);
  EXPECT_EQ(refused.status, 2);
  EXPECT_FALSE(drive.hasReport());
  EXPECT_NE(refused.output.find("ZEBSCAN_SCAN_MAX_FILESIZE is not a number"), std::string::npos)
      << refused.output;
}

TEST(ScanE2E, NoReportWhenTheSignaturesCannotLoad) {
  ScanDrive drive;
  drive.writeWorkFile("eicar.com", kEicar);
  fs::create_directories(drive.root() + "/empty");
  std::ofstream(drive.root() + "/bad.ndb") << "this is not a signature\n";
  const struct {
    const char* what;
    std::string signatures;
  } cases[] = {
      {"missing", drive.root() + "/nothing-here"},
      {"empty directory", drive.root() + "/empty"},
      {"malformed", drive.root() + "/bad.ndb"},
  };
  for (const auto& c : cases) {
    // An earlier archive's report must not pass for this scan's.
    std::ofstream(drive.home() + "/zebvscn.1") << "Files Possibly Infected:      0\r\n";
    const ScanRun run = runScan(drive, systemCommandLine(), {{"ZEBSCAN_SIGNATURES", c.signatures}});
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_FALSE(drive.hasReport()) << c.what;
    EXPECT_NE(run.output.find("the virus scan engine cannot start"), std::string::npos)
        << c.what << ": " << run.output;
    EXPECT_NE(run.output.find("No report written."), std::string::npos) << c.what;
  }
}

TEST(ScanE2E, NoReportWhenTheScanCannotBeDone) {
  ScanDrive drive;
  const struct {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"missing directory", {"\\ruzuvi\\nothere\\*.*", "/sub", "/report", "\\ruzuvi\\zebvscn.1"}},
      {"unmapped drive", {"Q:\\*.*", "/report", "\\ruzuvi\\zebvscn.1"}},
      {"report directory missing", {"\\ruzuvi\\tempdir\\*.*", "/report", "\\nodir\\zebvscn.1"}},
      {"unknown switch", {"\\ruzuvi\\tempdir\\*.*", "/all", "/report", "\\ruzuvi\\zebvscn.1"}},
      {"disk full", {"\\ruzuvi\\tempdir\\*.*", "/report", "F:\\full"}},  // F: is /dev
  };
  Environment env = kBundled;
  env.push_back({"ZEBSCAN_DRIVE_F", "/dev"});
  for (const auto& c : cases) {
    const ScanRun run = runScan(drive, c.args, env);
    EXPECT_EQ(run.status, 2) << c.what << ": " << run.output;
    EXPECT_FALSE(drive.hasReport()) << c.what;
    EXPECT_FALSE(fs::exists(drive.root() + "/nodir")) << c.what;
  }
}

}  // namespace
}  // namespace scan_test
