#include "src/run/fatal_report.h"

#include "platform/dos/access.h"
#include "platform/dos/file.h"
#include "platform/dos/process.h"
#include "src/run/home_layout.h"
#include "src/run/screen.h"

namespace zebscan {
namespace {

// The configuration file, as the operator is told it.
std::string configuration() { return std::string(home::kConfiguration); }

// What is wrong with the configuration file when it holds fewer than four
// fields.
std::string configurationFault() {
  std::string bytes;
  try {
    auto file = dos::File::open(home::kConfiguration, dos::OpenMode::kInput);
    bytes = file->readAt(0, static_cast<std::size_t>(file->length()));
  } catch (const RunError&) {
    return configuration() + " cannot be read";
  }
  if (bytes.empty()) return configuration() + " is empty: it needs four lines ending in CR LF";
  if (bytes.find('\n') != std::string::npos && bytes.find('\r') == std::string::npos) {
    return "the lines of " + configuration() +
           " end in LF alone: the file needs CR LF line ends (for instance: sed -i 's/$/\\r/' " +
           configuration() + ")";
  }
  return configuration() +
         " holds fewer than four fields: it needs the target directory, the run log, the "
         "quarantine directory and the pause flag, one per line, each ending in CR LF";
}

std::string homeDirectory() {
  const std::string name(home::kHome);
  try {
    return name + " (" + dos::hostLocation(name) + ")";
  } catch (const RunError&) {
    return name;
  }
}

// The example configuration the package installs, by its path when the
// running program is installed with it.
std::string exampleConfiguration() {
  constexpr char kExample[] = "share/doc/zebscan/examples/ruzuvi.cfg";
  if (const std::optional<std::string> installed = dos::installedFile(kExample)) {
    return "the example " + *installed;
  }
  return std::string("the package's example (") + kExample +
         " below its install prefix, packaging/ruzuvi.cfg in the source)";
}

// Why the run stopped: the operator's words (the cause and what to do)
// and the stable word for the situation.
struct StopWhy {
  std::string text;
  std::string word;  // empty: the word of the DOS code
};

// The cause and what to do, from the failure the trap could not handle.
StopWhy why(const FatalStop& stop, std::string_view activity, const RunState& s) {
  const int code = stop.firstCode != 0 ? stop.firstCode : stop.code;
  if (activity.starts_with("making the home directory")) {
    return {"the home directory " + homeDirectory() +
                " does not exist on the current drive: make it and put " + configuration() +
                " in it, or start the run from the drive that holds it (ZEBSCAN_DRIVE_C)",
            "home-missing"};
  }
  if (activity.starts_with("reading the configuration")) {
    if (code == dos::kInputPastEndOfFile) return {configurationFault(), "config-incomplete"};
    if (code == dos::kFileNotFound) {
      return {configuration() + " is missing in the home directory " + homeDirectory() + ": copy " +
                  exampleConfiguration() + " into it and edit its four lines",
              "config-missing"};
    }
    if (code == dos::kPermissionDenied) {
      return {configuration() + " is locked by another program", "config-locked"};
    }
    return {stop.detail, "config-unreadable"};
  }
  if (activity.starts_with("checking the setup")) {
    return {stop.detail, stop.detail.starts_with("the scan engine cannot start")
                             ? "engine-unavailable"
                             : "setup-invalid"};
  }
  if (activity.starts_with("finding the upload")) return {stop.detail, "upload-missing"};
  if (activity.starts_with("opening the run log")) {
    const std::string log = "the run log \"" + s.logPath + "\" (line 2 of " + configuration() + ")";
    if (code == dos::kPermissionDenied) {
      return {log +
                  " is held by another run or program: only one run may use a run log at a "
                  "time; wait for it to end",
              "run-log-held"};
    }
    if (code == dos::kPathNotFound) {
      return {log + ": its directory does not exist; make it", "run-log-directory-missing"};
    }
    if (code == dos::kPathFileAccessError) {
      return {log +
                  " cannot be written: it is read-only, a directory, or its directory refuses "
                  "this user",
              "run-log-unwritable"};
    }
    return {stop.detail, "run-log-unwritable"};
  }
  if (activity.starts_with("preparing the work directory")) {
    return {stop.detail, "work-directory-blocked"};
  }
  if (activity.starts_with("writing the summary report")) {
    return {std::string(home::kSummaryReport) +
                " in the home directory cannot be written (read-only, or a directory of that "
                "name)",
            "report-unwritable"};
  }
  if (stop.code == dos::kBadFileNameOrNumber && activity.empty()) {
    return {"the run log could not be written (disk full?), so the run could not go on",
            "run-log-write-failed"};
  }
  return {stop.detail, ""};
}

}  // namespace

void showFatalReport(const FatalStop& stop) {
  screen().lineEnd();
  printLine(
      {dos::errorMessage(stop.code), " in ", "module ", "RUZUVI1B", " at address ", stop.address});
}

std::string explainFatalStop(const FatalStop& stop, std::string_view activity,
                             const RunState& state) {
  std::string line =
      "stopped with error " + std::to_string(stop.code) + " (" + dos::errorMessage(stop.code) + ")";
  if (!activity.empty()) line.append(" while ").append(activity);
  std::string why = zebscan::why(stop, activity, state).text;
  if (why.empty() && stop.firstCode != 0) {
    why =
        "error " + std::to_string(stop.firstCode) + " (" + dos::errorMessage(stop.firstCode) + ")";
  }
  if (!why.empty()) line.append(": ").append(why);
  if (!stop.detail.empty() && why != stop.detail) line.append(" [").append(stop.detail).append("]");
  return line;
}

Cause stopCause(const FatalStop& stop, std::string_view activity, const RunState& state) {
  const int code = stop.firstCode != 0 ? stop.firstCode : stop.code;
  std::string word = why(stop, activity, state).word;
  return {code, word.empty() ? codeWord(code) : word};
}

}  // namespace zebscan
