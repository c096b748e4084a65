#include "src/report/event_record.h"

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

}  // namespace

EventRecord EventRecord::fromEnvironment() {
  EventRecord record;
  if (std::optional<std::string> path = dos::eventFilePath()) record.path_ = *path;
  record.startedAt_ = now();
  record.runId_ = dos::newRunId();
  return record;
}

void EventRecord::noteEngine(std::string description, long signatures, std::string databaseDate) {
  engine_ = std::move(description);
  signatures_ = signatures;
  databaseDate_ = std::move(databaseDate);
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
  if (!active()) return;
  const RunState& s = run.state;
  const ArchiveEvidence& e = run.evidence;
  archives_ += 1;
  if (!e.movedTo.empty()) moved_ += 1;
  if (e.verdict == kLeftUntouched) left_ += 1;
  nlohmann::json line = {
      {"event", "archive"}, {"run_id", runId_},
      {"time", now()},      {"size", size_},
      {"sha256", sha256_},  {"verdict", e.verdict.empty() ? "clean" : e.verdict},
  };
  putText(line, "archive", s.archiveName);
  putText(line, "dos_path", archivePath(s));
  putText(line, "host_path", hostPath_);
  putText(line, "reason", e.reason);
  putText(line, "moved_to", e.movedTo);
  putText(line, "engine", e.engine);
  putText(line, "signatures", e.findings);
  if (hostPaths_.size() > 1) {
    nlohmann::json paths = nlohmann::json::array();
    for (const std::string& path : hostPaths_) {
      nlohmann::json one;
      putText(one, "path", path);
      paths.push_back(one);
    }
    line["host_paths"] = paths;
  }
  // A moved archive's line outlives a power cut, as its quarantined copy does.
  append(line.dump(), e.movedTo.empty() ? dos::Durability::kCached : dos::Durability::kOnDisk);
}

void EventRecord::writeRun(const Run& run, int exitStatus, const std::string& stopReason) {
  if (!active()) return;
  const RunState& s = run.state;
  nlohmann::json unfinished = nlohmann::json::array();
  for (const std::string& reason : run.unfinished) {
    nlohmann::json one;
    putText(one, "reason", reason);
    unfinished.push_back(one);
  }
  nlohmann::json line = {
      {"event", "run"},
      {"run_id", runId_},
      {"start", startedAt_},
      {"end", now()},
      {"archives_listed", s.totalArchives},
      {"archives_processed", archives_},
      {"moved", moved_},
      {"left", left_},
      {"errors", diagnostics().errors()},
      {"unfinished", unfinished},
      {"exit_status", exitStatus},
      {"signature_count", signatures_ < 0 ? nlohmann::json() : nlohmann::json(signatures_)},
      {"database_date", databaseDate_},
  };
  putText(line, "target", s.targetDir);
  putText(line, "stop_reason", stopReason);
  putText(line, "engine", engine_);
  append(line.dump(), dos::Durability::kOnDisk);
}

void EventRecord::append(const std::string& line, dos::Durability durability) {
  if (dos::appendEventLine(path_, line, durability) || failed_) return;
  failed_ = true;
  diagnostics().say("the events file " + path_ + " (ZEBSCAN_EVENTS) cannot be written");
}

}  // namespace zebscan
