// The built programs a unit test starts (the command interpreter, the
// archiver, the scanner), in the tool directory of the build tree. A test
// that needs one fails when it is missing rather than skipping: each such
// test target depends on the programs it starts, so a missing one is a
// fault of the build.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// The path of tool `name` in the build tree's tool directory.
std::string toolPath(const std::string& name);

// Success when tool `name` is built and can run; else a failure that
// names it. Use as ASSERT_TRUE(programBuilt("zebcmd")).
::testing::AssertionResult programBuilt(const std::string& name);

}  // namespace test_support
