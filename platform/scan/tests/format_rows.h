// Rows of the format tests: a fixture made at test time with the
// standard tool around the EICAR file, and its twin around a clean file,
// each scanned with the verdict the row expects.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/scan/tests/scan_e2e_test_support.h"

namespace scan_test {

// The bundled test signatures as the engine's.
extern const Environment kBundled;

constexpr char kFound[] = "FOUND ZEBScan.Test.EICAR.UNOFFICIAL";

// Text that every compressor here shrinks (so none falls back to storing it).
std::string padding(std::size_t lines);
std::string infectedPayload();  // the EICAR file, then padding
std::string cleanPayload();

// The first of the tools named (blank-separated) the machine lacks, or "".
std::string missingTool(const std::string& tools);

// Skips the test (it must stand in the test's body) when the machine lacks
// one of the tools named.
#define SKIP_WITHOUT_TOOLS(tools)                                         \
  if (const std::string missing = missingTool(tools); !missing.empty()) { \
    GTEST_SKIP() << missing << " is not installed";                       \
  }

// Runs `command` in a fresh directory holding payload.com with `payload`;
// the command writes the fixture to $O, and finds the tests' fixture
// scripts (container_fixtures.py) in $S. Returns the fixture's bytes.
std::string makeFixture(const ScanDrive& drive, const std::string& dirName,
                        const std::string& payload, const std::string& command);

struct FormatRow {
  const char* label;
  const char* tools;
  const char* file;     // the fixture's name in the work directory
  const char* command;  // writes the fixture of payload.com to $O
  const char* verdict;  // for the EICAR file: "FOUND ..." or "NOT EXAMINED ..."
  const char* twin;     // for the clean file; nullptr: `command` again
};

inline std::ostream& operator<<(std::ostream& out, const FormatRow& row) {
  return out << row.label;
}

inline std::string rowName(const testing::TestParamInfo<FormatRow>& row) { return row.param.label; }

// Scans the row's fixture and its twin with `env` and checks the verdicts;
// the fixtures are made in directories named after `round`.
void checkRow(const FormatRow& row, const ScanDrive& drive, const Environment& env,
              const std::string& round = "");

}  // namespace scan_test
