#include "platform/dos/path_resolver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/dos/ascii_case.h"
#include "platform/dos/directory.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_name.h"
#include "test_support/host_files.h"
#include "test_support/test_drive.h"

namespace dos {
namespace {

using test_support::freshDirectory;
using test_support::writeHostFile;

class PathResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = freshDirectory("resolve");
    std::filesystem::create_directories(dir_ + "/Data/Sub");
    writeHostFile(dir_ + "/Data/file.txt", "x");
    writeHostFile(dir_ + "/A.txt", "upper");
    writeHostFile(dir_ + "/a.txt", "lower");
    std::filesystem::create_directory_symlink("/etc", dir_ + "/escape");
  }
  std::string dir_;
};

TEST_F(PathResolverTest, ResolvesComponentsByLetterCaseAndDots) {
  struct Case {
    const char* dos;
    const char* host;  // below dir_
    bool exists;
  } cases[] = {
      {"\\resolve\\DATA\\FILE.TXT", "/Data/file.txt", true},
      {"\\RESOLVE\\data\\sub", "/Data/Sub", true},
      {"data\\file.txt", "/Data/file.txt", true},  // relative to the current directory
      {"C:data/file.txt", "/Data/file.txt", true},
      {"a.txt", "/a.txt", true},  // an exact match wins over a folded one
      {"A.txt", "/A.txt", true},
      {"A.TXT", "/A.txt", true},  // otherwise the lowest folded match
      {"\\resolve\\.\\Data\\..\\Data\\file.txt", "/Data/file.txt", true},
      {"New File.Txt", "/New File.Txt", false},  // a missing name keeps its case
  };
  for (const Case& c : cases) {
    HostPath host = resolvePath(c.dos);
    EXPECT_EQ(host.path, dir_ + c.host) << c.dos;
    EXPECT_EQ(host.exists, c.exists) << c.dos;
  }
}

TEST_F(PathResolverTest, DotDotStopsAtTheDriveRoot) {
  EXPECT_EQ(resolvePath("\\..\\..\\resolve\\a.txt").path, dir_ + "/a.txt");
  EXPECT_EQ(resolvePath("..\\..\\..\\..").path, test_support::testDriveRoot());
}

TEST_F(PathResolverTest, FailuresAlongThePathArePathNotFound) {
  const char* cases[] = {
      "Q:\\anything",               // unmapped drive
      "\\resolve\\nodir\\x",        // missing directory on the way
      "\\resolve\\a.txt\\x",        // a file used as a directory
      "\\resolve\\escape\\passwd",  // links are never followed
  };
  for (const char* dos : cases) {
    try {
      resolvePath(dos);
      ADD_FAILURE() << dos << " resolved";
    } catch (const DosError& e) {
      EXPECT_EQ(e.code(), kPathNotFound) << dos;
    }
  }
}

TEST_F(PathResolverTest, NulIsTheNullDeviceInAnyDirectory) {
  for (const char* dos : {"nul", "NUL.LST", "\\resolve\\Data\\Nul", "\\nowhere\\nul"}) {
    EXPECT_EQ(resolvePath(dos).path, "/dev/null") << dos;
  }
  EXPECT_FALSE(isNullDevice("null"));
  EXPECT_FALSE(resolvePath("NUL.ZIP").exists);  // never an existing file
  EXPECT_TRUE(resolvePath("NUL.ZIP").nullDevice);
}

TEST_F(PathResolverTest, AliasesResolveBackToTheirHostNames) {
  const std::string names[] = {"a,b.zip", "evil.zip\r", " lead.zip", "NUL.ZIP",
                               std::string(50, 'L') + ".zip"};
  for (const std::string& name : names) {
    writeHostFile(dir_ + "/Data/" + name, name);
    const std::string alias = aliasOf(name);
    for (const std::string& dos : {"data\\" + alias, "\\RESOLVE\\DATA\\" + asciiUpper(alias)}) {
      HostPath host = resolvePath(dos);
      EXPECT_EQ(host.path, dir_ + "/Data/" + name) << dos;
      EXPECT_TRUE(host.exists) << dos;
    }
  }
  // A directory under an alias is a directory on the way like any other.
  std::filesystem::create_directory(dir_ + "/Data/d,ir");
  writeHostFile(dir_ + "/Data/d,ir/in.txt", "in");
  EXPECT_EQ(resolvePath("data\\" + aliasOf("d,ir") + "\\IN.TXT").path, dir_ + "/Data/d,ir/in.txt");
  // An alias nobody shows is a missing name, kept as written.
  EXPECT_FALSE(resolvePath("data\\ab~0000000000000000.zip").exists);
}

TEST_F(PathResolverTest, ANameCopyingAnotherEntrysAliasNeverStandsInForIt) {
  const std::string alias = aliasOf("ev,il.zip");
  writeHostFile(dir_ + "/Data/ev,il.zip", "infected");
  writeHostFile(dir_ + "/Data/" + alias, "clean decoy");
  // The alias is the original's; the copy is reached under its own alias.
  EXPECT_EQ(resolvePath("data\\" + alias).path, dir_ + "/Data/ev,il.zip");
  EXPECT_EQ(resolvePath("data\\" + aliasOf(alias)).path, dir_ + "/Data/" + alias);
  // Alone, a name of alias form keeps its name.
  std::filesystem::remove(dir_ + "/Data/ev,il.zip");
  EXPECT_EQ(resolvePath("data\\" + alias).path, dir_ + "/Data/" + alias);
}

