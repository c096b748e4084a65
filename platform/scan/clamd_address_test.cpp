#include "platform/scan/clamd_address.h"

#include <gtest/gtest.h>

#include "platform/scan/scan_engine.h"

namespace scan {
namespace {

using Kind = ClamdAddress::Kind;

TEST(ClamdAddress, ParsesSocketPathsAndHostPort) {
  const struct {
    const char* in;
    Kind kind;
    const char* pathOrHost;
    const char* port;
  } cases[] = {
      {"/run/clamav/clamd.ctl", Kind::kUnixSocket, "/run/clamav/clamd.ctl", ""},
      {"./clamd.sock", Kind::kUnixSocket, "./clamd.sock", ""},
      {"127.0.0.1:3310", Kind::kTcp, "127.0.0.1", "3310"},
      {"localhost:1", Kind::kTcp, "localhost", "1"},
      {"[::1]:65535", Kind::kTcp, "::1", "65535"},
  };
  for (const auto& c : cases) {
    ClamdAddress a = parseClamdAddress(c.in);
    EXPECT_EQ(a.kind, c.kind) << c.in;
    EXPECT_EQ(a.kind == Kind::kUnixSocket ? a.path : a.host, c.pathOrHost) << c.in;
    EXPECT_EQ(a.port, c.port) << c.in;
  }
}

TEST(ClamdAddress, RejectsMalformedValues) {
  const std::string cases[] = {
      "",
      "clamd",
      ":3310",
      "127.0.0.1:",
      "127.0.0.1:0",
      "127.0.0.1:65536",
      "host:33a10",
      "127.0.0.1:999999",
      "/" + std::string(200, 'x'),
  };
  for (const std::string& c : cases) EXPECT_THROW(parseClamdAddress(c), EngineStartError) << c;
}

TEST(ClamdAddress, ListsAreTriedInOrder) {
  const std::vector<ClamdAddress> list =
      parseClamdList("/run/clamav/clamd.ctl, scan1.example.net:3310 ,[::1]:3310");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(addressText(list[0]), "/run/clamav/clamd.ctl");
  EXPECT_EQ(addressText(list[1]), "scan1.example.net:3310");
  EXPECT_EQ(addressText(list[2]), "[::1]:3310");
  for (const char* bad : {"", ",", "/a.sock,", "/a.sock,,127.0.0.1:1", "/a.sock,clamd"}) {
    EXPECT_THROW(parseClamdList(bad), EngineStartError) << bad;
  }
}

TEST(ClamdAddress, ConnectionFailureGivesTheHostsReason) {
  const struct {
    const char* address;
    const char* error;
  } cases[] = {
      {"/nonexistent/clamd.sock", "No such file or directory"},
      {"127.0.0.1:1", "Connection refused"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(connectClamd(parseClamdAddress(c.address), 1, error), -1) << c.address;
    EXPECT_EQ(error, c.error) << c.address;
  }
}

}  // namespace
}  // namespace scan
