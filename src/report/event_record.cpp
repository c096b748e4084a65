#include "src/report/event_record.h"

#include <nlohmann/json.hpp>

#include "platform/dos/access.h"
#include "platform/dos/clock.h"
#include "platform/dos/event_file.h"
#include "platform/dos/file.h"
#include "src/run/diagnostics.h"

namespace zebscan {
namespace {

std::string now() { return dos::dateText() + " " + dos::timeOfDay(); }

// Text from the system is code page 437 bytes; JSON wants UTF-8, so bytes
// outside ASCII are kept as code points of the same value.
std::string jsonText(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

EventRecord EventRecord::fromEnvironment() {
  EventRecord record;
  if (std::optional<std::string> path = dos::eventFilePath()) record.path_ = *path;
  record.startedAt_ = now();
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
  const std::string source = s.targetDir + "\\" + s.archiveName;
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
  nlohmann::json line = {
      {"event", "archive"},
      {"time", now()},
      {"archive", jsonText(s.archiveName)},
      {"dos_path", jsonText(s.targetDir + "\\" + s.archiveName)},
      {"host_path", jsonText(hostPath_)},
      {"size", size_},
      {"sha256", sha256_},
      {"verdict", e.verdict.empty() ? "clean" : e.verdict},
      {"reason", jsonText(e.reason)},
      {"moved_to", jsonText(e.movedTo)},
      {"engine", jsonText(e.engine)},
      {"signatures", jsonText(e.findings)},
  };
  if (hostPaths_.size() > 1) {
    nlohmann::json paths = nlohmann::json::array();
    for (const std::string& path : hostPaths_) paths.push_back(jsonText(path));
    line["host_paths"] = paths;
  }
  // A moved archive's line outlives a power cut, as its quarantined copy does.
  append(line.dump(), e.movedTo.empty() ? dos::Durability::kCached : dos::Durability::kOnDisk);
}

void EventRecord::writeRun(const Run& run, int exitStatus) {
  if (!active()) return;
  const RunState& s = run.state;
  nlohmann::json line = {
      {"event", "run"},
      {"start", startedAt_},
      {"end", now()},
      {"target", jsonText(s.targetDir)},
      {"archives_listed", s.totalArchives},
      {"archives_processed", archives_},
      {"moved", s.movedCount},
      {"exit_status", exitStatus},
      {"engine", jsonText(engine_)},
      {"signature_count", signatures_ < 0 ? nlohmann::json() : nlohmann::json(signatures_)},
      {"database_date", databaseDate_},
  };
  append(line.dump(), dos::Durability::kOnDisk);
}

void EventRecord::append(const std::string& line, dos::Durability durability) {
  if (dos::appendEventLine(path_, line, durability) || failed_) return;
  failed_ = true;
  diagnostics().say("the events file " + path_ + " (ZEBSCAN_EVENTS) cannot be written");
}

}  // namespace zebscan
