#include "platform/scan/engine_limits.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/scan/scan_engine.h"

namespace scan {
namespace {

// Sets the variables for one test and clears them after.
class EngineLimits : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const EngineLimit& limit : kEngineLimits) unsetenv(limit.variable);
    unsetenv("ZEBSCAN_SCAN_TIMEOUT");
  }
};

TEST_F(EngineLimits, UnsetKeepsTheDefaultsAndNumbersAreTaken) {
  auto limits = limitsFromEnvironment();
  for (const auto& value : limits) EXPECT_FALSE(value.has_value());
  setenv("ZEBSCAN_SCAN_MAX_FILESIZE", "1000", 1);
  setenv("ZEBSCAN_SCAN_MAX_SCANSIZE", "", 1);  // empty counts as unset
  setenv("ZEBSCAN_SCAN_MAX_RECURSION", "0", 1);
  setenv("ZEBSCAN_SCAN_MAX_FILES", "4294967295", 1);
  limits = limitsFromEnvironment();
  EXPECT_EQ(limits[0], 1000u);
  EXPECT_FALSE(limits[1].has_value());
  EXPECT_EQ(limits[2], 0u);
  EXPECT_EQ(limits[3], 4294967295u);
}

TEST_F(EngineLimits, RefusesWhatIsNoNumber) {
  const struct {
    const char* variable;
    const char* value;
  } cases[] = {
      {"ZEBSCAN_SCAN_MAX_FILESIZE", "100M"},
      {"ZEBSCAN_SCAN_MAX_FILESIZE", "-1"},
      {"ZEBSCAN_SCAN_MAX_FILESIZE", "99999999999999999999"},
      {"ZEBSCAN_SCAN_MAX_FILES", "4294967296"},
      {"ZEBSCAN_SCAN_MAX_RECURSION", " 5"},
  };
  for (const auto& c : cases) {
    setenv(c.variable, c.value, 1);
    EXPECT_THROW(limitsFromEnvironment(), EngineStartError) << c.variable << "=" << c.value;
    unsetenv(c.variable);
  }
}

TEST_F(EngineLimits, TimeoutDefaultsTo120Seconds) {
  EXPECT_EQ(scanTimeoutSeconds(), 120);
  setenv("ZEBSCAN_SCAN_TIMEOUT", "3", 1);
  EXPECT_EQ(scanTimeoutSeconds(), 3);
  for (const char* bad : {"0", "x", "86401"}) {
    setenv("ZEBSCAN_SCAN_TIMEOUT", bad, 1);
    EXPECT_THROW(scanTimeoutSeconds(), EngineStartError) << bad;
  }
}

}  // namespace
}  // namespace scan
