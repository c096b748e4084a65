#include "clamd_address.h"

#include <gtest/gtest.h>

#include "clamd_engine.h"
#include "scan_engine.h"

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

TEST(ClamdAddress, RefusesHostsThatAreNotLoopback) {
  for (const char* value : {"192.0.2.1:3310", "[2001:db8::1]:3310", "10.0.0.1:3310"}) {
    std::string error;
    EXPECT_EQ(connectClamd(parseClamdAddress(value), 1, error), -1) << value;
    EXPECT_EQ(error, "not a loopback address") << value;
  }
}

TEST(ClamdReply, MapsEveryAnswerToAVerdict) {
  using Outcome = Verdict::Outcome;
  const struct {
    const char* reply;
    Outcome outcome;
    const char* detail;
  } cases[] = {
      {"stream: OK", Outcome::kClean, ""},
      {"stream: Eicar-Test-Signature FOUND", Outcome::kFound, "Eicar-Test-Signature"},
      {"stream: Heuristics.Encrypted.Zip FOUND", Outcome::kFound, "Heuristics.Encrypted.Zip"},
      {"INSTREAM size limit exceeded. ERROR", Outcome::kNotExamined,
       "clamd: INSTREAM size limit exceeded. ERROR"},
      {"stream:  FOUND", Outcome::kNotExamined, "clamd: stream:  FOUND"},  // no name
      {"stream: OK extra", Outcome::kNotExamined, "clamd: stream: OK extra"},
      {"", Outcome::kNotExamined, "clamd gave no answer"},
  };
  for (const auto& c : cases) {
    Verdict v = verdictFromClamdReply(c.reply);
    EXPECT_EQ(v.outcome, c.outcome) << c.reply;
    EXPECT_EQ(v.detail, c.detail) << c.reply;
  }
}

}  // namespace
}  // namespace scan
