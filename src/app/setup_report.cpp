#include "src/app/setup_report.h"

#include <cstdio>
#include <functional>
#include <string>

#include "platform/dos/access.h"
#include "platform/dos/directory.h"
#include "platform/dos/event_file.h"
#include "platform/dos/file.h"
#include "platform/dos/writer_sight.h"
#include "platform/scan/run_engine.h"
#include "src/app/setup_check.h"
#include "src/run/field_read.h"
#include "src/run/home_layout.h"
#include "src/run/run_error.h"
#include "src/run/run_state.h"

namespace zebscan {
namespace {

// Runs one check: "ok: <what>" on standard output, or "FAILED: <what>:
// <why>" on standard error, where a script or cron mail sees it.
bool report(const std::string& what, const std::function<void()>& check) {
  try {
    check();
    std::printf("ok: %s\n", what.c_str());
    return true;
  } catch (const RunError& error) {
    std::string why = error.detail().empty() ? dos::errorMessage(error.code()) : error.detail();
    std::fflush(stdout);
    std::fprintf(stderr, "FAILED: %s: %s\n", what.c_str(), why.c_str());
    return false;
  }
}

// `dosPath` with its host path, for the operator to find it: "C:\QUAR
// (/srv/bbs/QUAR)".
std::string located(const std::string& dosPath) {
  try {
    return "\"" + dosPath + "\" (" + dos::hostLocation(dosPath) + ")";
  } catch (const dos::DosError&) {
    return "\"" + dosPath + "\" (on a drive with no ZEBSCAN_DRIVE_ setting)";
  }
}

// The failure for `dosPath` that cannot be used because it is not there:
// a directory on its way that refuses this user is told as such, not as
// something to make.
RunError unreachable(const std::string& dosPath, const std::string& missing) {
  if (dos::reachOf(dosPath) == dos::Reach::kNoPermission) {
    return RunError(dos::kPathFileAccessError,
                    located(dosPath) +
                        " cannot be reached by this user: permission (a directory on its way "
                        "refuses it); give this user search permission there, as the shared "
                        "group of docs/operator.md does, or run as the drive's owner");
  }
  return RunError(dos::kPathNotFound, located(dosPath) + " " + missing);
}

void checkHome() {
  try {
    dos::changeDirectory(home::kHomeLowerCase);
  } catch (const dos::DosError&) {
    throw unreachable(std::string(home::kHome),
                      "does not exist: make it on the current drive, or start zebscan in the "
                      "directory its drive maps");
  }
}

// The run's own writes in the home directory: its list files and the work
// directory are made, replaced and deleted there for every archive, so a
// home this user cannot write fails every archive's steps.
constexpr std::string_view kListFiles[] = {home::kUnsortedArchiveList, home::kArchiveList,
                                           home::kTestOutput,          home::kContentsListing,
                                           home::kScanReport,          home::kKillFileList,
                                           home::kKillDirectoryList,   home::kFirstWorkingList,
                                           home::kSecondWorkingList,   home::kUsageListing};

void checkHomeWrites() {
  if (!dos::canWriteIn(home::kHome)) {
    throw RunError(dos::kPathFileAccessError,
                   located(std::string(home::kHome)) +
                       " cannot be written by this user: the run makes its list files and the "
                       "work directory there for every archive; give this user write "
                       "permission there");
  }
  if (dos::isDirectory(home::kWorkDirectory) && !dos::canWriteIn(home::kWorkDirectory)) {
    throw RunError(dos::kPathFileAccessError,
                   located(std::string(home::kWorkDirectory)) +
                       " cannot be emptied by this user: give this user write permission "
                       "there, or remove it (the run makes it)");
  }
  for (const std::string_view name : kListFiles) {
    const std::string path = std::string(home::kHome) + "\\" + std::string(name);
    if (dos::isDirectory(path)) {
      throw RunError(dos::kPathFileAccessError,
                     located(path) + " is a directory where the run writes a list file: remove it");
    }
    if (dos::pathIdentity(path) && !dos::canWriteFile(path)) {
      throw RunError(dos::kPathFileAccessError,
                     located(path) +
                         " is a list file this user cannot replace (read-only, or not its "
                         "file): remove it, the run makes it anew");
    }
  }
}

void readFields(RunState& s) {
  std::unique_ptr<dos::File> config = dos::File::open(home::kConfiguration, dos::OpenMode::kInput);
  try {
    s.targetDir = fieldRead(*config);
    s.logPath = fieldRead(*config);
    s.quarantineDir = fieldRead(*config);
    s.pauseFlag = fieldRead(*config);
  } catch (const RunError& error) {
    // Only the end of the text means missing fields; a read the disk
    // refused is reported as itself.
    if (error.code() != dos::kInputPastEndOfFile) throw;
    throw RunError(dos::kInputPastEndOfFile,
                   "it holds fewer than four fields; its lines must end in CR LF");
  }
}

void checkQuarantine(const RunState& s) {
  if (!dos::isDirectory(s.quarantineDir)) {
    if (dos::reachOf(s.quarantineDir) == dos::Reach::kThere) {
      throw RunError(dos::kPathFileAccessError,
                     located(s.quarantineDir) +
                         " is not a directory: no archive could be moved there; remove it and "
                         "make the directory, writable by this user");
    }
    throw unreachable(s.quarantineDir,
                      "does not exist: no archive could be moved there; make it, writable by "
                      "this user");
  }
  if (!dos::canWriteIn(s.quarantineDir)) {
    throw RunError(dos::kPathFileAccessError,
                   located(s.quarantineDir) +
                       " cannot be written by this user: no archive could be moved there; give "
                       "this user write permission there");
  }
}

// A file the run writes: an existing one must take the writes (not a
// directory, not read-only), a missing one must be makeable.
void checkWritableFile(const std::string& dosPath, const std::string& what) {
  if (dos::isDirectory(dosPath)) {
    throw RunError(dos::kPathFileAccessError,
                   located(dosPath) + " is a directory: " + what + " cannot be written there");
  }
  if (dos::pathIdentity(dosPath)) {
    if (!dos::canWriteFile(dosPath)) {
      throw RunError(dos::kPathFileAccessError,
                     located(dosPath) + " cannot be written by this user (read-only, or not its " +
                         "file): the run would stop; give this user write permission on it");
    }
    return;
  }
  const std::size_t cut = dosPath.find_last_of('\\');
  const std::string directory = cut == std::string::npos ? "." : dosPath.substr(0, cut);
  if (!dos::isDirectory(directory.empty() ? "\\" : directory)) {
    if (dos::reachOf(directory.empty() ? "\\" : directory) == dos::Reach::kNoPermission) {
      throw RunError(dos::kPathFileAccessError,
                     "the directory of " + located(dosPath) +
                         " cannot be reached by this user: permission (a directory on its way "
                         "refuses it); give this user search permission there");
    }
    throw RunError(dos::kPathNotFound,
                   "the directory of " + located(dosPath) + " does not exist: make it");
  }
  if (!dos::canWriteIn(directory.empty() ? "\\" : directory)) {
    throw RunError(dos::kPathFileAccessError,
                   located(dosPath) +
                       " cannot be made: its directory cannot be written by this "
                       "user; give this user write permission there");
  }
}

void checkRunLog(const RunState& s) { checkWritableFile(s.logPath, "the run log"); }

void checkSummaryReport() {
  checkWritableFile(std::string(home::kSummaryReport), "the summary report");
}

// The events file, when one is asked for; a host path.
void checkEventFile() {
  const std::optional<std::string> path = dos::eventFilePath();
  if (!path) return;
  if (!dos::canWriteHostFile(*path)) {
    throw RunError(dos::kPathFileAccessError,
                   *path +
                       " (ZEBSCAN_EVENTS) cannot be appended to or made by this user: the "
                       "run would go on without it; fix its permissions or the setting");
  }
}

// A line that names what a run would do less well, without failing the
// check.
void warn(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "warning: %s\n", text.c_str());
}

// Other users' uploads still being written are seen only with the
// capability (or as their owner): without it, the settling time alone
// keeps them from being judged half written.
void warnOfUnseenWriters(const RunState& s) {
  const std::string target = s.targetDir.empty() ? "\\" : s.targetDir;
  if (dos::writerSightIn(target) != dos::WriterSight::kOwnUsersOnly) return;
  warn("another user's process still writing an upload in " + located(target) +
       " cannot be seen (no lease on another user's file without CAP_LEASE, and /proc shows "
       "this user's processes only): a night's run keeps such an upload from being judged half "
       "written by the settling time alone (ZEBSCAN_SETTLE_SECONDS); run the board's upload "
       "check as the uploading user, or give it CAP_LEASE as the packaged units do");
}

}  // namespace

