#include "platform/scan/trimmed_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "test_support/temp_dir.h"

namespace scan {
namespace {

// A view reads the file's bytes, also after its pages were dropped; a file
// cut short under it reads as zeros past its new end and counts as
// changed, instead of faulting the process.
TEST(TrimmedMap, ReadsTheFileAgainAfterADropAndAFileCutShortReadsAsZerosAndChanged) {
  test_support::TempDir directory("zebscan-trimmed-map-test");
  const std::string path = directory.path() + "/file.bin";
  const long page = sysconf(_SC_PAGESIZE);
  std::string content;
  for (long i = 0; i < 4 * page; ++i) content.push_back(static_cast<char>('a' + i % 26));
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));

  std::string why;
  std::optional<TrimmedMap> view = TrimmedMap::of(fd, content.size(), why);
  ASSERT_TRUE(view) << why;
  EXPECT_EQ(view->bytes(), content);
  TrimmedMap::dropRead(view->bytes());
  EXPECT_EQ(view->bytes(), content);
  EXPECT_FALSE(view->changed());

  // Memory that is no view is left alone.
  std::string other = content;
  TrimmedMap::dropRead(other);
  EXPECT_EQ(other, content);

  ASSERT_EQ(ftruncate(fd, page), 0);
  EXPECT_EQ(view->bytes().substr(0, 1), "a");
  EXPECT_EQ(view->bytes()[2 * page], '\0');
  EXPECT_EQ(view->bytes()[3 * page + 5], '\0');
  EXPECT_TRUE(view->changed());
  close(fd);
}

TEST(TrimmedMap, NothingToMapIsSaid) {
  std::string why;
  EXPECT_FALSE(TrimmedMap::of(-1, 10, why));
  EXPECT_NE(why.find("cannot map"), std::string::npos);
}

}  // namespace
}  // namespace scan
