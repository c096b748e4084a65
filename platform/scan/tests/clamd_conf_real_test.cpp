// Our reading of a clamd.conf held against clamd's own: clamconf, which
// comes with clamd and reads the file with the same parser, prints every
// option as clamd would take it, or the error that stops clamd starting.
// Quoted, spaced and repeated lines each read alike by both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "platform/scan/clamd_conf.h"
#include "test_support/temp_dir.h"

namespace scan {
namespace {

constexpr char kClamconf[] = "/usr/bin/clamconf";

// What clamconf says of `text` as the clamd.conf of a directory: the
// options' values as it prints them ("AlertExceedsMax = "yes"" gives
// "yes", "AlertExceedsMax disabled" gives ""), or nothing but "ERROR"
// when clamd would refuse the file.
std::map<std::string, std::string> clamdsReading(const std::string& text) {
  test_support::TempDir dir("clamconf-test");
  std::ofstream(dir.path() + "/clamd.conf") << text;
  const std::string command = std::string(kClamconf) + " -c " + dir.path() + " 2>&1";
  FILE* out = popen(command.c_str(), "r");
  std::string printed;
  char buffer[4096];
  std::size_t n;
  while (out != nullptr && (n = std::fread(buffer, 1, sizeof buffer, out)) > 0) {
    printed.append(buffer, n);
  }
  if (out != nullptr) pclose(out);
  if (printed.find("ERROR:") != std::string::npos) return {{"ERROR", printed}};
  std::map<std::string, std::string> options;
  const std::size_t section = printed.find("Config file: clamd.conf");
  std::size_t start = section == std::string::npos ? printed.size() : section;
  while (start < printed.size()) {
    std::size_t end = printed.find('\n', start);
    if (end == std::string::npos) end = printed.size();
    const std::string line = printed.substr(start, end - start);
    start = end + 1;
    if (line.find("freshclam.conf") != std::string::npos) break;
    const std::size_t is = line.find(" = \"");
    if (is != std::string::npos && line.back() == '"') {
      options[line.substr(0, is)] = line.substr(is + 4, line.size() - is - 5);
    } else if (line.size() > 9 && line.ends_with(" disabled")) {
      options[line.substr(0, line.size() - 9)] = "";
    }
  }
  return options;
}

std::string flag(bool on) { return on ? "yes" : ""; }

TEST(ClamdConfAgainstClamd, QuotedSpacedAndRepeatedLinesReadAsClamdReadsThem) {
  if (access(kClamconf, X_OK) != 0) {
    GTEST_SKIP() << "clamconf is not installed: apt-get install clamav-daemon "
                    "(scripts/install-deps.sh does)";
  }
  const char* cases[] = {
      // Quoted values, the rest of the line after the closing quote ignored.
      "AlertExceedsMax \"yes\"\nAlertEncryptedArchive \"yes\" # on\nMaxFileSize \"10M\"x\n",
      "LocalSocket \"/run/with space.ctl\"\nUser \"clam av\"\n",
      "LocalSocket \"/run/trailing.ctl  \"\n",
      "AlertExceedsMax \"yes\n",
      "AlertExceedsMax \"\"\n",
      "AlertExceedsMax \"y\"es\"\n",
      "LocalSocket /run/\"x\".ctl\n",
      "LocalSocket '/run/x.ctl'\n",
      // Spaced values: blanks around, inside, before the option, tabs.
      "  AlertExceedsMax   yes   \n\tMaxScanSize\t20M\t\nLocalSocket /run/a b.ctl  \n",
      "MaxFileSize 10 M\n",
      "AlertExceedsMax yes # on\n",
      "AlertExceedsMax yes\r\nLocalSocket /run/x.ctl\r\n",
      "  # AlertExceedsMax yes\n",
      // Repeated lines: the first counts, a later bad one is refused.
      "AlertExceedsMax no\nAlertExceedsMax yes\nMaxScanSize 5M\nMaxScanSize \"6M\"\n",
      "AlertExceedsMax yes\nAlertExceedsMax perhaps\n",
      "TCPSocket 3310\nTCPAddr 127.0.0.1\nTCPAddr \"::1\"\n",
      // Numbers as clamd takes them.
      "MaxFileSize 010M\nMaxRecursion 010\nMaxScanSize 99999999999999999999\n",
      "MaxFileSize 08\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const std::map<std::string, std::string> clamd = clamdsReading(text);
    const ClamdConf ours = parseClamdConf(text);
    if (clamd.contains("ERROR")) {
      EXPECT_FALSE(ours.unreadable.empty()) << clamd.at("ERROR");
      continue;
    }
    ASSERT_TRUE(clamd.contains("MaxFileSize")) << "clamconf printed no options";
    EXPECT_EQ(ours.unreadable, std::vector<std::string>{});
    EXPECT_EQ(flag(ours.alertExceedsMax), clamd.at("AlertExceedsMax"));
    EXPECT_EQ(flag(ours.alertEncryptedArchive), clamd.at("AlertEncryptedArchive"));
    EXPECT_EQ(ours.localSocket, clamd.at("LocalSocket"));
    EXPECT_EQ(ours.tcpSocket, clamd.at("TCPSocket"));
    EXPECT_EQ(ours.user, clamd.at("User"));
    EXPECT_EQ(std::to_string(ours.maxFileSize), clamd.at("MaxFileSize"));
    EXPECT_EQ(std::to_string(ours.maxScanSize), clamd.at("MaxScanSize"));
    EXPECT_EQ(std::to_string(ours.maxRecursion), clamd.at("MaxRecursion"));
    std::string addresses;
    for (const std::string& a : ours.tcpAddrs) {
      addresses += (addresses.empty() ? "" : "\", \"") + a;
    }
    EXPECT_EQ(addresses, clamd.at("TCPAddr"));
  }
}

}  // namespace
}  // namespace scan
