#include "platform/scan/engine_choice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "test_support/temp_dir.h"

namespace scan {
namespace {

namespace fs = std::filesystem;

class EngineChoice : public ::testing::Test {
 protected:
  std::string dirWith(const std::string& name, const std::string& file) {
    const fs::path dir = root_ / name;
    fs::create_directories(dir);
    if (!file.empty()) std::ofstream(dir / file) << "x";
    return dir.string();
  }

  test_support::TempDir temp_{"zebscan-scan-choice"};
  fs::path root_ = temp_.path();
};

TEST_F(EngineChoice, SystemDirectoryCountsOnlyWithADatabaseFile) {
  const struct {
    const char* file;
    bool database;
  } cases[] = {
      {"main.cvd", true},
      {"daily.cld", true},
      {"local.ndb", true},
      {"x.hdb", true},
      {"", false},
      {"freshclam.dat", false},
      {"README", false},
      {".ndb", false},
      // Files that report nothing of their own: no database.
      {"local.fp", false},
      {"local.sfp", false},
      {"local.ign2", false},
      {"daily.cfg", false},
      {"main.info", false},
      {"pua.ndu", false},
  };
  for (const auto& c : cases) {
    const std::string dir = dirWith(std::string("d") + c.file, c.file);
    EXPECT_EQ(holdsDatabase(dir), c.database) << "[" << c.file << "]";
  }
  EXPECT_FALSE(holdsDatabase((root_ / "missing").string()));
  // A directory named like a database is not one.
  fs::create_directories(root_ / "sub" / "fake.cvd");
  EXPECT_FALSE(holdsDatabase((root_ / "sub").string()));
}

TEST_F(EngineChoice, ConfiguredThenSystemElseRefusedSayingWhatToDo) {
  const std::string system = dirWith("system", "main.cvd");
  const std::string empty = dirWith("empty", "");
  EXPECT_EQ(chooseSignatures("/my/db.ndb", system), "/my/db.ndb");
  EXPECT_EQ(chooseSignatures("/my/db.ndb", empty), "/my/db.ndb");
  EXPECT_EQ(chooseSignatures(nullptr, system), system);
  EXPECT_EQ(chooseSignatures("", system), system);  // empty counts as unset
  const std::string freshclam = dirWith("bin", "freshclam") + "/freshclam";
  const std::string noFreshclam = (root_ / "bin" / "none").string();
  // Never the bundled test signatures in their place: they know one test file.
  for (const std::string& none : {empty, (root_ / "none").string()}) {
    for (const std::string& program : {noFreshclam, freshclam}) {
      try {
        chooseSignatures(nullptr, none, program);
        ADD_FAILURE() << none;
      } catch (const EngineStartError& e) {
        const std::string why = e.what();
        EXPECT_NE(why.find(none + " holds no ClamAV database"), std::string::npos) << why;
        EXPECT_NE(why.find("run freshclam"), std::string::npos) << why;
        // Installing is the step only while freshclam is not there.
        EXPECT_EQ(why.find("apt-get install clamav-freshclam") != std::string::npos,
                  program == noFreshclam)
            << why;
      }
    }
  }
}

TEST_F(EngineChoice, OnlySignaturesThatCanReportAFileAreCounted) {
  const std::string database = dirWith("mixed", "");
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(database + "/" + name) << text;
  };
  // Allow-list, ignore and PUA entries, each a valid line cl_load() takes.
  write("local.fp", "44d88612fea8a8f36de82e1278abb02f:68:Eicar-Test-Signature\n");
  write("local.sfp",
        "275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651fd0f:68:Eicar-Test\n");
  write("local.ign2", "Eicar-Test-Signature\n");
  write("pua.ndu", "PUA.Zeb.Test:0:*:5a454253\n");
  EXPECT_EQ(detectingSignatures(database), 0u);
  write("local.ndb", "Zeb.Test.A:0:*:5a454241\nZeb.Test.B:0:*:5a454242\n");
  fs::create_directories(database + "/sub");
  std::ofstream(database + "/sub/more.ndb") << "Zeb.Test.C:0:*:5a454243\n";  // not read
  EXPECT_EQ(detectingSignatures(database), 2u);
  EXPECT_EQ(detectingSignatures(database + "/local.ndb"), 2u);
  EXPECT_EQ(detectingSignatures(database + "/local.fp"), 0u);
}

}  // namespace
}  // namespace scan
