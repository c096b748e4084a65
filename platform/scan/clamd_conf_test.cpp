#include "platform/scan/clamd_conf.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "test_support/temp_dir.h"

namespace scan {
namespace {

TEST(ClamdConf, FindsTheLocalSocket) {
  test_support::TempDir dir("clamd-conf-test");
  const std::string path = dir.path() + "/clamd.conf";
  const struct {
    const char* text;
    const char* socket;
  } cases[] = {
      {"LocalSocket /run/clamav/clamd.ctl\nFixStaleSocket true\n", "/run/clamav/clamd.ctl"},
      {"# LocalSocket /old.ctl\n  LocalSocket\t/a b.ctl  \r\n", "/a b.ctl"},
      {"LocalSocketGroup clamav\nTCPSocket 3310\n", ""},
      {"LocalSocket /first.ctl\nLocalSocket /second.ctl\n", "/second.ctl"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::ofstream(path) << c.text;
    EXPECT_EQ(localSocketOf(path), c.socket) << c.text;
  }
  std::filesystem::remove(path);
  EXPECT_EQ(localSocketOf(path), "");
}

}  // namespace
}  // namespace scan
