// del (alias erase): deletes one file, or every entry but a directory that
// an unquoted wildcard pattern matches (a link goes itself, never
// followed). Read-only files and FIFO, socket or device entries stay, with
// a message ("Access denied - NAME"); directories
// are never matched, and a directory's name never deletes what is inside
// it. With ZEBSCAN_DELETE_IDENTITY set to "dev:ino:size:mtime_ns", a file
// goes only while it is still that file (dos/file_identity.h).
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "platform/dos/directory.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/file_identity.h"
#include "platform/dos/path_resolver.h"
#include "platform/zebcmd/builtins.h"
#include "platform/zebcmd/directory_walk.h"
#include "platform/zebcmd/host_paths.h"
#include "platform/zebcmd/messages.h"
#include "platform/zebcmd/path_pattern.h"

namespace zebcmd {

namespace {

// Deletes one DOS path; false with a message when it stays.
bool deleteOne(const std::string& dosPath, std::string_view shownName) {
  try {
    const char* identity = std::getenv("ZEBSCAN_DELETE_IDENTITY");
    if (identity == nullptr) {
      dos::deleteFile(dosPath);
      return true;
    }
    // A text that names no identity matches no file: nothing is deleted.
    const std::optional<dos::FileIdentity> wanted = dos::FileIdentity::fromText(identity);
    if (!wanted || !dos::deleteFileIfIdentity(dosPath, *wanted)) {
      say("File changed, not deleted");
      return false;
    }
    return true;
  } catch (const dos::DosError& error) {
    if (error.code() == dos::kFileNotFound) {
      say("File not found");
    } else {
      say(messageForCode(error.code()) + " - " + std::string(shownName));
    }
    return false;
  }
}

// The DOS names of the entries but directories in the pattern's directory
// that the pattern matches.
std::optional<std::vector<std::string>> matchingFiles(const PathPattern& split) {
  const dos::HostPath directory = dos::resolvePath(directoryForResolve(split));
  if (!directory.exists || !S_ISDIR(directory.mode)) return std::nullopt;
  std::vector<std::string> names;
  for (const dos::DirEntry& entry :
       dos::listHostDirectory(directory.path, dos::ListDetail::kKind)) {
    if (!entry.directory && matchesName(entry.dosName, split.name)) {
      names.push_back(entry.dosName);
    }
  }
  return names;
}

int deletePattern(const Word& argument) {
  const PathPattern split = splitPathPattern(argument);
  std::optional<std::vector<std::string>> names;
  try {
    names = matchingFiles(split);
  } catch (const dos::DosError& error) {
    say(messageForCode(error.code()));
    return kExitFailed;
  }
  if (!names) {
    say("Path not found");
    return kExitFailed;
  }
  if (names->empty()) {
    say("File not found");
    return kExitFailed;
  }
  bool allGone = true;
  for (const std::string& name : *names) {
    // The name as listed: an exact match (or the alias) names that very
    // entry, never a case-folded other one.
    allGone = deleteOne(joinDosPath(split.directory, name), name) && allGone;
  }
  return allGone ? kExitOk : kExitFailed;
}

}  // namespace

int runDel(const Operands& operands) {
  for (const Token& token : operands) {
    if (token.kind == TokenKind::kSwitch) rejectSwitch(token);
  }
  const std::vector<Word> arguments = argumentsOf(operands);
  requireArgumentCount(arguments, 1, 1);
  const Word& argument = arguments.front();

  if (dos::isNullDevice(dos::lastComponent(argument.text))) {
    say("Access denied - " + argument.text);
    return kExitFailed;
  }
  if (argument.hasWildcards()) return deletePattern(argument);
  return deleteOne(argument.text, argument.text) ? kExitOk : kExitFailed;
}

}  // namespace zebcmd
