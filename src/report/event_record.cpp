#include "src/report/event_record.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/dos/access.h"
#include "platform/dos/clock.h"
#include "platform/dos/event_file.h"
#include "platform/dos/file.h"
#include "src/report/json_text.h"
#include "src/run/diagnostics.h"

namespace zebscan {
namespace {

std::string now() { return dos::rfc3339Now(); }

nlohmann::json causeJson(const Cause& cause) {
  return {{"code", cause.code == 0 ? nlohmann::json() : nlohmann::json(cause.code)},
          {"word", cause.word}};
}

// The errors told on standard error since the last line, with their causes.
nlohmann::json errorsJson() {
  nlohmann::json errors = nlohmann::json::array();
  for (const NotedError& error : diagnostics().takeErrors()) {
    nlohmann::json one = {{"cause", causeJson(error.cause)}};
    putText(one, "text", error.text);
    errors.push_back(one);
  }
  return errors;
}

nlohmann::json reportedFilesJson(const std::vector<ReportedFile>& files, const char* detail) {
  nlohmann::json list = nlohmann::json::array();
  for (const ReportedFile& reported : files) {
    nlohmann::json one;
    putText(one, "file", reported.file);
    putText(one, detail, reported.detail);
    list.push_back(one);
  }
  return list;
}

// The signature names of the files found, each once, in the report's order.
nlohmann::json signatureNames(const std::vector<ReportedFile>& found) {
  nlohmann::json names = nlohmann::json::array();
  std::vector<std::string> seen;
  for (const ReportedFile& reported : found) {
    if (std::find(seen.begin(), seen.end(), reported.detail) != seen.end()) continue;
    seen.push_back(reported.detail);
    nlohmann::json one;
    putText(one, "name", reported.detail);
    names.push_back(one["name"]);
  }
  return names;
}

}  // namespace

EventRecord EventRecord::fromEnvironment() {
  EventRecord record;
  if (std::optional<std::string> path = dos::eventFilePath()) record.path_ = *path;
  record.startedAt_ = now();
  record.runId_ = dos::newRunId();
  if (record.active()) record.host_ = dos::hostName();
  return record;
}

void EventRecord::noteEngine(std::string description, long signatures, std::time_t databaseTime) {
  engine_ = std::move(description);
  signatures_ = signatures;
  databaseTime_ = databaseTime;
}

nlohmann::json EventRecord::startLine(const char* event, const Run& run) const {
  nlohmann::json line = {
      {"event", event},
      {"run_id", runId_},
      {"kind", run.upload ? "upload" : "night"},
      {"time", now()},
  };
  putText(line, "host", host_);
  return line;
}

void EventRecord::noteArchive(const Run& run) {
  if (!active()) return;
  const RunState& s = run.state;
  const std::string source = archivePath(s);
  hostPath_.clear();
  sha256_.clear();
  size_ = -1;
  hostPaths_ = dos::hostPathsOf(source);
  if (const std::optional<dos::UploadPin>& pin = run.evidence.pin) {
    if (hostPaths_.size() < 2) hostPath_ = pin->hostPath;
    size_ = static_cast<long long>(pin->size);
    sha256_ = pin->sha256;
    return;
  }
  try {
    // A name that stands for several files names each of them instead.
    if (hostPaths_.size() < 2) hostPath_ = dos::hostLocation(source);
    auto file = dos::File::open(source, dos::OpenMode::kInput);
    size_ = static_cast<long long>(file->length());
  } catch (const RunError&) {
  }
  sha256_ = dos::fileSha256(source).value_or("");
}

void EventRecord::writeArchive(const Run& run) {
  nlohmann::json errors = errorsJson();
  if (!active()) return;
  const RunState& s = run.state;
  const ArchiveEvidence& e = run.evidence;
  archives_ += 1;
  if (!e.movedTo.empty()) moved_ += 1;
  if (e.verdict == kLeftUntouched) left_ += 1;
  nlohmann::json line = startLine("archive", run);
  line["size"] = size_;
  line["sha256"] = sha256_;
  line["verdict"] = e.verdict.empty() ? kVerdictClean : e.verdict;
  putText(line, "archive", s.archiveName);
  putText(line, "dos_path", archivePath(s));
  putText(line, "host_path", hostPath_);
  putText(line, "reason", e.reason);
  putText(line, "moved_to", e.movedTo);
  putText(line, "engine", e.engine);
  line["signatures"] = signatureNames(e.found);
  line["found"] = reportedFilesJson(e.found, "signature");
  line["not_examined"] = reportedFilesJson(e.notExamined, "why");
  line["errors"] = std::move(errors);
  if (hostPaths_.size() > 1) {
    nlohmann::json paths = nlohmann::json::array();
    for (const std::string& path : hostPaths_) {
      nlohmann::json one;
      putText(one, "path", path);
      paths.push_back(one);
    }
    line["host_paths"] = paths;
  }
  // A moved archive's line is written out to the disk by the next move
  // (Run::unsyncedEvents) or with the run's line.
  append(line.dump(), dos::Durability::kCached);
}

void EventRecord::writeRun(const Run& run, int exitStatus, const std::string& stopReason,
                           const std::optional<Cause>& stopCause) {
  nlohmann::json errors = errorsJson();
  if (!active()) return;
  const RunState& s = run.state;
  nlohmann::json unfinished = nlohmann::json::array();
  for (const std::string& reason : run.unfinished) {
    nlohmann::json one;
    putText(one, "reason", reason);
    unfinished.push_back(one);
  }
  nlohmann::json line = startLine("run", run);
  line["start_time"] = startedAt_;
  line["archives_listed"] = s.totalArchives;
  line["archives_processed"] = archives_;
  line["moved"] = moved_;
  line["left"] = left_;
  line["error_count"] = diagnostics().errors();
  line["errors"] = std::move(errors);
  line["unfinished"] = unfinished;
  line["exit_status"] = exitStatus;
  line["signature_count"] = signatures_ < 0 ? nlohmann::json() : nlohmann::json(signatures_);
  line["database_time"] =
      databaseTime_ == 0 ? nlohmann::json() : nlohmann::json(dos::rfc3339(databaseTime_));
  putText(line, "target", s.targetDir);
  putText(line, "stop_reason", stopReason);
  line["stop_cause"] = stopCause ? causeJson(*stopCause) : nlohmann::json();
  putText(line, "engine", engine_);
  append(line.dump(), dos::Durability::kOnDisk);
}

void EventRecord::append(const std::string& line, dos::Durability durability) {
  if (dos::appendEventLine(path_, line, durability) || failed_) return;
  failed_ = true;
  diagnostics().say("the events file " + path_ + " (ZEBSCAN_EVENTS) cannot be written");
}

}  // namespace zebscan
