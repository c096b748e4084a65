#include "src/app/setup_check.h"

#include <vector>

#include "platform/dos/access.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/drive_map.h"
#include "platform/dos/file.h"
#include "platform/dos/leftover_entry.h"
#include "platform/dos/process.h"
#include "src/run/home_layout.h"
#include "src/tools/child_command.h"
#include "src/tools/command_catalog.h"

namespace zebscan {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The longest archive name that travels under its own name; longer ones
// are given a shorter alias by the platform.
constexpr std::size_t kLongestArchiveName = 40;

// The work directory and the configuration file, as the operator is told
// them.
std::string workDirectoryText() { return std::string(home::kWorkDirectory); }
std::string configurationText() { return std::string(home::kConfiguration); }

[[noreturn]] void refuse(int code, const std::string& detail) { throw RunError(code, detail); }

std::string described(std::string_view dosPath) {
  std::string text = "\"" + std::string(dosPath) + "\"";
  try {
    text += " (" + dos::hostLocation(dosPath) + ")";
  } catch (const RunError&) {
  }
  return text;
}

// Whether host path `inner` is `outer` or lies below it. Letter case does
// not count, as it does not for DOS names.
bool isOrLiesIn(const std::string& inner, const std::string& outer) {
  const std::string a = dos::asciiUpper(inner);
  const std::string b = dos::asciiUpper(outer);
  return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/');
}

std::string location(std::string_view dosPath) {
  try {
    return dos::hostLocation(dosPath);
  } catch (const RunError&) {
    return {};
  }
}

void checkOutsideWorkDirectory(std::string_view setting, const std::string& dosPath) {
  const std::string work = location(home::kWorkDirectory);
  const std::string host = location(dosPath);
  if (!host.empty() && !work.empty() && isOrLiesIn(host, work)) {
    refuse(dos::kPathFileAccessError,
           std::string(setting) + " " + described(dosPath) + " lies inside the work directory " +
               workDirectoryText() +
               ", which every archive's cleanup empties: change that line of " +
               configurationText() + " to a place outside it");
  }
}

// The command lines of a night's run that name an archive, with the
// longest archive name that keeps its own name and the longer of the two
// copy separators.
std::vector<std::string> longestCommandLines(const RunState& s) {
  const std::string archive = archiveArgument(s.targetDir, std::string(kLongestArchiveName, 'N'));
  return {testCommand(archive), listingCommand(archive), extractionCommand(archive),
          quarantineCopyCommand(archive, kInfectedCopySeparator, s.quarantineDir),
          archiveDeleteCommand(archive)};
}

}  // namespace

void checkConfiguration(const RunState& s) {
  if (s.targetDir.rfind(kByteOrderMark, 0) == 0) {
    refuse(dos::kPathNotFound,
           configurationText() +
               " begins with a UTF-8 byte order mark, so its first line names no "
               "directory: save the file without the byte order mark");
  }
  checkOutsideWorkDirectory("the target directory", s.targetDir);
  checkOutsideWorkDirectory("the quarantine directory", s.quarantineDir);
  checkOutsideWorkDirectory("the run log", s.logPath);
  if (!dos::isDirectory(s.targetDir.empty() ? "\\" : s.targetDir)) {
    if (dos::reachOf(s.targetDir.empty() ? "\\" : s.targetDir) == dos::Reach::kNoPermission) {
      refuse(dos::kPathFileAccessError,
             "the target directory " + described(s.targetDir) + " (line 1 of " +
                 configurationText() +
                 ") cannot be reached by this user: permission (a directory "
                 "on its way refuses it); give this user search permission there");
    }
    refuse(dos::kPathNotFound, "the target directory " + described(s.targetDir) + " (line 1 of " +
                                   configurationText() +
                                   ") does not exist or is not a "
                                   "directory: make it or correct that line");
  }
  const std::string target = location(s.targetDir);
  if (!target.empty() && dos::asciiUpper(target) == dos::asciiUpper(location(s.quarantineDir))) {
    refuse(dos::kPathFileAccessError,
           "the target directory and the quarantine directory are both " + described(s.targetDir) +
               ": a quarantined archive would be deleted with the upload; set line 3 of " +
               configurationText() + " to another directory");
  }
  if (!dos::canWriteIn(s.targetDir.empty() ? "\\" : s.targetDir)) {
    refuse(dos::kPathFileAccessError,
           "the target directory " + described(s.targetDir) +
               " cannot be written by this user, so no archive could be moved out of it: "
               "give the user write permission or run as the owner of the uploads");
  }
  for (const std::string& line : longestCommandLines(s)) {
    if (line.size() > kMaxCommandLine) {
      refuse(dos::kIllegalFunctionCall,
             "the target directory " + described(s.targetDir) + " and the quarantine directory " +
                 described(s.quarantineDir) +
                 " make command lines too long for the interpreter's 124 characters: use "
                 "shorter paths (a drive letter mapped with ZEBSCAN_DRIVE_X helps)");
    }
  }
}