TEST_F(PathResolverTest, ANameListedBeforeANeighbourWentStillReachesItsFile) {
  // Two names made to share one alias each show a further one; once one
  // is gone the other shows its first alias again, and the further one it
  // was listed under still reaches it.
  writeHostFile(dir_ + "/Data/ZEBCOL,0FBA49DA9F442CC5.zip", "a");
  writeHostFile(dir_ + "/Data/ZEBCOL,3A4FEE14CFC99BAC.zip", "b");
  EXPECT_EQ(resolvePath("data\\ZEBCOL~DD6B1582FD3A01A9.zip").path,
            dir_ + "/Data/ZEBCOL,3A4FEE14CFC99BAC.zip");
  std::filesystem::remove(dir_ + "/Data/ZEBCOL,0FBA49DA9F442CC5.zip");
  for (const char* name : {"ZEBCOL~DD6B1582FD3A01A9.zip", "ZEBCOL~251D9DE200993DF4.zip"}) {
    EXPECT_EQ(resolvePath(std::string("data\\") + name).path,
              dir_ + "/Data/ZEBCOL,3A4FEE14CFC99BAC.zip")
        << name;
  }
  EXPECT_FALSE(resolvePath("data\\ZEBCOL~0D1EBB06F59289F4.zip").exists);
}

TEST_F(PathResolverTest, AHostNameShownUnderAnotherNameNamesNothingAndIsNamed) {
  // Two names of alias form equal but for letter case: each is shown
  // under its own alias, and neither name written as it is reaches one,
  // nor may a new file be made over it.
  writeHostFile(dir_ + "/Data/ab~AC239A5A70ADD19E.zip", "one");
  writeHostFile(dir_ + "/Data/AB~ac239a5a70add19e.ZIP", "two");
  try {
    resolvePath("data\\ab~AC239A5A70ADD19E.zip");
    ADD_FAILURE() << "resolved";
  } catch (const DosError& e) {
    EXPECT_EQ(e.code(), kPathFileAccessError);
    EXPECT_NE(e.detail().find(dir_ + "/Data/"), std::string::npos) << e.detail();
  }
  EXPECT_EQ(resolvePath("data\\" + aliasOf("AB~ac239a5a70add19e.ZIP")).path,
            dir_ + "/Data/AB~ac239a5a70add19e.ZIP");
}

// The names of a directory are read once for many lookups; every change
// after that must still be seen, also one in the clock tick of the read,
// which leaves the directory's time stamps as they were.
TEST_F(PathResolverTest, NamesReadOnceStillSeeEveryChange) {
  for (bool waitATick : {false, true}) {
    const std::string tag = waitATick ? "after a tick" : "in the same tick";
    EXPECT_FALSE(resolvePath("Data\\late.txt").exists) << tag;
    if (waitATick) usleep(30000);
    writeHostFile(dir_ + "/Data/Late.TXT", "x");
    EXPECT_EQ(resolvePath("Data\\late.txt").path, dir_ + "/Data/Late.TXT") << tag;
    if (waitATick) usleep(30000);
    std::filesystem::rename(dir_ + "/Data/Late.TXT", dir_ + "/Data/la,te.txt");
    EXPECT_FALSE(resolvePath("Data\\late.txt").exists) << tag;
    EXPECT_EQ(resolvePath("Data\\" + aliasOf("la,te.txt")).path, dir_ + "/Data/la,te.txt") << tag;
    if (waitATick) usleep(30000);
    std::filesystem::remove(dir_ + "/Data/la,te.txt");
    EXPECT_FALSE(resolvePath("Data\\" + aliasOf("la,te.txt")).exists) << tag;
  }
}

TEST_F(PathResolverTest, ACacheScopeForgetsWhatTheServicesChange) {
  ResolveCacheScope scope;
  EXPECT_EQ(resolvePath("data\\sub\\x").path, dir_ + "/Data/Sub/x");
  removeDirectory("data\\sub");
  makeDirectory("data\\SUB");
  EXPECT_EQ(resolvePath("data\\sub\\x").path, dir_ + "/Data/SUB/x");
  changeDirectory("data");
  EXPECT_EQ(resolvePath("sub\\x").path, dir_ + "/Data/SUB/x");
  changeDirectory("\\resolve");
}

TEST(DriveMapTest, CurrentDirectoryFollowsTheHostWorkingDirectory) {
  std::string dir = freshDirectory("current");
  std::filesystem::create_directories(dir + "/Inner");
  DriveMap map;
  map.setRoot('C', test_support::testDriveRoot());
  map.setRoot('D', dir);
  ASSERT_EQ(chdir((dir + "/Inner").c_str()), 0);
  EXPECT_EQ(map.currentDirectory().text(), "D:\\Inner");  // the deepest root wins
  EXPECT_EQ(map.absolute("..\\x").text(), "D:\\x");
  EXPECT_EQ(map.absolute("C:\\a\\b").text(), "C:\\a\\b");
  EXPECT_EQ(map.absolute("C:rel").text(), "C:\\rel");  // another drive's root
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(map.currentDirectory().text(), "C:\\");  // no root holds "/"
  EXPECT_FALSE(map.hostRoot('Q'));
}

}  // namespace
}  // namespace dos
