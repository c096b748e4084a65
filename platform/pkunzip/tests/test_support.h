// Shared helpers for the pkunzip tests: a temporary directory, the
// fixture archives made by fixtures.py, and capturing command output.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/pkunzip/archive_source.h"

namespace pkunzip::testing {

// A fresh directory under the system temporary directory, removed on
// destruction unless the test failed (then its path is printed).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct FixtureExpectation {
  bool damaged = false;
  std::vector<std::string> codes;  // markers that must appear, as "E13"
  bool fault = false;              // the archive holds a real fault
};

// Builds the fixtures once per test program; the directory lives until
// the program ends.
const std::string& fixtureDir();
const std::map<std::string, FixtureExpectation>& fixtureManifest();

// The archive argument for a fixture file.
ArchiveArgument fixture(const std::string& name);

// Runs `write(stream)` on a memory stream and returns what it wrote.
template <typename F>
std::string capture(F write);
std::string captureStream(void (*write)(std::FILE*, void*), void* context);

template <typename F>
std::string capture(F write) {
  return captureStream([](std::FILE* stream, void* f) { (*static_cast<F*>(f))(stream); }, &write);
}

// Reads a whole file.
std::string readFile(const std::string& path);

}  // namespace pkunzip::testing
