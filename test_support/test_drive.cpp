#include "test_support/test_drive.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "test_support/temp_dir.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

std::string makeDrive() {
  std::string pattern = hostTempBase() + "/zebscan-drive-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  const std::string root = fs::canonical(pattern).string();
  setenv("ZEBSCAN_DRIVE_C", root.c_str(), 1);
  setenv("ZEBSCAN_DRIVE_F", "/dev", 1);
  // A process that runs no test (the test listing of the build) leaves
  // the drive empty: remove it then too.
  static std::string made = root;
  std::atexit([] { rmdir(made.c_str()); });
  return root;
}

// Set before main, so before anything reads the drive map.
const std::string kDriveRoot = makeDrive();

class DriveCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    if (chdir("/") != 0) return;
    if (::testing::UnitTest::GetInstance()->Passed()) {
      removeTree(kDriveRoot);
    } else {
      std::cerr << "The test drive C: is kept at " << kDriveRoot << "\n";
    }
  }
};

[[maybe_unused]] ::testing::Environment* const kCleanup =
    ::testing::AddGlobalTestEnvironment(new DriveCleanup);

}  // namespace

const std::string& testDriveRoot() { return kDriveRoot; }

std::string freshDirectory(const std::string& name) {
  const char* mapped = std::getenv("ZEBSCAN_DRIVE_C");
  if (mapped == nullptr || mapped != kDriveRoot) {
    std::cerr << "drive C: is not the test drive " << kDriveRoot << "\n";
    std::abort();
  }
  const std::string dir = kDriveRoot + "/" + name;
  if (chdir(kDriveRoot.c_str()) != 0) std::abort();
  removeTree(dir);
  fs::create_directories(dir);
  if (chdir(dir.c_str()) != 0) std::abort();
  return dir;
}

}  // namespace test_support
