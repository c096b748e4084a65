#include "platform/scan/session_engine.h"

#include <gtest/gtest.h>

namespace scan {
namespace {

using Outcome = FileVerdict::Outcome;
using Peer = SessionEngine::Peer;

TEST(SessionAnswer, MapsEveryAnswerToAVerdict) {
  const struct {
    Peer peer;
    const char* answer;
    Outcome outcome;
    const char* detail;
  } cases[] = {
      {Peer::kClamd, "fd[10]: OK", Outcome::kClean, ""},
      {Peer::kClamd, "stream: OK", Outcome::kClean, ""},
      {Peer::kClamd, "fd[10]: Eicar-Test-Signature FOUND", Outcome::kFound, "Eicar-Test-Signature"},
      {Peer::kClamd, "stream: Heuristics.Encrypted.Zip FOUND", Outcome::kFound,
       "Heuristics.Encrypted.Zip"},
      {Peer::kClamd, "fd[10]: Heuristics.Limits.Exceeded.MaxFileSize FOUND", Outcome::kNotExamined,
       "beyond clamd's limit MaxFileSize"},
      {Peer::kClamd, "INSTREAM size limit exceeded. ERROR", Outcome::kNotExamined,
       "clamd: INSTREAM size limit exceeded. ERROR"},
      {Peer::kClamd, "fd[10]:  FOUND", Outcome::kNotExamined, "clamd: fd[10]:  FOUND"},  // no name
      {Peer::kClamd, "stream: OK extra", Outcome::kNotExamined, "clamd: stream: OK extra"},
      {Peer::kClamd, "stream: two words FOUND", Outcome::kNotExamined,
       "clamd: stream: two words FOUND"},
      {Peer::kService, "fd[7]: OK", Outcome::kClean, ""},
      {Peer::kService, "fd[7]: ZEBScan.Test.EICAR.UNOFFICIAL FOUND", Outcome::kFound,
       "ZEBScan.Test.EICAR.UNOFFICIAL"},
      {Peer::kService, "fd[7]: Heuristics.Limits.Exceeded.MaxRecursion FOUND",
       Outcome::kNotExamined,
       "beyond the engine's limit MaxRecursion (ZEBSCAN_SCAN_MAX_RECURSION)"},
      {Peer::kService, "fd[7]: Heuristics.Limits.Exceeded.MaxScanTime FOUND", Outcome::kNotExamined,
       "beyond the engine's limit MaxScanTime"},
      {Peer::kService, "fd[7]: libclamav: Can't create temporary file ERROR", Outcome::kNotExamined,
       "libclamav: Can't create temporary file"},
      // The inspection beside clamd walks within clamd's limits.
      {Peer::kInspection, "fd[7]: OK", Outcome::kClean, ""},
      {Peer::kInspection, "fd[7]: ZEBScan.Test.EICAR.UNOFFICIAL FOUND", Outcome::kFound,
       "ZEBScan.Test.EICAR.UNOFFICIAL"},
      {Peer::kInspection, "fd[7]: Heuristics.Limits.Exceeded.MaxFiles FOUND", Outcome::kNotExamined,
       "beyond clamd's limit MaxFiles"},
      {Peer::kInspection, "fd[7]: a 7z archive using BZip2 which cannot be opened ERROR",
       Outcome::kNotExamined, "a 7z archive using BZip2 which cannot be opened"},
  };
  for (const auto& c : cases) {
    const FileVerdict v = verdictFromAnswer(c.peer, c.answer);
    EXPECT_EQ(v.outcome, c.outcome) << c.answer;
    EXPECT_EQ(v.detail, c.detail) << c.answer;
  }
}

TEST(SessionAnswer, TheServiceAnsweringWronglyLosesTheEngine) {
  for (const char* answer : {"", "fd[7]: maybe", "UNKNOWN COMMAND", "fd[7]:  ERROR"}) {
    EXPECT_THROW(verdictFromAnswer(Peer::kService, answer), EngineLost) << answer;
    EXPECT_THROW(verdictFromAnswer(Peer::kInspection, answer), EngineLost) << answer;
  }
}

// Of the engine's and the inspection's verdicts on one file, the worse.
TEST(WorseVerdict, FoundThenNotExaminedThenCleanTheFirstOnATie) {
  const FileVerdict clean = FileVerdict::clean(), found = FileVerdict::found("A"),
                    other = FileVerdict::found("B"), notExamined = FileVerdict::notExamined("why");
  const struct {
    FileVerdict first, second;
    Outcome outcome;
    const char* detail;
  } cases[] = {
      {clean, clean, Outcome::kClean, ""},
      {clean, notExamined, Outcome::kNotExamined, "why"},
      {notExamined, clean, Outcome::kNotExamined, "why"},
      {notExamined, found, Outcome::kFound, "A"},
      {found, notExamined, Outcome::kFound, "A"},
      {found, other, Outcome::kFound, "A"},
      {other, found, Outcome::kFound, "B"},
  };
  for (const auto& c : cases) {
    const FileVerdict v = worseVerdict(c.first, c.second);
    EXPECT_EQ(v.outcome, c.outcome) << c.first.detail << " / " << c.second.detail;
    EXPECT_EQ(v.detail, c.detail) << c.first.detail << " / " << c.second.detail;
  }
}

}  // namespace
}  // namespace scan
