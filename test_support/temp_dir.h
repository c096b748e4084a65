// A temporary host directory for one test, in the style of every test
// here: made fresh, removed when the object goes unless the test failed,
// in which case its path is printed so that what it holds can be read.
#pragma once

#include <string>

namespace test_support {

class TempDir {
 public:
  // A fresh directory named PREFIX-XXXXXX under `base` (the host's
  // temporary directory, $TMPDIR or /tmp, when empty), by its real path.
  // Aborts the test program when it cannot be made.
  explicit TempDir(const std::string& prefix = "zebscan-test", const std::string& base = "");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The host's temporary directory: $TMPDIR when set, else /tmp.
std::string hostTempBase();

// Removes `path` and everything below it, making read-only entries
// writable first so that a test's locked files never stop the removal.
void removeTree(const std::string& path);

}  // namespace test_support
