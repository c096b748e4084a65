// Containers at every depth, opened by this system's own readers and not
// left to libclamav's: each row made at test time around the EICAR file,
// beside its intact or clean twin, through the scan service and through
// a real clamd with the inspection beside it. Rows whose container's own
// headers disagree are not examined; what libclamav alone reads only in
// part (a second bzip2 stream, a ZIP64 archive inside a ZIP) or not at
// all (LZMA-alone, Unix compress, the ARM64 filter, a tar.gz after a
// shell script) is found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scan/tests/format_rows.h"
#include "platform/scan/tests/real_clamd.h"
#include "platform/scan/tests/report_checks.h"
#include "platform/scan/tests/scan_e2e_test_support.h"

namespace scan_test {
namespace {

#define FIXTURE(kind) "python3 \"$S/container_fixtures.py\" " kind " payload.com > $O"

const FormatRow kContainers[] = {
    // ZIP at every depth through the archiver's rules.
    FormatRow{"zip64_in_zip", "python3", "x.zip", FIXTURE("zip64_inner"), kFound, nullptr},
    FormatRow{"inner_zip_directory_offset_wrong", "python3", "x.zip", FIXTURE("cd_offset"),
              "NOT EXAMINED inner.zip: a ZIP archive that cannot be read: (E04) central "
              "directory offset or size points past the end record",
              FIXTURE("cd_intact")},
    FormatRow{"inner_entry_only_by_local_header", "python3", "x.zip", FIXTURE("local_only"),
              "NOT EXAMINED inner.zip: an ambiguous or damaged ZIP archive: (W01) 1189 bytes "
              "before the first entry",
              FIXTURE("local_intact")},
    FormatRow{"exe_with_zip_appended", "zip", "x.exe",
              "zip -q in.zip payload.com && { printf 'MZ'; head -c 3000 /dev/zero; cat in.zip; } "
              "> $O",
              kFound, nullptr},
    FormatRow{"exe_with_zip_appended_offsets_adjusted", "zip", "x.exe",
              "zip -q in.zip payload.com && { printf 'MZ'; head -c 3000 /dev/zero; cat in.zip; } "
              "> sfx.zip && zip -q -A sfx.zip && mv sfx.zip $O",
              kFound, nullptr},
    // tar and its headers.
    FormatRow{"tar_pax_size_differs_from_ustar", "python3", "x.tar", FIXTURE("pax_size"),
              "NOT EXAMINED an ambiguous tar archive: the pax size and the ustar size of "
              "payload.com differ",
              FIXTURE("pax_intact")},
    FormatRow{
        "tar_gnu_long_name", "tar", "x.tar",
        "n=$(printf 'n%.0s' $(seq 120)).com && cp payload.com $n && tar --format=gnu -cf $O $n",
        kFound, nullptr},
    // Every stream of a compressed file: the tar's second member is in the second stream.
    FormatRow{"bzip2_second_stream", "tar bzip2 head tail", "x.tar.bz2",
              "printf 'clean\\n' > clean.txt && tar cf t.tar clean.txt payload.com && "
              "head -c 1024 t.tar | bzip2 -c > $O && tail -c +1025 t.tar | bzip2 -c >> $O",
              kFound, nullptr},
    FormatRow{"gzip_second_member", "tar gzip head tail", "x.tar.gz",
              "printf 'clean\\n' > clean.txt && tar cf t.tar clean.txt payload.com && "
              "head -c 1024 t.tar | gzip -c > $O && tail -c +1025 t.tar | gzip -c >> $O",
              kFound, nullptr},
    // Formats libclamav does not open.
    FormatRow{"lzma_alone", "xz", "x.lzma", "xz --format=lzma -c payload.com > $O", kFound,
              nullptr},
    FormatRow{"tar_lzma", "tar xz", "x.tar.lzma", "tar cf - payload.com | xz --format=lzma -c > $O",
              kFound, nullptr},
    FormatRow{"unix_compress", "compress", "x.Z", "compress -c payload.com > $O", kFound, nullptr},
    FormatRow{"tar_unix_compress", "tar compress", "x.tar.Z",
              "tar cf - payload.com | compress -c > $O", kFound, nullptr},
    FormatRow{"xz_arm64_filter", "xz", "x.xz", "xz --arm64 --lzma2 -c payload.com > $O", kFound,
              nullptr},
    FormatRow{"ar_holding_tar_gz", "ar tar gzip", "x.deb",
              "tar czf data.tar.gz payload.com && echo 2.0 > debian-binary && "
              "ar rc $O debian-binary data.tar.gz",
              kFound, nullptr},
    FormatRow{"shell_script_with_tar_gz", "tar gzip", "install.sh",
              "{ printf '#!/bin/sh\\necho installing\\nexit 0\\n'; tar czf - payload.com; } > $O",
              kFound, nullptr},
    FormatRow{"cpio_newc", "cpio", "x.cpio", "echo payload.com | cpio -o -H newc > $O", kFound,
              nullptr},
    FormatRow{"cpio_odc", "cpio", "x.cpio", "echo payload.com | cpio -o -H odc > $O", kFound,
              nullptr},
    FormatRow{"iso9660", "genisoimage", "x.iso", "genisoimage -quiet -o $O payload.com", kFound,
              nullptr},
    // A container format nobody here opens (ARJ, known by its header).
    FormatRow{"arj_unopened", "printf", "x.arj",
              "{ printf '\\140\\352\\050\\000'; cat payload.com; } > $O",
              "NOT EXAMINED an ARJ archive which cannot be opened", "cat payload.com > $O"},
};

class ContainerE2E : public testing::TestWithParam<FormatRow> {};

TEST_P(ContainerE2E, InfectedIsCaughtAndTheIntactTwinPasses) {
  const FormatRow& row = GetParam();
  SKIP_WITHOUT_TOOLS(row.tools);
  ScanDrive drive;
  checkRow(row, drive, kBundled);
}

class ClamdContainerE2E : public testing::TestWithParam<FormatRow> {};

TEST_P(ClamdContainerE2E, InfectedIsCaughtAndTheIntactTwinPasses) {
  const FormatRow& row = GetParam();
  if (!RealClamd::installed()) GTEST_SKIP() << kNoClamd;
  SKIP_WITHOUT_TOOLS(row.tools);
  ScanDrive drive;
  RealClamd clamd(drive.root() + "/clamd", "1M");
  checkRow(row, drive, {{"ZEBSCAN_CLAMD", clamd.socketPath()}});
}

INSTANTIATE_TEST_SUITE_P(OpenedHere, ContainerE2E, testing::ValuesIn(kContainers), rowName);
INSTANTIATE_TEST_SUITE_P(OpenedHere, ClamdContainerE2E, testing::ValuesIn(kContainers), rowName);

// Scans the work directory with the limits `env` sets.
std::vector<std::string> findingsWith(const ScanDrive& drive, Environment env) {
  env.insert(env.end(), kBundled.begin(), kBundled.end());
  runScan(drive, systemCommandLine(), env);
  return findings(drive.report());
}

// A member past a limit inside an inner archive is not examined, never cut
// short at the limit and passed.
TEST(ContainerLimitsE2E, AMemberPastALimitInsideAnInnerArchiveIsNotExamined) {
  SKIP_WITHOUT_TOOLS("zip tar gzip");
  ScanDrive drive;
  const std::string large = kEicar + "\r\n" + std::string(200000, 'x');
  drive.writeWorkFile("x.zip", makeFixture(drive, "zip", large,
                                           "zip -q inner.zip payload.com && "
                                           "zip -q -0 $O.zip inner.zip && mv $O.zip $O"));
  drive.writeWorkFile("y.tar.gz", makeFixture(drive, "tar", large, "tar czf - payload.com > $O"));
  const std::string past =
      "  NOT EXAMINED beyond the engine's limit MaxFileSize "
      "(ZEBSCAN_SCAN_MAX_FILESIZE)";
  EXPECT_EQ(findingsWith(drive, {{"ZEBSCAN_SCAN_MAX_FILESIZE", "100000"}}),
            (std::vector<std::string>{kWork + "x.zip" + past, kWork + "y.tar.gz" + past}));
  EXPECT_EQ(findingsWith(drive, {}),
            (std::vector<std::string>{kWork + "x.zip  " + kFound, kWork + "y.tar.gz  " + kFound}));
}

TEST(ContainerLimitsE2E, MembersPastMaxFilesAreNotExamined) {
  SKIP_WITHOUT_TOOLS("tar gzip");
  ScanDrive drive;
  drive.writeWorkFile("many.tar.gz",
                      makeFixture(drive, "many", cleanPayload(),
                                  "for i in $(seq 30); do cp payload.com f$i.txt; done && "
                                  "tar czf $O f*.txt"));
  EXPECT_EQ(findingsWith(drive, {{"ZEBSCAN_SCAN_MAX_FILES", "20"}}),
            std::vector<std::string>{kWork + "many.tar.gz  NOT EXAMINED beyond the engine's limit "
                                             "MaxFiles (ZEBSCAN_SCAN_MAX_FILES)"});
  EXPECT_EQ(findingsWith(drive, {{"ZEBSCAN_SCAN_MAX_FILES", "40"}}),
            std::vector<std::string>{"No possibly infected file found."});
}

}  // namespace
}  // namespace scan_test
