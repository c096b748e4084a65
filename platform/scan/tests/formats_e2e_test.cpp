// Formats libclamav does not open, end to end through the scan service
// and through a real clamd (with the scan service inspecting beside it):
// each made with the standard tool around the EICAR file and beside it
// its twin holding a clean file, which must pass clean. A row whose
// format nobody here opens has as its twin the same archive in a method
// the engine opens. Rows of formats the engine opens itself show that
// no false "not examined" is added.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/scan/tests/fake_clamd.h"
#include "platform/scan/tests/format_rows.h"
#include "platform/scan/tests/real_clamd.h"
#include "platform/scan/tests/report_checks.h"
#include "platform/scan/tests/scan_e2e_test_support.h"

namespace scan_test {
namespace {

namespace fs = std::filesystem;

class FormatE2E : public testing::TestWithParam<FormatRow> {};

TEST_P(FormatE2E, InfectedIsCaughtAndTheCleanTwinPasses) {
  const FormatRow& row = GetParam();
  SKIP_WITHOUT_TOOLS(row.tools);
  ScanDrive drive;
  checkRow(row, drive, kBundled);
}

// The same rows with a real clamd as the engine: what clamd cannot open
// is opened, or reported, by the scan service inspecting beside it.
class ClamdFormatE2E : public testing::TestWithParam<FormatRow> {};

TEST_P(ClamdFormatE2E, InfectedIsCaughtAndTheCleanTwinPasses) {
  const FormatRow& row = GetParam();
  if (!RealClamd::installed()) GTEST_SKIP() << kNoClamd;
  SKIP_WITHOUT_TOOLS(row.tools);
  ScanDrive drive;
  RealClamd clamd(drive.root() + "/clamd", "1M");
  // Over the socket (descriptors) and over TCP (streamed), each with its
  // clamd.conf read and without.
  const Environment cases[] = {
      {{"ZEBSCAN_CLAMD", clamd.socketPath()}},
      {{"ZEBSCAN_CLAMD", clamd.tcpAddress()}, {"ZEBSCAN_CLAMD_CONF", clamd.confPath()}},
  };
  for (const Environment& env : cases) {
    SCOPED_TRACE(env.front().second);
    checkRow(row, drive, env, std::to_string(&env - cases));
  }
}

// Single-stream compressed files libclamav does not decompress: expanded by the service.
const FormatRow kExpandedHere[] = {
    FormatRow{"zstd", "zstd", "x.zst", "zstd -q -c payload.com > $O", kFound, nullptr},
    FormatRow{"tar_zstd", "tar zstd", "x.tar.zst", "tar cf - payload.com | zstd -q -c > $O", kFound,
              nullptr},
    FormatRow{"lz4", "lz4", "x.lz4", "lz4 -q -c payload.com > $O", kFound, nullptr},
    FormatRow{"lz4_legacy", "lz4", "x.lz4", "lz4 -q -l -c payload.com > $O", kFound, nullptr},
    FormatRow{"lzip", "lzip", "x.lz", "lzip -c payload.com > $O", kFound, nullptr},
    FormatRow{"tar_lzip", "tar lzip", "x.tar.lz", "tar cf - payload.com | lzip -c > $O", kFound,
              nullptr},
    FormatRow{"lzop", "lzop", "x.lzo", "lzop -c payload.com > $O", kFound, nullptr},
    FormatRow{"lzop_crc32_best", "lzop", "x.lzo", "lzop -9 --crc32 -c payload.com > $O", kFound,
              nullptr},
    // Recognised by the bytes, whatever the name.
    FormatRow{"zstd_named_txt", "zstd", "x.txt", "zstd -q -c payload.com > $O", kFound, nullptr},
    // Expansions within expansions, and within an archive the engine opens.
    FormatRow{"zstd_in_lzip", "zstd lzip", "x.zst.lz", "zstd -q -c payload.com | lzip -c > $O",
              kFound, nullptr},
    FormatRow{"lz4_in_tar_zstd_in_zip", "zip tar zstd lz4", "x.zip",
              "lz4 -q -c payload.com > in.lz4 && tar cf in.tar in.lz4 && zstd -q in.tar && "
              "zip -q $O.zip in.tar.zst && mv $O.zip $O",
              kFound, nullptr},
    FormatRow{"zstd_cut_short", "zstd head", "x.zst", "zstd -q -c payload.com | head -c -8 > $O",
              "NOT EXAMINED Zstandard data that cannot be expanded: the stream is cut short",
              "zstd -q -c payload.com > $O"},
    FormatRow{"lzip_cut_short", "lzip head", "x.lz", "lzip -c payload.com | head -c -8 > $O",
              "NOT EXAMINED lzip data that cannot be expanded: Unexpected EOF",
              "lzip -c payload.com > $O"},
    // ZIP methods libclamav skips, expanded with the archiver's expanders.
    FormatRow{"zip_lzma", "7z", "x.zip", "7z a -tzip -mm=LZMA $O.zip payload.com && mv $O.zip $O",
              kFound, nullptr},
    FormatRow{"zip_xz", "7z", "x.zip", "7z a -tzip -mm=XZ $O.zip payload.com && mv $O.zip $O",
              kFound, nullptr},
    // 7z coders libclamav's own 7z reader lacks, read with libarchive.
    FormatRow{"sevenzip_bzip2", "7z", "x.7z", "7z a -m0=BZip2 $O.7z payload.com && mv $O.7z $O",
              kFound, nullptr},
    FormatRow{"sevenzip_bzip2_plain_header", "7z", "x.7z",
              "7z a -mhc=off -m0=BZip2 $O.7z payload.com && mv $O.7z $O", kFound, nullptr},
    FormatRow{"sevenzip_deflate", "7z", "x.7z", "7z a -m0=Deflate $O.7z payload.com && mv $O.7z $O",
              kFound, nullptr},
    FormatRow{"sevenzip_delta", "7z", "x.7z",
              "7z a -m0=Delta -m1=LZMA $O.7z payload.com && mv $O.7z $O", kFound, nullptr},
    FormatRow{"sevenzip_bzip2_in_zstd", "7z zstd", "x.7z.zst",
              "7z a -m0=BZip2 in.7z payload.com && zstd -q -c in.7z > $O", kFound, nullptr}};
INSTANTIATE_TEST_SUITE_P(ExpandedByTheService, FormatE2E, testing::ValuesIn(kExpandedHere),
                         rowName);
INSTANTIATE_TEST_SUITE_P(ExpandedHere, ClamdFormatE2E, testing::ValuesIn(kExpandedHere), rowName);

// Archives in a method nobody here opens: not examined, the method named.
const FormatRow kOpenedByNobody[] = {
    FormatRow{"zip_ppmd", "7z", "x.zip", "7z a -tzip -mm=PPMd $O.zip payload.com && mv $O.zip $O",
              "NOT EXAMINED payload.com: compressed with PPMd (ZIP method 98) which cannot be "
              "opened",
              "7z a -tzip -mm=Deflate $O.zip payload.com && mv $O.zip $O"},
    FormatRow{"zip_ppmd_inner", "7z zip", "x.zip",
              "7z a -tzip -mm=PPMd inner.zip payload.com && zip -q -0 $O.zip inner.zip && "
              "mv $O.zip $O",
              "NOT EXAMINED inner.zip: payload.com: compressed with PPMd (ZIP method 98) "
              "which cannot be opened",
              "zip -q inner.zip payload.com && zip -q -0 $O.zip inner.zip && mv $O.zip $O"},
    FormatRow{"zip_ppmd_in_zstd", "7z zstd", "x.zip.zst",
              "7z a -tzip -mm=PPMd in.zip payload.com && zstd -q -c in.zip > $O",
              "NOT EXAMINED Zstandard data: payload.com: compressed with PPMd (ZIP method 98) "
              "which cannot be opened",
              "7z a -tzip in.zip payload.com && zstd -q -c in.zip > $O"}};
INSTANTIATE_TEST_SUITE_P(OpenedByNobody, FormatE2E, testing::ValuesIn(kOpenedByNobody), rowName);
INSTANTIATE_TEST_SUITE_P(OpenedByNobody, ClamdFormatE2E, testing::ValuesIn(kOpenedByNobody),
                         rowName);

// What the engine opens itself: found, and nothing added by us.
const FormatRow kOpenedByTheEngine[] = {
    FormatRow{"gzip", "gzip", "x.gz", "gzip -c payload.com > $O", kFound, nullptr},
    FormatRow{"bzip2", "bzip2", "x.bz2", "bzip2 -c payload.com > $O", kFound, nullptr},
    FormatRow{"xz", "xz", "x.xz", "xz -c payload.com > $O", kFound, nullptr},
    FormatRow{"tar", "tar", "x.tar", "tar cf $O payload.com", kFound, nullptr},
    FormatRow{"zip_deflate", "zip", "x.zip", "zip -q $O.zip payload.com && mv $O.zip $O", kFound,
              nullptr},
    FormatRow{"zip_bzip2", "7z", "x.zip", "7z a -tzip -mm=BZip2 $O.zip payload.com && mv $O.zip $O",
              kFound, nullptr},
    FormatRow{"zip_deflate64", "7z", "x.zip",
              "7z a -tzip -mm=Deflate64 $O.zip payload.com && mv $O.zip $O", kFound, nullptr},
    FormatRow{"sevenzip_lzma", "7z", "x.7z", "7z a -m0=LZMA $O.7z payload.com && mv $O.7z $O",
              kFound, nullptr},
    FormatRow{"sevenzip_lzma2", "7z", "x.7z", "7z a -m0=LZMA2 $O.7z payload.com && mv $O.7z $O",
              kFound, nullptr},
    FormatRow{"sevenzip_ppmd", "7z", "x.7z", "7z a -m0=PPMd $O.7z payload.com && mv $O.7z $O",
              kFound, nullptr},
    FormatRow{"sevenzip_bcj_lzma", "7z", "x.7z",
              "7z a -m0=BCJ -m1=LZMA $O.7z payload.com && mv $O.7z $O", kFound, nullptr}};
INSTANTIATE_TEST_SUITE_P(OpenedByTheEngine, FormatE2E, testing::ValuesIn(kOpenedByTheEngine),
                         rowName);
INSTANTIATE_TEST_SUITE_P(OpenedByTheEngine, ClamdFormatE2E, testing::ValuesIn(kOpenedByTheEngine),
                         rowName);

// Scans the work directory with the limits `env` sets.
std::vector<std::string> findingsWith(const ScanDrive& drive, Environment env) {
  env.insert(env.end(), kBundled.begin(), kBundled.end());
  runScan(drive, systemCommandLine(), env);
  return findings(drive.report());
}

TEST(FormatLimitsE2E, AnExpansionPastTheEngineLimitsIsNotExamined) {
  SKIP_WITHOUT_TOOLS("zstd zip");
  ScanDrive drive;
  // 200 KB expanded from a few hundred bytes.
  const std::string large = kEicar + std::string(200000, 'x');
  drive.writeWorkFile("large.zst",
                      makeFixture(drive, "large", large, "zstd -q -c payload.com > $O"));
  const std::string found = kWork + "large.zst  FOUND ZEBScan.Test.EICAR.UNOFFICIAL";
  EXPECT_EQ(findingsWith(drive, {}), std::vector<std::string>{found});
  EXPECT_EQ(findingsWith(drive, {{"ZEBSCAN_SCAN_MAX_FILESIZE", "100000"}}),
            std::vector<std::string>{kWork + "large.zst  NOT EXAMINED beyond the engine's limit "
                                             "MaxFileSize (ZEBSCAN_SCAN_MAX_FILESIZE)"});

  // Two expansions of about 90 KB in one archive: together past 150 KB.
  fs::remove(drive.workDir() + "/large.zst");
  drive.writeWorkFile("two.zip", makeFixture(drive, "two", padding(2000),
                                             "zstd -q -c payload.com > a.zst && cp a.zst b.zst && "
                                             "zip -q -0 $O.zip a.zst b.zst && mv $O.zip $O"));
  EXPECT_EQ(findingsWith(drive, {}), std::vector<std::string>{"No possibly infected file found."});
  EXPECT_EQ(findingsWith(drive, {{"ZEBSCAN_SCAN_MAX_SCANSIZE", "150000"}}),
            std::vector<std::string>{kWork + "two.zip  NOT EXAMINED beyond the engine's limit "
                                             "MaxScanSize (ZEBSCAN_SCAN_MAX_SCANSIZE)"});
}

TEST(FormatLimitsE2E, ExpansionsNestedPastTheRecursionLimitAreNotExamined) {
  SKIP_WITHOUT_TOOLS("zstd");
  ScanDrive drive;
  // The EICAR file three expansions down.
  drive.writeWorkFile("deep.zst",
                      makeFixture(drive, "deep", infectedPayload(),
                                  "zstd -q -c payload.com | zstd -q -c | zstd -q -c > $O"));
  EXPECT_EQ(findingsWith(drive, {{"ZEBSCAN_SCAN_MAX_RECURSION", "3"}}),
            std::vector<std::string>{kWork + "deep.zst  FOUND ZEBScan.Test.EICAR.UNOFFICIAL"});
  EXPECT_EQ(findingsWith(drive, {{"ZEBSCAN_SCAN_MAX_RECURSION", "2"}}),
            std::vector<std::string>{kWork + "deep.zst  NOT EXAMINED beyond the engine's limit "
                                             "MaxRecursion (ZEBSCAN_SCAN_MAX_RECURSION)"});
}

// libclamav keeps clean files in a cache by content: what it passed once
// while we found something in it must not pass the next time.
TEST(FormatCacheE2E, TheSameExpandedFileTwiceIsCaughtTwice) {
  SKIP_WITHOUT_TOOLS("zstd 7z");
  ScanDrive drive;
  const std::string zst =
      makeFixture(drive, "zst", infectedPayload(), "zstd -q -c payload.com > $O");
  const std::string ppmd = makeFixture(drive, "ppmd", cleanPayload(),
                                       "7z a -tzip -mm=PPMd $O.zip payload.com && mv $O.zip $O");
  const std::string clean =
      makeFixture(drive, "clean", cleanPayload(), "zstd -q -c payload.com > $O");
  for (const char* n : {"1", "2"}) {
    drive.writeWorkFile(std::string("a") + n + ".zst", zst);
    drive.writeWorkFile(std::string("b") + n + ".zip", ppmd);
    drive.writeWorkFile(std::string("c") + n + ".zst", clean);
  }
  const std::string notOpened =
      "  NOT EXAMINED payload.com: compressed with PPMd (ZIP method 98) which cannot be opened";
  EXPECT_EQ(findingsWith(drive, {}),
            (std::vector<std::string>{kWork + "a1.zst  " + kFound, kWork + "a2.zst  " + kFound,
                                      kWork + "b1.zip" + notOpened, kWork + "b2.zip" + notOpened}));
}

// With clamd, what the inspection beside it expands goes to clamd within
// the limits of the clamd.conf that describes that clamd.
TEST(ClamdFormatLimitsE2E, AnExpansionPastTheClamdLimitsIsNotExamined) {
  if (!RealClamd::installed()) GTEST_SKIP() << kNoClamd;
  SKIP_WITHOUT_TOOLS("zstd");
  ScanDrive drive;
  RealClamd clamd(drive.root() + "/clamd", "1M");
  // 200 KB expanded from a few hundred bytes, the EICAR file at its start.
  const std::string large = kEicar + std::string(200000, 'x');
  drive.writeWorkFile("large.zst",
                      makeFixture(drive, "large", large, "zstd -q -c payload.com > $O"));
  const std::string conf = drive.root() + "/limits.conf";
  const struct {
    std::string lines;
    std::string finding;
  } cases[] = {
      {"MaxFileSize 100K\n", "NOT EXAMINED beyond clamd's limit MaxFileSize"},
      {"MaxScanSize 150K\n", "NOT EXAMINED beyond clamd's limit MaxScanSize"},
      {"MaxFileSize 300K\n", kFound},
      {"", kFound},
  };
  for (const auto& c : cases) {
    std::ofstream(conf) << c.lines << "LocalSocket " << clamd.socketPath() << "\n";
    const ScanRun run =
        runScan(drive, systemCommandLine(),
                {{"ZEBSCAN_CLAMD", clamd.socketPath()}, {"ZEBSCAN_CLAMD_CONF", conf}});
    EXPECT_EQ(findings(drive.report()), std::vector<std::string>{kWork + "large.zst  " + c.finding})
        << c.lines << run.output << run.errors;
  }
}

// A run with clamd (scan-hold, as the system starts it) starts the
// inspection beside it, and each scan of the run asks it.
TEST(ClamdInspectionE2E, TheRunStartsTheInspectionForItsScans) {
  if (!RealClamd::installed()) GTEST_SKIP() << kNoClamd;
  SKIP_WITHOUT_TOOLS("zstd");
  ScanDrive drive;
  RealClamd clamd(drive.root() + "/clamd", "1M");
  drive.writeWorkFile("x.zst",
                      makeFixture(drive, "zst", infectedPayload(), "zstd -q -c payload.com > $O"));
  drive.writeWorkFile("clean.txt", cleanPayload());
  std::vector<std::string> argv = {holdProgram(), scanProgram()};
  for (const std::string& arg : systemCommandLine()) argv.push_back(arg);
  // Through its clamd.conf (the system clamd) and named.
  for (const Environment& env : {Environment{{"ZEBSCAN_CLAMD_CONF", clamd.confPath()}},
                                 Environment{{"ZEBSCAN_CLAMD", clamd.tcpAddress()}}}) {
    const ScanRun run = runInDrive(drive, argv, env);
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_EQ(findings(drive.report()), std::vector<std::string>{kWork + "x.zst  " + kFound})
        << run.output << run.errors;
    EXPECT_NE(lineStartingWith(drive.report(), "Engine: ClamAV 1."), "");
  }
}

// The inspection's workers scan from directories of their own: a
// relative socket path still reaches clamd with what they expand, as it
// is found from where the scan was started.
TEST(ClamdInspectionE2E, ARelativeSocketPathReachesClamdFromTheWorkers) {
  if (!RealClamd::installed()) GTEST_SKIP() << kNoClamd;
  SKIP_WITHOUT_TOOLS("zstd");
  ScanDrive drive;
  RealClamd clamd(drive.root() + "/clamd", "1M");
  drive.writeWorkFile("x.zst",
                      makeFixture(drive, "zst", infectedPayload(), "zstd -q -c payload.com > $O"));
  // The scan runs in the drive's home, beside the clamd directory.
  const std::string relative = fs::relative(clamd.socketPath(), drive.home()).string();
  ASSERT_EQ(relative, "../clamd/clamd.sock");
  const ScanRun run = runScan(drive, systemCommandLine(), {{"ZEBSCAN_CLAMD", relative}});
  EXPECT_EQ(run.status, 1) << run.output << run.errors;
  EXPECT_EQ(findings(drive.report()), std::vector<std::string>{kWork + "x.zst  " + kFound})
      << run.output << run.errors;
}

// The inspection is part of the engine: when it does not answer, no report.
TEST(ClamdInspectionE2E, NoReportWhenTheInspectionDoesNotAnswer) {
  ScanDrive drive;
  drive.writeWorkFile("clean.txt", "hello\r\n");
  const std::string socketPath = drive.root() + "/fake.sock";
  FakeClamd clamd(socketPath, FakeClamd::Fault::kReverse);
  const std::string dead = deadSocket(drive.root());
  const ScanRun run = runScan(drive, systemCommandLine(),
                              {{"ZEBSCAN_CLAMD", socketPath}, {"ZEBSCAN_SCAN_INSPECTION", dead}});
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_FALSE(drive.hasReport());
  EXPECT_EQ(run.errors.rfind("scan: the virus scan engine cannot start: cannot reach the scan "
                             "service at " +
                                 dead,
                             0),
            0u)
      << run.errors;
  // Its twin: the inspection started by the scan itself.
  const ScanRun own = runScan(drive, systemCommandLine(), {{"ZEBSCAN_CLAMD", socketPath}});
  EXPECT_EQ(own.status, 0) << own.output << own.errors;
}

}  // namespace
}  // namespace scan_test
