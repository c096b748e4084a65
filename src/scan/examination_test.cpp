#include "src/scan/examination.h"

#include <gtest/gtest.h>

namespace zebscan {
namespace {

TEST(ExaminationTest, CleanOnlyWhenEveryListedFileWasExtractedAndScanned) {
  ArchiveEvidence full;
  full.workDirectoryEmpty = full.extractionRan = full.listingComplete = true;
  full.listedFiles = 3;
  full.listedBytes = 300;
  const dos::TreeSummary allThere{3, 300, 1, 0, true};
  const ScanCoverage scanned{true, 3, "", "", {}, {}};

  struct Case {
    const char* what;
    ArchiveEvidence evidence;
    dos::TreeSummary extracted;
    ScanCoverage coverage;
    const char* reasonStart;  // nullptr: examined in full
  };
  ArchiveEvidence notEmptied = full;
  notEmptied.workDirectoryEmpty = false;
  ArchiveEvidence notExtracted = full;
  notExtracted.extractionRan = false;
  ArchiveEvidence cutListing = full;
  cutListing.listingComplete = false;
  const Case cases[] = {
      {"all there", full, allThere, scanned, nullptr},
      {"more scanned than listed", full, allThere, {true, 5, "", "", {}, {}}, nullptr},
      {"work directory not emptied", notEmptied, allThere, scanned, "the work directory"},
      {"no extraction", notExtracted, allThere, scanned, "the archive was not extracted"},
      {"listing cut short", cutListing, allThere, scanned, "the archiver's contents listing"},
      {"a file missing", full, {2, 200, 1, 0, true}, scanned, "2 files extracted of 3"},
      {"a file cut short", full, {3, 299, 1, 0, true}, scanned, "the extracted files hold 299"},
      {"a link in the work directory", full, {3, 300, 1, 1, true}, scanned, "the work directory"},
      {"an unreadable directory", full, {3, 300, 1, 0, false}, scanned, "the work directory"},
      {"report cut short",
       full,
       allThere,
       {false, 3, "", "", {}, {}},
       "the scan report is missing"},
      {"report without a count",
       full,
       allThere,
       {true, -1, "", "", {}, {}},
       "the scan report is missing"},
      {"fewer scanned",
       full,
       allThere,
       {true, 2, "", "", {}, {}},
       "the scanner examined 2 files of 3"},
  };
  for (const Case& c : cases) {
    const std::string reason = incompleteExamination(c.evidence, c.extracted, c.coverage);
    if (c.reasonStart == nullptr) {
      EXPECT_EQ(reason, "") << c.what;
    } else {
      EXPECT_TRUE(reason.starts_with(c.reasonStart)) << c.what << ": " << reason;
    }
  }
}

}  // namespace
}  // namespace zebscan
