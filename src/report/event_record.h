// The events file: when ZEBSCAN_EVENTS names a host file, each run appends
// one JSON line per archive and one for the run, for log shippers. Nothing
// of the run log, the report or the screen depends on it, and a file that
// cannot be written is reported once on standard error and the run goes on.
#pragma once

#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/event_file.h"
#include "src/run/cause.h"
#include "src/run/run.h"

namespace zebscan {

class EventRecord {
 public:
  // The record ZEBSCAN_EVENTS asks for; inactive when it is unset.
  static EventRecord fromEnvironment();
  bool active() const { return !path_.empty(); }
  // The events file's host path, "" when inactive.
  const std::string& path() const { return path_; }

  // Notes the run's scan engine: its description, the signatures loaded
  // (-1 when it does not say) and its database's time (0 when unknown).
  void noteEngine(std::string description, long signatures, std::time_t databaseTime);
  // Notes the archive at hand (its host path, size and SHA-256: those of
  // its pin when it has one) before it is examined.
  void noteArchive(const Run& run);
  // One line for the archive at hand, once its processing has ended.
  void writeArchive(const Run& run);
  // One line for the run: start, end, counts and the exit status.
  // `stopReason` says why a run ended early ("" when it came to its end),
  // `stopCause` the same for a machine.
  void writeRun(const Run& run, int exitStatus, const std::string& stopReason,
                const std::optional<Cause>& stopCause = std::nullopt);

 private:
  // A line with the fields every line has: the event, the run id, the
  // kind of run, the host and the time.
  nlohmann::json startLine(const char* event, const Run& run) const;
  void append(const std::string& line, dos::Durability durability);

  std::string path_;
  std::string host_;
  std::string startedAt_;
  std::string runId_;  // on every line, to tie an archive's line to its run
  long moved_ = 0;     // moves that happened, not those tried
  long left_ = 0;      // left untouched for the next run
  std::string hostPath_;
  std::vector<std::string> hostPaths_;  // several: the DOS name stands for each
  std::string sha256_;
  long long size_ = -1;
  long archives_ = 0;
  std::string engine_;
  long signatures_ = -1;
  std::time_t databaseTime_ = 0;
  bool failed_ = false;
};

}  // namespace zebscan
