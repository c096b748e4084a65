// Helpers of the pkunzip tests alone: the fixture archives made by
// fixtures.py and capturing command output. Temporary directories and host
// files come from the test-support library.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/pkunzip/archive_source.h"
#include "test_support/host_files.h"
#include "test_support/temp_dir.h"

namespace pkunzip::testing {

using test_support::readHostFile;
using test_support::TempDir;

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

}  // namespace pkunzip::testing
