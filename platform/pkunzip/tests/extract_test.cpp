// Extraction into a directory: names, safety against links and escapes,
// and the archives it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/pkunzip/extract_archive.h"
#include "platform/pkunzip/tests/pkunzip_test_support.h"

namespace pkunzip {
namespace {

namespace fs = std::filesystem;

// Runs the extraction with `work` as the current directory.
int extractInto(const std::string& work, const std::string& archive,
                const ExtractionLimits& limits = ExtractionLimits{}) {
  const fs::path before = fs::current_path();
  fs::current_path(work);
  int status = 0;
  testing::capture([&](std::FILE* stream) {
    Output out(stream);
    status = extractArchive(testing::fixture(archive), limits, 2, out);
  });
  fs::current_path(before);
  return status;
}

std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    out.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Extract, WritesMappedNamesBelowTheCurrentDirectoryOnly) {
  testing::TempDir temp;
  const std::string work = temp.path() + "/work";
  fs::create_directory(work);
  ASSERT_EQ(extractInto(work, "names.zip"), 0);
  EXPECT_EQ(tree(temp.path()),
            (std::vector<std::string>{
                "work/", "work/_hidden", "work/_ul.txt", "work/a/", "work/a/up.txt",
                "work/absolute.txt", "work/dir/", "work/dir/_lead.txt", "work/escape.txt",
                "work/star__.txt", "work/verylong.tar.gz", "work/windows/",
                "work/windows/drive.txt", "work/with bla.txt", "work/with_ co.txt"}));
  EXPECT_EQ(testing::readHostFile(work + "/escape.txt"), "../escape.txt");
}

TEST(Extract, WritesBothOfTwoNamesShortenedAlike) {
  testing::TempDir temp;
  ASSERT_EQ(extractInto(temp.path(), "collision.zip"), 0);
  EXPECT_EQ(tree(temp.path()), (std::vector<std::string>{"chapter_.txt", "chapter_.txt.~1"}));
  // The later entry takes the name the listing parser predicts.
  EXPECT_EQ(testing::readHostFile(temp.path() + "/chapter_.txt"), "two\n");
  EXPECT_EQ(testing::readHostFile(temp.path() + "/chapter_.txt.~1"), "one\n");
}

TEST(Extract, KeepsEveryCopyOfOneNameUnderTheNextFreeName) {
  testing::TempDir temp;
  ASSERT_EQ(extractInto(temp.path(), "copies.zip"), 0);
  EXPECT_EQ(tree(temp.path()), (std::vector<std::string>{"copy.txt", "copy.txt.~1", "copy.txt.~2",
                                                         "copy.txt.~3", "copy.txt.~4"}));
  EXPECT_EQ(testing::readHostFile(temp.path() + "/copy.txt"), "4\n");  // the last one
  EXPECT_EQ(testing::readHostFile(temp.path() + "/copy.txt.~2"), "taken\n");
  std::string copies;
  for (const char* name : {"/copy.txt.~1", "/copy.txt.~3", "/copy.txt.~4"}) {
    copies += testing::readHostFile(temp.path() + name);
  }
  EXPECT_EQ(copies, "1\n2\n3\n");
}

TEST(Extract, NeverFollowsLinksThatStandInTheWay) {
  testing::TempDir temp;
  const std::string work = temp.path() + "/work";
  fs::create_directories(temp.path() + "/elsewhere");
  fs::create_directory(work);
  fs::create_symlink(temp.path() + "/outside.txt", work + "/escape.txt");
  fs::create_directory_symlink(temp.path() + "/elsewhere", work + "/a");
  ASSERT_EQ(extractInto(work, "names.zip"), 0);
  EXPECT_FALSE(fs::exists(temp.path() + "/outside.txt"));
  EXPECT_TRUE(fs::is_empty(temp.path() + "/elsewhere"));
  EXPECT_FALSE(fs::is_symlink(work + "/escape.txt"));
  EXPECT_FALSE(fs::is_symlink(work + "/a"));
  EXPECT_TRUE(fs::is_regular_file(work + "/a/up.txt"));
}

TEST(Extract, ReplacesReadOnlyAndHardLinkedFilesWithoutTouchingTheOriginal) {
  testing::TempDir temp;
  const std::string work = temp.path() + "/work";
  fs::create_directory(work);
  std::ofstream(temp.path() + "/precious") << "precious";
  fs::create_hard_link(temp.path() + "/precious", work + "/_hidden");
  std::ofstream(work + "/_ul.txt") << "old";
  ::chmod((work + "/_ul.txt").c_str(), 0444);
  ASSERT_EQ(extractInto(work, "names.zip"), 0);
  EXPECT_EQ(testing::readHostFile(temp.path() + "/precious"), "precious");
  EXPECT_EQ(testing::readHostFile(work + "/_hidden"), ".hidden");
  EXPECT_EQ(testing::readHostFile(work + "/_ul.txt"), "nul.txt");
  for (const auto& e : fs::recursive_directory_iterator(work)) {
    struct stat st {};
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
    const mode_t owner = S_ISDIR(st.st_mode) ? S_IRWXU : (S_IRUSR | S_IWUSR);
    EXPECT_EQ(st.st_mode & owner, owner) << e.path();
  }
}

TEST(Extract, WritesStoredLinksAsPlainFiles) {
  testing::TempDir temp;
  ASSERT_EQ(extractInto(temp.path(), "symlink.zip"), 0);
  EXPECT_FALSE(fs::is_symlink(temp.path() + "/link"));
  EXPECT_EQ(testing::readHostFile(temp.path() + "/link"), "/etc/passwd");
}

TEST(Extract, RefusesOverlapBombAndEntriesPastTheLimits) {
  testing::TempDir temp;
  EXPECT_EQ(extractInto(temp.path(), "overlap-bomb.zip"), 2);
  EXPECT_TRUE(fs::is_empty(temp.path()));

  ExtractionLimits tight;
  tight.maxTotal = 60000;  // room for the 50000 zeros, not for the larger two
  EXPECT_EQ(extractInto(temp.path(), "deflated.zip", tight), 1);
  EXPECT_EQ(tree(temp.path()), (std::vector<std::string>{"data/", "data/zeros.bin"}));
}

TEST(Extract, KeepsDirectoriesOfTheArchive) {
  testing::TempDir temp;
  ASSERT_EQ(extractInto(temp.path(), "directories.zip"), 0);
  EXPECT_EQ(tree(temp.path()), (std::vector<std::string>{"other/", "other/deep/", "other/deep/er/",
                                                         "other/deep/er/x.dat", "top/", "top/sub/",
                                                         "top/sub/file.txt"}));
}

TEST(Extract, MakesAnEntryWithTheMsDosDirectoryAttributeADirectory) {
  testing::TempDir temp;
  ASSERT_EQ(extractInto(temp.path(), "dos-directory-attribute.zip"), 0);
  EXPECT_EQ(tree(temp.path()), (std::vector<std::string>{"dir/", "dir/file.txt"}));
}

}  // namespace
}  // namespace pkunzip
