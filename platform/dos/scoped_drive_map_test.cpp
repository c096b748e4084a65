#include "platform/dos/scoped_drive_map.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/dos_error.h"
#include "platform/dos/file.h"
#include "platform/dos/path_resolver.h"
#include "test_support/host_files.h"
#include "test_support/test_drive.h"

namespace dos {
namespace {

using test_support::freshDirectory;
using test_support::readHostFile;

// The code resolving `dosPath` raises, 0 when it resolves.
int resolveError(const char* dosPath) {
  try {
    resolvePath(dosPath);
  } catch (const DosError& e) {
    return e.code();
  }
  return 0;
}

// Two drives C: of their own, one host directory each, below the
// program's test drive (so that they lie on no other drive of the
// environment's map).
class ScopedDriveMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = freshDirectory("scoped-maps");
    for (const char* name : {"first", "second"}) {
      std::filesystem::create_directories(base_ + "/" + name + "/Shared");
    }
  }
  std::string drive(const char* name) const { return base_ + "/" + name; }

  // Writes `text` to C:\SHARED\NOTE.TXT through the map in place.
  static void writeNote(const std::string& text) {
    auto file = File::open("C:\\SHARED\\NOTE.TXT", OpenMode::kOutput);
    file->write(text);
  }

  std::string base_;
};

// Two tests of one program, each on a drive of its own: the note lands on
// the drive of the test that wrote it, and the environment's map is back
// once the test's map goes.
TEST_F(ScopedDriveMapTest, AFirstTestWritesToItsOwnDrive) {
  {
    ScopedDriveMap map('C', drive("first"));
    EXPECT_EQ(DriveMap::instance().hostRoot('C'), drive("first"));
    writeNote("first");
  }
  EXPECT_EQ(readHostFile(drive("first") + "/Shared/NOTE.TXT"), "first");
  EXPECT_FALSE(std::filesystem::exists(drive("second") + "/Shared/NOTE.TXT"));
  EXPECT_EQ(DriveMap::instance().hostRoot('C'), test_support::testDriveRoot());
}

TEST_F(ScopedDriveMapTest, ASecondTestWritesToAnotherDrive) {
  {
    ScopedDriveMap map('C', drive("second"));
    EXPECT_EQ(DriveMap::instance().hostRoot('C'), drive("second"));
    writeNote("second");
  }
  EXPECT_EQ(readHostFile(drive("second") + "/Shared/NOTE.TXT"), "second");
  EXPECT_FALSE(std::filesystem::exists(drive("first") + "/Shared/NOTE.TXT"));
  EXPECT_EQ(DriveMap::instance().hostRoot('C'), test_support::testDriveRoot());
}

TEST_F(ScopedDriveMapTest, MapsNestAndEachEndPutsBackTheOneBefore) {
  ScopedDriveMap outer('C', drive("first"));
  {
    ScopedDriveMap inner('C', drive("second"));
    EXPECT_EQ(DriveMap::instance().hostRoot('C'), drive("second"));
    EXPECT_FALSE(DriveMap::instance().hostRoot('F'));  // only the drives it names
  }
  EXPECT_EQ(DriveMap::instance().hostRoot('C'), drive("first"));
}

// A directory resolved while a cache scope is open must not carry its host
// path from one map into the next.
TEST_F(ScopedDriveMapTest, ACacheScopeForgetsTheDirectoriesOfTheMapBefore) {
  ResolveCacheScope scope;
  {
    ScopedDriveMap map('C', drive("first"));
    EXPECT_EQ(resolvePath("C:\\SHARED\\NOTE.TXT").path, drive("first") + "/Shared/NOTE.TXT");
  }
  {
    ScopedDriveMap map('C', drive("second"));
    EXPECT_EQ(resolvePath("C:\\SHARED\\NOTE.TXT").path, drive("second") + "/Shared/NOTE.TXT");
  }
  // Back on the environment's drive, which has no \SHARED.
  EXPECT_EQ(resolveError("C:\\SHARED\\NOTE.TXT"), kPathNotFound);
}

TEST_F(ScopedDriveMapTest, ADriveTheMapLeavesOutIsPathNotFound) {
  ScopedDriveMap map('D', drive("first"));
  EXPECT_EQ(resolvePath("D:\\SHARED").path, drive("first") + "/Shared");
  EXPECT_EQ(resolveError("C:\\SHARED"), kPathNotFound);
}

}  // namespace
}  // namespace dos
