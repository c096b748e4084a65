// Host files as a test sets them up and reads them back, by host path,
// bypassing the platform layer under test.
#pragma once

#include <string>

namespace test_support {

// Writes exactly `bytes` to `path`, replacing what was there.
void writeHostFile(const std::string& path, const std::string& bytes);

// The whole content of `path`; empty when it cannot be read.
std::string readHostFile(const std::string& path);

// Whether `path` names an entry (a dangling link counts).
bool hostExists(const std::string& path);

}  // namespace test_support
