#include "src/report/event_record.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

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
  run_.evidence.verdict = "damaged";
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
  // One run id on every line of the run; times as RFC 3339 with the offset.
  const std::string id = lines[0]["run_id"];
  EXPECT_EQ(id.size(), 16u);
  for (const json& line : lines) EXPECT_EQ(line["run_id"], id);
  const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
  for (const char* key : {"start", "end"}) {
    EXPECT_TRUE(std::regex_match(lines[2][key].get<std::string>(), rfc3339)) << lines[2][key];
  }
  EXPECT_TRUE(std::regex_match(lines[0]["time"].get<std::string>(), rfc3339));
}

TEST_F(EventRecordTest, TheRunLineSaysWhyItStoppedAndWhatItLeft) {
  EventRecord record = EventRecord::fromEnvironment();
  run_.evidence.verdict = "left untouched";
  record.noteArchive(run_);
  record.writeArchive(run_);
  run_.noteUnfinished("the scan engine was lost");
  record.writeRun(run_, 143, "stopped by SIGTERM");
  const std::vector<json> lines = eventLines(events_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["left"], 1);
  EXPECT_EQ(lines[1]["stop_reason"], "stopped by SIGTERM");
  EXPECT_EQ(lines[1]["unfinished"], json::parse(R"([{"reason": "the scan engine was lost"}])"));
}

TEST_F(EventRecordTest, TheRunLineNamesTheEngineAndItsDatabase) {
  const struct {
    long signatures;
    const char* date;
    json count;
  } cases[] = {
      {8700123, "2025-12-23 09:29", 8700123},
      {-1, "", nullptr},  // a clamd says no count; an engine not started says nothing
  };
  for (const auto& c : cases) {
    std::filesystem::remove(events_);
    EventRecord record = EventRecord::fromEnvironment();
    if (c.signatures >= 0)
      record.noteEngine("libclamav 1.4.6 with 8700123 signatures", c.signatures, c.date);
    record.writeRun(run_, 0, "");
    const std::vector<json> lines = eventLines(events_);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["engine"],
              c.signatures >= 0 ? "libclamav 1.4.6 with 8700123 signatures" : "");
    EXPECT_EQ(lines[0]["signature_count"], c.count);
    EXPECT_EQ(lines[0]["database_date"], c.date);
  }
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
