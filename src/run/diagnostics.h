// The operator's diagnostics: plain-words lines on standard error, each
// beginning with "zebscan: ", for what went wrong or was moved, so that
// cron mails only when there is something to read. A night with nothing to
// report writes nothing. The screen, the run log and the report are never
// touched from here.
//
// While the screen is drawn live on the terminal that standard error also
// reaches, the lines are held and written once the run has ended, so that
// they never land over the screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "src/run/cause.h"

namespace zebscan {

// An error told on standard error, for the events file.
struct NotedError {
  std::string text;  // the line, without "zebscan: "
  Cause cause;
};

class Diagnostics {
 public:
  // Writes "zebscan: " + `line` (or holds it, see above).
  void say(std::string_view line);

  // Counts for the closing line.
  void noteMoved() { ++moved_; }
  // One more error, said as `text` (by the caller), kept with its cause
  // until the events file takes it.
  void noteError(std::string text, Cause cause);
  long errors() const { return errors_; }
  // The errors noted since the last call, oldest first.
  std::vector<NotedError> takeErrors();

  // One closing line when anything was moved or failed, naming `logPath`.
  void summarize(std::string_view logPath);

  // Writes the held lines, if any; from now on lines go out at once. Called
  // once the screen is finished.
  void finish();

  // Holds the lines until finish() (set when the screen is live).
  void holdUntilFinish() { hold_ = true; }

 private:
  bool hold_ = false;
  long moved_ = 0;
  long errors_ = 0;
  std::vector<std::string> held_;
  std::vector<NotedError> noted_;
};

// The process-wide diagnostics.
Diagnostics& diagnostics();

}  // namespace zebscan
