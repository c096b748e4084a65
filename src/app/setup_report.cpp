#include "src/app/setup_report.h"

#include <cstdio>
#include <functional>
#include <string>

#include "platform/dos/access.h"
#include "platform/dos/directory.h"
#include "platform/dos/file.h"
#include "platform/scan/run_engine.h"
#include "src/app/setup_check.h"
#include "src/run/field_read.h"
#include "src/run/run_error.h"
#include "src/run/run_state.h"

namespace zebscan {
namespace {

// Runs one check: "ok: <what>" or "FAILED: <what>: <why>".
bool report(const std::string& what, const std::function<void()>& check) {
  try {
    check();
    std::printf("ok: %s\n", what.c_str());
    return true;
  } catch (const RunError& error) {
    std::string why = error.detail().empty() ? dos::errorMessage(error.code()) : error.detail();
    std::printf("FAILED: %s: %s\n", what.c_str(), why.c_str());
    return false;
  }
}

void readFields(RunState& s) {
  std::unique_ptr<dos::File> config = dos::File::open("ruzuvi.cfg", dos::OpenMode::kInput);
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
    throw RunError(dos::kPathNotFound,
                   "\"" + s.quarantineDir + "\" does not exist: no archive could be moved there");
  }
  if (!dos::canWriteIn(s.quarantineDir)) {
    throw RunError(dos::kPathFileAccessError,
                   "\"" + s.quarantineDir + "\" cannot be written by this user");
  }
}

void checkRunLog(const RunState& s) {
  if (dos::pathIdentity(s.logPath)) {
    if (dos::isDirectory(s.logPath) || !dos::canWriteIn(s.logPath + "\\..")) {
      throw RunError(dos::kPathFileAccessError, "\"" + s.logPath + "\" cannot be appended to");
    }
    return;
  }
  const std::string directory = s.logPath.substr(0, s.logPath.find_last_of('\\'));
  if (s.logPath.find('\\') != std::string::npos && !dos::isDirectory(directory)) {
    throw RunError(dos::kPathNotFound,
                   "the directory of \"" + s.logPath + "\" does not exist: make it");
  }
}

}  // namespace

int checkSetup() {
  RunState s;
  bool ok = report("home directory \\RUZUVI", [] { dos::changeDirectory("\\ruzuvi"); });
  ok = ok && report("configuration file ruzuvi.cfg", [&] { readFields(s); });
  if (!ok) return 1;
  bool all = report("target, quarantine and run log settings", [&] { checkConfiguration(s); });
  all = report("quarantine directory", [&] { checkQuarantine(s); }) && all;
  all = report("run log", [&] { checkRunLog(s); }) && all;
  std::string workNote;
  all = report("work directory \\RUZUVI\\TEMPDIR", [&] { workNote = checkWorkDirectory(false); }) &&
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
    for (const std::string& warning : engine->warnings()) {
      std::printf("warning: %s\n", warning.c_str());
    }
  }
  return all ? 0 : 1;
}

}  // namespace zebscan