int checkSetup() {
  RunState s;
  bool ok = report("home directory " + std::string(home::kHome), [] { checkHome(); });
  ok = ok &&
       report("configuration file " + std::string(home::kConfiguration), [&] { readFields(s); });
  if (!ok) return 1;
  bool writes = report("work files in the home directory", [] { checkHomeWrites(); });
  bool all = report("target, quarantine and run log settings", [&] { checkConfiguration(s); });
  all = writes && all;
  warnOfUnseenWriters(s);
  all = report("quarantine directory", [&] { checkQuarantine(s); }) && all;
  all = report("run log", [&] { checkRunLog(s); }) && all;
  all =
      report("summary report " + std::string(home::kSummaryReport), [] { checkSummaryReport(); }) &&
      all;
  if (dos::eventFilePath()) all = report("events file", [] { checkEventFile(); }) && all;
  std::string workNote;
  all = report("work directory " + std::string(home::kWorkDirectory),
               [&] { workNote = checkWorkDirectory(false); }) &&
        all;
  if (!workNote.empty()) std::printf("   %s\n", workNote.c_str());
  all = report("interpreter, archiver and scanner", [] { checkTools(); }) && all;
  std::unique_ptr<scan::RunEngine> engine;
  all = report("scan engine",
               [&] {
                 std::string reason;
                 engine = scan::RunEngine::start(reason);
                 if (!engine) throw RunError(dos::kIllegalFunctionCall, reason);
               }) &&
        all;
  if (engine) {
    std::printf("   %s\n", engine->description().c_str());
    for (const std::string& detail : engine->details()) std::printf("   %s\n", detail.c_str());
    // Worth fixing, but a run would go on.
    for (const std::string& warning : engine->warnings()) warn(warning);
  }
  return all ? 0 : 1;
}

}  // namespace zebscan
