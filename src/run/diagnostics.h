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

namespace zebscan {

class Diagnostics {
 public:
  // Writes "zebscan: " + `line` (or holds it, see above).
  void say(std::string_view line);

  // Counts for the closing line.
  void noteMoved() { ++moved_; }
  void noteError() { ++errors_; }
  long errors() const { return errors_; }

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
};

// The process-wide diagnostics.
Diagnostics& diagnostics();

}  // namespace zebscan
