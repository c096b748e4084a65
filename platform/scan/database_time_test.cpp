#include "platform/scan/database_time.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "test_support/temp_dir.h"

namespace scan {
namespace {

// A file that starts as freshclam's downloads do: a 512-byte header whose
// last field is the build time in seconds since 1970.
void writeSignedHeader(const std::string& path, long long built) {
  std::string head = "ClamAV-VDB:23 Dec 2025 09-29 +0000:27860:2077157:90:" + std::string(32, 'a') +
                     ":dsig:builder:" + std::to_string(built);
  head.resize(512, ' ');
  std::ofstream(path, std::ios::binary) << head;
}

void setModified(const std::string& path, std::time_t when) {
  const utimbuf times{when, when};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

TEST(DatabaseTime, TheNewestSignedHeaderElseTheNewestFile) {
  test_support::TempDir dir("zebscan-database-time");
  const std::string signedDir = dir.path() + "/signed", plainDir = dir.path() + "/plain";
  std::filesystem::create_directories(signedDir);
  std::filesystem::create_directories(plainDir);
  writeSignedHeader(signedDir + "/main.cvd", 1700000000);
  writeSignedHeader(signedDir + "/daily.cld", 1766482176);
  std::ofstream(signedDir + "/local.ndb") << "x";
  setModified(signedDir + "/local.ndb", 1800000000);  // a header beats a file's time
  std::ofstream(plainDir + "/a.ndb") << "x";
  std::ofstream(plainDir + "/b.hdb") << "x";
  std::ofstream(plainDir + "/notes.txt") << "x";  // no database file: not counted
  setModified(plainDir + "/a.ndb", 1600000000);
  setModified(plainDir + "/b.hdb", 1650000000);
  setModified(plainDir + "/notes.txt", 1900000000);
  EXPECT_EQ(databaseTime(signedDir), 1766482176);
  EXPECT_EQ(databaseTime(plainDir), 1650000000);
  EXPECT_EQ(databaseTime(plainDir + "/a.ndb"), 1600000000);  // a database file named
  EXPECT_EQ(databaseTime(dir.path() + "/missing"), 0);
}

}  // namespace
}  // namespace scan
