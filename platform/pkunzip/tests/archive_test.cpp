// The test command's verdict and markers on every fixture archive.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/pkunzip/test_archive.h"
#include "platform/pkunzip/tests/pkunzip_test_support.h"

namespace pkunzip {
namespace {

std::vector<std::string> markersOf(const std::vector<Problem>& problems) {
  std::vector<std::string> out;
  for (const Problem& p : problems) out.push_back(marker(p).substr(10, 3));
  return out;
}

TEST(TestArchive, VerdictAndMarkersOnEveryFixture) {
  ASSERT_FALSE(testing::fixtureManifest().empty());
  for (const auto& [name, expected] : testing::fixtureManifest()) {
    for (unsigned threads : {1u, 4u}) {
      size_t tested = 0;
      const std::vector<Problem> problems =
          findProblems(testing::fixture(name), ExtractionLimits{}, threads, tested);
      const std::vector<std::string> found = markersOf(problems);
      std::string shown;
      for (const Problem& p : problems) shown += problemLine(p) + "\n";
      EXPECT_EQ(!problems.empty(), expected.damaged) << name << "\n" << shown;
      for (const std::string& code : expected.codes) {
        EXPECT_NE(std::find(found.begin(), found.end(), code), found.end())
            << name << " lacks " << code << "\n"
            << shown;
      }
    }
  }
}

TEST(TestArchive, OutputStaysShortWhateverTheArchiveHolds) {
  // The overlap bomb gives two problems for each of its 100 entries.
  const std::string text = testing::capture([&](std::FILE* stream) {
    Output out(stream);
    testArchive(testing::fixture("overlap-bomb.zip"), ExtractionLimits{}, 1, out);
  });
  EXPECT_LT(text.size(), 32767u);
  EXPECT_NE(text.find("PKUNZIP: (E26)"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 100 + 1 + 1);
}

TEST(TestArchive, SoundArchiveGivesHeadingAndClosingLineOnly) {
  const std::string text = testing::capture([&](std::FILE* stream) {
    Output out(stream);
    EXPECT_EQ(testArchive(testing::fixture("directories.zip"), ExtractionLimits{}, 1, out), 0);
  });
  EXPECT_EQ(text,
            "PKUNZIP (ZEBScan)  Testing directories.zip\r\n"
            "No problems found: 2 entries tested.\r\n");
}

TEST(TestArchive, LimitsComeFromTheSettings) {
  ExtractionLimits tight;
  tight.maxTotal = 1000;
  size_t tested = 0;
  const std::vector<Problem> problems =
      findProblems(testing::fixture("deflated.zip"), tight, 1, tested);
  const std::vector<std::string> found = markersOf(problems);
  EXPECT_NE(std::find(found.begin(), found.end(), "W04"), found.end());
}

// The archive is opened once, without waiting and without following a
// link: a FIFO must not block the test, a link must not lead elsewhere.
TEST(TestArchive, NeitherAFifoNorASymbolicLinkIsOpenedAsAnArchive) {
  testing::TempDir dir;
  const std::string fifo = dir.path() + "/FIFO.ZIP";
  const std::string link = dir.path() + "/X.ZIP";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink((testing::fixtureDir() + "/deflated.zip").c_str(), link.c_str()), 0);
  for (const std::string& host : {fifo, link}) {
    SCOPED_TRACE(host);
    ArchiveArgument archive;
    archive.dosName = host.substr(host.rfind('/') + 1);
    archive.hostPath = host;
    size_t tested = 0;
    const std::vector<Problem> problems = findProblems(archive, ExtractionLimits{}, 1, tested);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(marker(problems[0]), "PKUNZIP: (E02)");
  }
}

}  // namespace
}  // namespace pkunzip
