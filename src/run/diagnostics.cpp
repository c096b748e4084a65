#include "src/run/diagnostics.h"

#include <utility>

#include "platform/dos/process.h"

namespace zebscan {

void Diagnostics::say(std::string_view line) {
  std::string text = "zebscan: ";
  text.append(line);
  text.push_back('\n');
  if (hold_) {
    held_.push_back(std::move(text));
  } else {
    dos::writeStandardError(text);
  }
}

void Diagnostics::noteError(std::string text, Cause cause) {
  ++errors_;
  noted_.push_back({std::move(text), std::move(cause)});
}

std::vector<NotedError> Diagnostics::takeErrors() { return std::exchange(noted_, {}); }

void Diagnostics::summarize(std::string_view logPath) {
  if (moved_ > 0 || errors_ > 0) {
    std::string line = std::to_string(moved_) + (moved_ == 1 ? " archive" : " archives") +
                       " moved to quarantine, " + std::to_string(errors_) +
                       (errors_ == 1 ? " error" : " errors");
    if (!logPath.empty()) line.append("; the run log ").append(logPath).append(" has the details");
    say(line);
  }
}

void Diagnostics::finish() {
  hold_ = false;
  for (const std::string& text : held_) dos::writeStandardError(text);
  held_.clear();
}

Diagnostics& diagnostics() {
  static Diagnostics instance;
  return instance;
}

}  // namespace zebscan
