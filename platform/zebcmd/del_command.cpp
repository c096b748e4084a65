// del (alias erase): deletes one file, or every normal file that an
// unquoted wildcard pattern matches. Read-only files stay, with a message;
// hidden files and directories are never matched, and a directory's name
// never deletes what is inside it.
#include <optional>

#include "builtins.h"
#include "directory_walk.h"
#include "dos/directory.h"
#include "dos/dos_error.h"
#include "dos/path_resolver.h"
#include "host_paths.h"
#include "messages.h"
#include "path_pattern.h"

namespace zebcmd {

namespace {

// Deletes one DOS path; false with a message when it stays.
bool deleteOne(const std::string& dosPath, std::string_view shownName) {
  try {
    dos::deleteFile(dosPath);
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

// The normal files of the pattern's directory that the pattern matches.
std::optional<std::vector<std::string>> matchingFiles(const PathPattern& split) {
  const dos::HostPath directory = dos::resolvePath(directoryForResolve(split));
  if (!directory.exists || !isHostDirectory(directory.path)) return std::nullopt;
  std::vector<std::string> names;
  for (const dos::DirEntry& entry : dos::listHostDirectory(directory.path)) {
    if (entry.normalFile() && !isRealDirectory(entry) && listableName(entry.name) &&
        matchesName(entry.name, split.name)) {
      names.push_back(entry.name);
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
    // The host name as listed: an exact match wins over a case-folded one,
    // so this deletes that very file.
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
