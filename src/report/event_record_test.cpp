#include "src/report/event_record.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "platform/dos/clock.h"
#include "src/run/diagnostics.h"
#include "test_support/stage_run.h"

namespace zebscan {
namespace {

using nlohmann::json;

std::vector<json> eventLines(const std::string& path) {
  std::vector<json> lines;
  std::istringstream in(test_support::readHostFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

class EventRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = test_support::freshHome();
    events_ = home_ + "/events.jsonl";
    setenv("ZEBSCAN_EVENTS", events_.c_str(), 1);
    std::filesystem::create_directory(test_support::driveRoot() + "/TARGET");
    test_support::writeHostFile(test_support::driveRoot() + "/TARGET/A.ZIP", "abc");
    state().targetDir = "\\TARGET";
    state().archiveName = "A.ZIP";
  }
  void TearDown() override {
    unsetenv("ZEBSCAN_EVENTS");
    std::filesystem::remove_all(test_support::driveRoot() + "/TARGET");
  }
  RunState& state() { return run_.state; }

  std::string home_, events_;
  zebscan::Run run_;
};

TEST_F(EventRecordTest, OneLinePerArchiveAndOneForTheRun) {
  EventRecord record = EventRecord::fromEnvironment();
  ASSERT_TRUE(record.active());
  record.noteArchive(run_);
  record.writeArchive(run_);  // no verdict: clean
  state().archiveName = "\x82T\x82.ZIP";
  run_.evidence.verdict = kVerdictDamaged;
  run_.evidence.reason = "damaged: PKUNZIP: (E01) bad";
  run_.evidence.movedTo = "/srv/BAD/x.zip";
  record.noteArchive(run_);  // no such archive: no size, no digest
  record.writeArchive(run_);
  state().totalArchives = 2;
  state().movedCount = 2;  // counted by the run even for a move that failed
  record.writeRun(run_, 0, "");

  const std::vector<json> lines = eventLines(events_);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["event"], "archive");
  EXPECT_EQ(lines[0]["archive"], "A.ZIP");
  EXPECT_EQ(lines[0]["dos_path"], "\\TARGET\\A.ZIP");
  EXPECT_EQ(lines[0]["host_path"], test_support::driveRoot() + "/TARGET/A.ZIP");
  EXPECT_EQ(lines[0]["size"], 3);
  EXPECT_EQ(lines[0]["sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(lines[0]["verdict"], "clean");
  // Bytes that are not UTF-8 are shown replaced, and kept exactly in hex.
  EXPECT_EQ(lines[1]["archive"], "\xEF\xBF\xBDT\xEF\xBF\xBD.ZIP");
  EXPECT_EQ(lines[1]["archive_hex"], "8254822e5a4950");
  EXPECT_FALSE(lines[0].contains("archive_hex"));
  EXPECT_EQ(lines[1]["size"], -1);
  EXPECT_EQ(lines[1]["sha256"], "");
  EXPECT_EQ(lines[1]["verdict"], "damaged");
  EXPECT_EQ(lines[1]["reason"], "damaged: PKUNZIP: (E01) bad");
  EXPECT_EQ(lines[1]["moved_to"], "/srv/BAD/x.zip");
  EXPECT_EQ(lines[2]["event"], "run");
  EXPECT_EQ(lines[2]["target"], "\\TARGET");
  EXPECT_EQ(lines[2]["archives_listed"], 2);
  EXPECT_EQ(lines[2]["archives_processed"], 2);
  EXPECT_EQ(lines[2]["moved"], 1);  // the moves that happened
  EXPECT_EQ(lines[2]["left"], 0);
  EXPECT_EQ(lines[2]["exit_status"], 0);
  EXPECT_EQ(lines[2]["stop_reason"], "");
  // One run id, the kind of run and the host on every line of the run;
  // every time as RFC 3339 with the offset.
  const std::string id = lines[0]["run_id"];
  EXPECT_EQ(id.size(), 16u);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
  for (const json& line : lines) {
    EXPECT_EQ(line["run_id"], id);
    EXPECT_EQ(line["kind"], "night");
    EXPECT_EQ(line["host"], host);
    EXPECT_TRUE(std::regex_match(line["time"].get<std::string>(), rfc3339)) << line;
    EXPECT_EQ(line["errors"], json::array());
  }
  EXPECT_TRUE(std::regex_match(lines[2]["start_time"].get<std::string>(), rfc3339));
  EXPECT_FALSE(lines[2].contains("start"));
  EXPECT_EQ(lines[2]["error_count"], 0);
  EXPECT_EQ(lines[2]["stop_cause"], nullptr);
}

TEST_F(EventRecordTest, AnUploadChecksLinesSayUpload) {
  run_.upload = "/srv/UP/A.ZIP";
  EventRecord record = EventRecord::fromEnvironment();
  record.noteArchive(run_);
  record.writeArchive(run_);
  record.writeRun(run_, 0, "");
  for (const json& line : eventLines(events_)) EXPECT_EQ(line["kind"], "upload") << line;
}

// Findings by name, what the scanner could not examine by file and why,
// and the verdict that tells them apart.
TEST_F(EventRecordTest, TheSignaturesAreAListOfNames) {
  EventRecord record = EventRecord::fromEnvironment();
  ArchiveEvidence& e = run_.evidence;
  e.verdict = kVerdictPossiblyInfected;
  e.found = {{"C:\\RUZUVI\\TEMPDIR\\A.COM", "Eicar-Signature"},
             {"C:\\RUZUVI\\TEMPDIR\\B.COM", "Eicar-Signature"},
             {"C:\\RUZUVI\\TEMPDIR\\C.EXE", "Win.Test.Other"}};
  e.notExamined = {{"C:\\RUZUVI\\TEMPDIR\\D.ZIP", "encrypted"}};
  record.noteArchive(run_);
  record.writeArchive(run_);
  run_.evidence = {};
  run_.evidence.verdict = kVerdictNotExamined;
  run_.evidence.notExamined = {{"C:\\RUZUVI\\TEMPDIR\\E.DAT", "beyond the size limit"}};
  record.noteArchive(run_);
  record.writeArchive(run_);
  const std::vector<json> lines = eventLines(events_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["verdict"], "possibly infected");
  EXPECT_EQ(lines[0]["signatures"], json::parse(R"(["Eicar-Signature", "Win.Test.Other"])"));
  EXPECT_EQ(
      lines[0]["found"][2],
      json::parse(R"({"file": "C:\\RUZUVI\\TEMPDIR\\C.EXE", "signature": "Win.Test.Other"})"));
  EXPECT_EQ(lines[0]["not_examined"],
            json::parse(R"([{"file": "C:\\RUZUVI\\TEMPDIR\\D.ZIP", "why": "encrypted"}])"));
  EXPECT_EQ(lines[1]["verdict"], "not examined");
  EXPECT_EQ(lines[1]["signatures"], json::array());
  EXPECT_EQ(lines[1]["not_examined"][0]["why"], "beyond the size limit");
}

// Each error told on standard error is on the line of the archive it
// came with, or the run's; each stop carries its cause.
TEST_F(EventRecordTest, ErrorsAndStopsCarryTheirCause) {
  EventRecord record = EventRecord::fromEnvironment();
  diagnostics().noteError("error 61 (Disk full) with A.ZIP: cannot write", causeOf(61));
  record.noteArchive(run_);
  record.writeArchive(run_);
  diagnostics().noteError("error 53 (File not found): gone", causeOf(53));
  record.writeRun(run_, 255, "stopped with error 52 (Bad file name or number) ...",
                  Cause{53, "config-missing"});
  const std::vector<json> lines = eventLines(events_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["errors"], json::parse(R"([{"text": "error 61 (Disk full) with A.ZIP: )"
                                            R"(cannot write", "cause": {"code": 61, "word": )"
                                            R"("no-space"}}])"));
  EXPECT_EQ(lines[1]["errors"][0]["cause"], json::parse(R"({"code": 53, "word": "not-found"})"));
  EXPECT_EQ(lines[1]["stop_cause"], json::parse(R"({"code": 53, "word": "config-missing"})"));
  EXPECT_GE(lines[1]["error_count"], 2);
}

TEST_F(EventRecordTest, TheRunLineSaysWhyItStoppedAndWhatItLeft) {
  EventRecord record = EventRecord::fromEnvironment();
  run_.evidence.verdict = "left untouched";
  record.noteArchive(run_);
  record.writeArchive(run_);
  run_.noteUnfinished("the scan engine was lost");
  record.writeRun(run_, 143, "stopped by SIGTERM", Cause{0, "signal"});
  const std::vector<json> lines = eventLines(events_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["left"], 1);
  EXPECT_EQ(lines[1]["stop_reason"], "stopped by SIGTERM");
  EXPECT_EQ(lines[1]["unfinished"], json::parse(R"([{"reason": "the scan engine was lost"}])"));
  EXPECT_EQ(lines[1]["stop_cause"], json::parse(R"({"code": null, "word": "signal"})"));
}

TEST_F(EventRecordTest, TheRunLineNamesTheEngineAndItsDatabase) {
  std::tm made{};
  made.tm_year = 125, made.tm_mon = 11, made.tm_mday = 23, made.tm_hour = 9, made.tm_min = 29;
  made.tm_isdst = -1;
  const std::time_t madeAt = std::mktime(&made);
  const struct {
    long signatures;
    std::time_t made;
    json count;
    json time;
  } cases[] = {
      {8700123, madeAt, 8700123, dos::rfc3339(madeAt)},
      {-1, 0, nullptr, nullptr},  // a clamd says no count; an engine not started says nothing
  };
  for (const auto& c : cases) {
    std::filesystem::remove(events_);
    EventRecord record = EventRecord::fromEnvironment();
    if (c.signatures >= 0)
      record.noteEngine("libclamav 1.4.6 with 8700123 signatures", c.signatures, c.made);
    record.writeRun(run_, 0, "");
    const std::vector<json> lines = eventLines(events_);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["engine"],
              c.signatures >= 0 ? "libclamav 1.4.6 with 8700123 signatures" : "");
    EXPECT_EQ(lines[0]["signature_count"], c.count);
    EXPECT_EQ(lines[0]["database_time"], c.time);
    EXPECT_FALSE(lines[0].contains("database_date"));
  }
  EXPECT_TRUE(dos::rfc3339(madeAt).starts_with("2025-12-23T09:29:00"));
}

TEST_F(EventRecordTest, AFileThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
  std::filesystem::create_directory(events_);
  EventRecord record = EventRecord::fromEnvironment();
  ::testing::internal::CaptureStderr();
  record.writeArchive(run_);
  record.writeRun(run_, 255, "a fatal error");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zebscan: the events file " + events_ + " (ZEBSCAN_EVENTS) cannot be written\n");
}

TEST_F(EventRecordTest, WithoutTheVariableNothingIsWritten) {
  unsetenv("ZEBSCAN_EVENTS");
  EventRecord record = EventRecord::fromEnvironment();
  EXPECT_FALSE(record.active());
  record.noteArchive(run_);
  record.writeArchive(run_);
  record.writeRun(run_, 0, "");
  EXPECT_FALSE(test_support::hostExists(events_));
}

}  // namespace
}  // namespace zebscan