namespace {

std::string leftoverText(const dos::LeftoverEntry& entry) {
  switch (entry.kind) {
    case dos::Leftover::kLink:
      return "a symbolic link";
    case dos::Leftover::kEmptyFile:
      return "an empty file";
    case dos::Leftover::kFile:
      return "a file of " + std::to_string(entry.size) + " bytes";
    case dos::Leftover::kOther:
      return "a FIFO, socket or device entry";
    case dos::Leftover::kNone:
      break;
  }
  return "no directory";
}

}  // namespace

std::string checkWorkDirectory(bool clear) {
  const dos::LeftoverEntry found = dos::leftoverAt(home::kWorkDirectory);
  if (found.kind == dos::Leftover::kNone) return {};
  const dos::LeftoverEntry left = clear ? dos::clearLeftoverAt(home::kWorkDirectory) : found;
  if (left.kind == dos::Leftover::kLink || left.kind == dos::Leftover::kEmptyFile) {
    if (clear) {
      refuse(dos::kPathFileAccessError,
             "the work directory " + workDirectoryText() + " is " + leftoverText(left) + " (" +
                 dos::visibleHostPath(left.hostPath) + ") that could not be removed: remove it");
    }
    return leftoverText(left) + " at the work directory " + workDirectoryText() + " (" +
           dos::visibleHostPath(left.hostPath) + ") is removed by the next run";
  }
  if (left.kind != dos::Leftover::kNone) {
    refuse(dos::kPathFileAccessError,
           "the work directory " + workDirectoryText() + " is " + leftoverText(left) +
               ", not a directory (" + dos::visibleHostPath(left.hostPath) +
               "): every archive would fail to extract there and count as possibly infected; "
               "remove it (the run makes the directory itself)");
  }
  return leftoverText(found) + " at the work directory " + workDirectoryText() + " (" +
         dos::visibleHostPath(found.hostPath) + ") was removed";
}

void checkTools() {
  std::string interpreter;
  try {
    interpreter = interpreterPath();
  } catch (const RunError& error) {
    refuse(dos::kFileNotFound,
           "the command interpreter named by COMSPEC cannot be found: " + error.detail());
  }
  struct Tool {
    std::string name;
    std::string path;
    std::vector<std::string> args;
  };
  std::vector<Tool> tools = {{"the command interpreter", interpreter, {"/C", ""}}};
  for (const char* name : {"pkunzip", "scan"}) {
    const std::optional<std::string> path = dos::findExecutable(name, toolDirectory());
    if (!path) {
      refuse(dos::kFileNotFound, std::string("the program ") + name + " is not in " +
                                     toolDirectory() +
                                     " nor on PATH: install zebscan with its libexec/zebscan "
                                     "folder beside bin/");
    }
    tools.push_back({std::string("the program ") + name, *path, {}});
  }
  for (const Tool& tool : tools) {
    int status = 0;
    try {
      status = dos::runProgram(tool.path, tool.args, toolDirectory(), {},
                               {dos::ChildErrors::kDiscard, {}, {}});
    } catch (const RunError& error) {
      refuse(error.code(), tool.name + " " + tool.path + " does not start: " + error.detail());
    }
    if (status >= 126) {
      refuse(dos::kIllegalFunctionCall, tool.name + " " + tool.path +
                                            " does not start (exit status " +
                                            std::to_string(status) + ")");
    }
  }
}

}  // namespace zebscan
