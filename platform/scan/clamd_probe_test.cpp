#include "platform/scan/clamd_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "test_support/temp_dir.h"

namespace scan {
namespace {

// Runs `command` and returns what it wrote to standard output.
std::string output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

class ProbeZip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/unzip", X_OK) != 0) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  test_support::TempDir dir_{"zebscan-probe-zip"};
};

// Another program's reading shows the probe is the ZIP it claims to be:
// a clamd that can look inside must find the EICAR file there.
TEST_F(ProbeZip, TheEncryptedProbeOpensWithItsPasswordOnly) {
  const std::string zip = write("p.zip", storedZip("eicar.com", eicarTestFile(), "zebscan"));
  EXPECT_EQ(output("unzip -p -P zebscan " + zip + " eicar.com 2>/dev/null"), eicarTestFile());
  EXPECT_NE(output("unzip -p -P wrong " + zip + " eicar.com 2>/dev/null"), eicarTestFile());
  EXPECT_NE(output("unzip -Z -v " + zip).find("encrypted"), std::string::npos);
  const std::string plain = write("q.zip", storedZip("eicar.com", eicarTestFile()));
  EXPECT_EQ(output("unzip -p " + plain + " eicar.com"), eicarTestFile());
}

TEST_F(ProbeZip, TheNestedProbeHoldsTheTestFileAtTheBottom) {
  std::string data = nestedZip(3);
  for (int level = 3; level > 0; --level) {
    const std::string zip = write("level.zip", data);
    data = output("unzip -p " + zip + (level == 1 ? " eicar.com" : " n.zip"));
  }
  EXPECT_EQ(data, eicarTestFile());
  EXPECT_LT(nestedZip(kProbeDepth).size(), 16u * 1024);  // cheap to stream
}

}  // namespace
}  // namespace scan
