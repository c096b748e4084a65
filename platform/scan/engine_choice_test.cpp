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
      {"main.cvd", true}, {"daily.cld", true},      {"local.ndb", true}, {"x.hdb", true},
      {"", false},        {"freshclam.dat", false}, {"README", false},   {".ndb", false},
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

TEST_F(EngineChoice, ConfiguredThenSystemThenBundled) {
  const std::string system = dirWith("system", "main.cvd");
  const std::string empty = dirWith("empty", "");
  EXPECT_EQ(chooseSignatures("/my/db.ndb", system, "/bundled"), "/my/db.ndb");
  EXPECT_EQ(chooseSignatures(nullptr, system, "/bundled"), system);
  EXPECT_EQ(chooseSignatures("", system, "/bundled"), system);  // empty counts as unset
  EXPECT_EQ(chooseSignatures(nullptr, empty, "/bundled"), "/bundled");
  EXPECT_EQ(chooseSignatures(nullptr, (root_ / "none").string(), "/bundled"), "/bundled");
}

}  // namespace
}  // namespace scan
