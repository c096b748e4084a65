// The upload's own bytes (upload_bytes.h) scanned beside its extracted
// files, with the run's scan service and with a real clamd: what only the
// upload holds is found wherever it lies, is scanned whole whatever the
// size of the entries, and is not examined when a limit stops its scan;
// the entries' data, scanned as the files, is not read again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/scan/clamav_engine.h"
#include "platform/scan/engine_limits.h"
#include "platform/scan/tests/real_clamd.h"
#include "platform/scan/tests/report_checks.h"
#include "platform/scan/tests/scan_e2e_test_support.h"

namespace scan_test {
namespace {

namespace fs = std::filesystem;

// Found anywhere in a file, unlike the bundled EICAR signature, which must
// stand at its start: it shows what the engine sees of the upload itself.
constexpr char kMarker[] = "ZEBSCAN-TEST-MARKER-FOUND-IN-ANY-PLACE";
constexpr char kMarkerFound[] = "C:\\RUZUVI\\UPLOAD.ZIP  FOUND ZEBScan.Test.Marker.UNOFFICIAL";
constexpr char kNothing[] = "No possibly infected file found.";
constexpr char kUpload[] = "C:\\RUZUVI\\UPLOAD.ZIP";

std::string hex(const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : text) out += {kDigits[c >> 4], kDigits[c & 15]};
  return out;
}

// The bundled signatures and the marker's in `dir`.
void writeSignatures(const std::string& dir) {
  fs::create_directories(dir);
  fs::copy_file(bundledSignatures() + "/zebscan-test.ndb", dir + "/zebscan-test.ndb",
                fs::copy_options::overwrite_existing);
  std::ofstream(dir + "/marker.ndb") << "ZEBScan.Test.Marker:0:*:" << hex(kMarker) << "\n";
}

bool haveTools() {
  return std::system("command -v python3 >/dev/null && command -v zip >/dev/null") == 0;
}
constexpr char kNoTools[] = "python3 or zip is not installed";

// The uploads of upload_fixtures.py, an encrypted one and one in a method
// that nothing here opens (PPMd), in the drive's directory "uploads".
std::string makeUploads(const ScanDrive& drive) {
  const std::string dir = drive.root() + "/uploads";
  fs::create_directories(dir);
  std::ofstream(dir + "/note.txt") << "nothing to see\r\n";
  const std::string command =
      "python3 '" ZEBSCAN_SCAN_TESTS_DIR "/upload_fixtures.py' '" + dir + "' '" + kMarker + "' '" +
      kEicar + "' && cd '" + dir +
      "' && zip -q -P secret secret.zip note.txt && 7z a -tzip -mm=PPMd ppmd.zip note.txt "
      ">/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return dir;
}

struct UploadCase {
  const char* upload;       // of makeUploads
  const char* fileText;     // of the one extracted file
  const char* maxScanSize;  // ZEBSCAN_SCAN_MAX_SCANSIZE, "" for the default
  std::vector<std::string> findings;
};

// Scans `c`'s file with `c`'s upload beside it in `env`.
std::vector<std::string> scanWithUpload(ScanDrive& drive, const std::string& uploads,
                                        const UploadCase& c, Environment env) {
  drive.writeWorkFile("file.com", c.fileText);
  fs::copy_file(uploads + "/" + c.upload, drive.home() + "/UPLOAD.ZIP",
                fs::copy_options::overwrite_existing);
  env.emplace_back("ZEBSCAN_SCAN_UPLOAD", kUpload);
  if (*c.maxScanSize != '\0') env.emplace_back("ZEBSCAN_SCAN_MAX_SCANSIZE", c.maxScanSize);
  const ScanRun run = runScan(drive, systemCommandLine(), env);
  const std::string report = drive.report();
  EXPECT_EQ(lineStartingWith(report, "Files Scanned:"), "Files Scanned:                1")
      << c.upload << run.output << run.errors;
  return findings(report);
}

// With the run's scan service. The large uploads are nine entries that
// expand to 450 MB, past the engine's MaxScanSize (400 MB, or the 200 KB
// set), in 460 KB: read as bytes alone, their own bytes (about 1 KB) are
// scanned whole, so the marker in the comment is found past the 200 KB
// where a scan of the whole upload stops, a clean one passes whatever its
// entries hold, and only a limit below its own bytes leaves it not
// examined.
TEST(UploadBytesE2E, WhatOnlyTheUploadHoldsIsScannedWholeAndNothingElse) {
  if (!haveTools()) GTEST_SKIP() << kNoTools;
  ScanDrive drive;
  const std::string uploads = makeUploads(drive);
  writeSignatures(drive.root() + "/signatures");
  const std::string limit =
      "NOT EXAMINED beyond the engine's limit MaxScanSize (ZEBSCAN_SCAN_MAX_SCANSIZE)";
  const UploadCase cases[] = {
      {"comment.zip", "hello\r\n", "", {kMarkerFound}},
      {"extra.zip", "hello\r\n", "", {kMarkerFound}},
      {"between.zip", "hello\r\n", "", {kMarkerFound}},
      {"large-marked.zip", "hello\r\n", "200000", {kMarkerFound}},
      {"large.zip", "hello\r\n", "200000", {kNothing}},
      {"large.zip", "hello\r\n", "", {kNothing}},
      {"large.zip", "hello\r\n", "500", {std::string(kUpload) + "  " + limit}},
      // The entries' data is the extracted files: the files' verdict stands.
      {"infected.zip", "hello\r\n", "", {kNothing}},
      {"infected.zip",
       kEicar.c_str(),
       "",
       {kWork + "file.com  FOUND ZEBScan.Test.EICAR.UNOFFICIAL"}},
      // What was encrypted was settled on the files.
      {"secret.zip", "hello\r\n", "", {kNothing}},
      // Nothing in the own bytes is opened: the headers of an entry in a
      // method that cannot be expanded are bytes like any other.
      {"ppmd.zip", "hello\r\n", "", {kNothing}},
  };
  for (const UploadCase& c : cases) {
    EXPECT_EQ(
        scanWithUpload(drive, uploads, c, {{"ZEBSCAN_SIGNATURES", drive.root() + "/signatures"}}),
        c.findings)
        << c.upload << " " << c.maxScanSize;
  }
}

// With clamd (the alerts on, the inspection beside it), over its socket
// and over TCP: clamd is handed the own bytes alone (it opens what it
// recognises in them, but no entry's data is there to expand), so the
// same verdicts, the 460 KB upload past clamd's MaxScanSize included.
TEST(UploadBytesE2E, WithClamdTheUploadsOwnBytesAlone) {
  if (!RealClamd::installed()) GTEST_SKIP() << kNoClamd;
  if (!haveTools()) GTEST_SKIP() << kNoTools;
  ScanDrive drive;
  const std::string uploads = makeUploads(drive);
  writeSignatures(drive.root() + "/clamd/db");
  RealClamd clamd(drive.root() + "/clamd", "1M");
  const UploadCase cases[] = {
      {"comment.zip", "hello\r\n", "", {kMarkerFound}},
      {"extra.zip", "hello\r\n", "", {kMarkerFound}},
      {"between.zip", "hello\r\n", "", {kMarkerFound}},
      {"large-marked.zip", "hello\r\n", "", {kMarkerFound}},
      {"large.zip", "hello\r\n", "", {kNothing}},
      {"infected.zip", "hello\r\n", "", {kNothing}},
      {"secret.zip", "hello\r\n", "", {kNothing}},
      {"ppmd.zip", "hello\r\n", "", {kNothing}},
  };
  for (const std::string& address : {clamd.socketPath(), clamd.tcpAddress()}) {
    for (const UploadCase& c : cases) {
      EXPECT_EQ(scanWithUpload(drive, uploads, c,
                               {{"ZEBSCAN_CLAMD", address}, {"ZEBSCAN_CLAMD_CONF", "/dev/null"}}),
                c.findings)
          << c.upload << " " << address;
    }
  }
}

// The engine's scan of bytes alone opens nothing, not even the file's own
// format, and a limit that stops it short is the limit heuristic.
TEST(UploadBytesE2E, TheEnginesScanOfBytesAloneOpensNothingAndStopsOnlyAtALimit) {
  if (!haveTools()) GTEST_SKIP() << kNoTools;
  ScanDrive drive;
  const std::string dir = drive.root() + "/bytes";
  fs::create_directories(dir + "/tmp");
  std::ofstream(dir + "/eicar.com") << kEicar;
  std::ofstream(dir + "/clean.bin") << std::string(300000, 'x');
  const std::string zip = "cd '" + dir + "' && zip -q -0 stored.zip eicar.com";
  ASSERT_EQ(std::system(zip.c_str()), 0) << zip;
  scan::ClamavEngine::Settings settings;
  settings.limits[1] = 100000;  // MaxScanSize
  settings.temporaryDirectory = dir + "/tmp";
  const std::unique_ptr<scan::ClamavEngine> engine =
      scan::ClamavEngine::load(bundledSignatures(), settings);
  const auto scan = [&](const std::string& name, scan::ScanDepth depth) {
    const int fd = open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << name;
    scan::FileVerdict verdict =
        depth == scan::ScanDepth::kWhole ? engine->scanFile(fd, name) : engine->scanBytes(fd, name);
    close(fd);
    return verdict.detail;
  };
  EXPECT_EQ(scan("stored.zip", scan::ScanDepth::kWhole), "ZEBScan.Test.EICAR.UNOFFICIAL");
  EXPECT_EQ(scan("stored.zip", scan::ScanDepth::kBytesOnly), "");  // the member is not opened
  EXPECT_EQ(scan("eicar.com", scan::ScanDepth::kBytesOnly), "ZEBScan.Test.EICAR.UNOFFICIAL");
  EXPECT_EQ(scan("clean.bin", scan::ScanDepth::kBytesOnly),
            "Heuristics.Limits.Exceeded.MaxScanSize");
}

}  // namespace
}  // namespace scan_test
