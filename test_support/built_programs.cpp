#include "test_support/built_programs.h"

#include <unistd.h>

namespace test_support {

std::string toolPath(const std::string& name) { return std::string(ZEBSCAN_TOOL_DIR) + "/" + name; }

::testing::AssertionResult programBuilt(const std::string& name) {
  const std::string path = toolPath(name);
  if (access(path.c_str(), X_OK) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << path << " is not built; the test target depends on it, so build the target again";
}

}  // namespace test_support
