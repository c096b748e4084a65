#include "src/tools/command_catalog.h"

#include <gtest/gtest.h>

namespace zebscan {
namespace {

// Every line of the catalog, byte for byte: the interpreter, the archiver
// and the scanner read these texts, and the run log shows them.
TEST(CommandCatalogTest, EveryLineReadsAsTheToolsTakeIt) {
  const std::string archive = archiveArgument("\\UP LOADS", "A,B.ZIP");
  EXPECT_EQ(archive, "\"\\UP LOADS\"\\\"A,B.ZIP\"");
  const struct {
    std::string line;
    const char* expected;
  } cases[] = {
      {archiveListingCommand("\\TARGET"), "dir/b \\TARGET\\*.zip > ruzuvi.ls0"},
      {uploadListingCommand("\\TARGET", "NEW.ZIP"), "dir/b \\TARGET\\NEW.ZIP > ruzuvi.ls0"},
      {archiveListSortCommand(), "sort < ruzuvi.ls0 > ruzuvi.lst"},
      {unsortedListDeleteCommand(), "del ruzuvi.ls0 > nul"},
      {usageListingCommand("\\TARGET"), "dir/s \\TARGET\\*.zip > zeb.1"},
      {usageListingDeleteCommand(), "del zeb.1"},
      {testCommand("\\T\\A.ZIP"), "pkunzip -t \\T\\A.ZIP > crcchk.lst"},
      {testOutputDeleteCommand(), "del crcchk.lst > nul"},
      {listingCommand("\\T\\A.ZIP"), "pkunzip -vr \\T\\A.ZIP > filelist.zeb"},
      {extractionCommand("\\T\\A.ZIP"), "pkunzip -d -o -jhsr \\T\\A.ZIP > nul"},
      {quarantineCopyCommand("\\T\\A.ZIP", kDamagedCopySeparator, "\\BAD"),
       "copy \\T\\A.ZIP,\\BAD"},
      {quarantineCopyCommand("\\T\\A.ZIP", kInfectedCopySeparator, "\\MY BAD"),
       "copy \\T\\A.ZIP ,\"\\MY BAD\""},
      {archiveDeleteCommand("\\T\\A.ZIP"), "del \\T\\A.ZIP"},
      {scanCommand(), "scan \\ruzuvi\\tempdir\\*.* /nomem /sub /report \\ruzuvi\\zebvscn.1 > nul"},
      {uploadScanCommand("\\T\\A.TXT", UploadScan::kAsItIs),
       "scan \\T\\A.TXT /nomem /report \\ruzuvi\\zebvscn.1 > nul"},
      {uploadScanCommand("\\T\\A.ZIP", UploadScan::kBytesOnly),
       "scan \\T\\A.ZIP /bytes /nomem /report \\ruzuvi\\zebvscn.1 > nul"},
      {scanReportDeleteCommand(), "del zebvscn.1 > nul"},
      {killFileSortCommand(), "sort /r < killfile.lst > zeb1.lst"},
      {remainingFilesListingCommand(), "dir/b /a:-d /s \\ruzuvi\\tempdir\\*.* > zeb1.lst"},
      {killDirectorySortCommand(), "sort /r < killdir.lst > zeb1.lst"},
      {homeDirectoriesListingCommand(), "dir/b /a:d /s \\ruzuvi > zeb1.lst"},
      {workingListSortCommand(), "sort /r < zeb1.lst > zeb2.lst"},
      {firstWorkingListDeleteCommand(), "del zeb1.lst > nul"},
      {firstWorkingListDeleteShownCommand(), "del zeb1.lst"},
      {secondWorkingListDeleteCommand(), "del zeb2.lst > nul"},
      {killFileListDeleteCommand(), "del killfile.lst > nul"},
      {killDirectoryListDeleteCommand(), "del killdir.lst > nul"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, c.expected);
  // The scanner's line is 68 characters long.
  EXPECT_EQ(scanCommand().size(), 68u);
}

}  // namespace
}  // namespace zebscan
